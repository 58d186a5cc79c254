/*
 * Plays a recorded picture into a bitmap band by band. Prepare fixes the mapping, cuts the records
 * into runs and finds the drawing state each run starts from; CompileRun turns one run into
 * clipped pixel shapes sorted by band; PlayBand paints the rows of one band, taking the runs in
 * recorded order. Prepare comes first, then CompileRun for each run, then PlayBand. A run's
 * compiling writes only to its own Run, so the runs need no particular order among themselves.
 */
#include "raster/playback.h"

#include "base/error.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {
// Prepare and CompileRun both step the state through here, so a run starts exactly where the one
// before it ends.
void Playback::Apply(const MetaRecord& r, State& state, const DeviceMapping& m,
                     const TRect& bounds) {
  switch (r.kind) {
    case RecordKind::ClipRect: {
      // A new clip replaces the last one instead of narrowing it; only the bitmap's bounds still
      // cut it.
      state.clip = ClipInPixels(m, r.rect, bounds);
      break;
    }
    case RecordKind::SelectPen:
      break;  // outlines are never recorded, so the pen has nothing to draw
    case RecordKind::SelectBrush:
      state.brush.Style = r.brushStyle;
      state.brush.Color = r.color;
      break;
    case RecordKind::SetRop2:
      state.mode = r.mode;
      break;
    case RecordKind::Rectangle:
    case RecordKind::Ellipse:
      break;  // shapes change no state
  }
}

void Playback::Prepare(const TMetafile& picture, const TRect& dest, int bitmapWidth,
                       int bitmapHeight, int bandHeight, int runs,
                       std::optional<std::pair<TColor, TColor>> replacement) {
  // Only the pointer is kept: the picture must live, unchanged, until the last CompileRun is done.
  picture_ = &picture;
  replacement_.reset();
  if (replacement) replacement_ = ColorReplacement{ToPixel(replacement->first), ToPixel(replacement->second)};
  width_ = std::max(bitmapWidth, 0);
  height_ = std::max(bitmapHeight, 0);
  bandHeight_ = std::max(bandHeight, 1);
  // Rounded up, so a short last band takes the remaining rows: 100 rows in bands of 32 give 131 /
  // 32 = 4 bands.
  bandCount_ = height_ == 0 ? 0 : (height_ + bandHeight_ - 1) / bandHeight_;

  const std::int64_t pw = picture.Width();
  const std::int64_t ph = picture.Height();
  const std::int64_t dw = dest.Width();
  const std::int64_t dh = dest.Height();
  empty_ = pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0 || width_ == 0 || height_ == 0;
  // Compares the two scales by cross-multiplying, without rounding: 200 x 100 onto 100 x 50 gives
  // 100 * 100 == 50 * 200.
  if (!empty_ && dw * ph != dh * pw) {
    throw Error<std::invalid_argument>(ErrorKind::kPlayback, "playback supports uniform scaling only: picture " +
                                std::to_string(pw) + " x " + std::to_string(ph) + " onto " +
                                std::to_string(dw) + " x " + std::to_string(dh));
  }
  if (!empty_ && pw > TMetafileCanvas::kMaxCoordinate) {
    throw Error<std::invalid_argument>(ErrorKind::kPictureSize,
                                       "picture width " + std::to_string(pw) + " is too large to play", {pw});
  }
  mapping_ = UniformMapping(pw, dest);

  // Split the records into runs of about equal length and find the state
  // each run starts from; only state records need looking at for that.
  const std::size_t count = empty_ ? 0 : picture.Records().size();
  runCount_ = std::max(1, runs);
  // The vector only grows, so entries past runCount_ may be left from an earlier picture; loops
  // must stop at runCount_.
  if (runs_.size() < static_cast<std::size_t>(runCount_)) runs_.resize(runCount_);
  const TRect bounds{0, 0, width_, height_};
  State state{bounds, TBrush{}, pmCopy};
  std::size_t at = 0;
  for (int i = 0; i < runCount_; ++i) {
    Run& run = runs_[i];
    // Each run ends where the next begins, so no record is lost or played twice: 10 records in 3
    // runs split at 0, 3, 6 and 10.
    run.begin = count * i / runCount_;
    run.end = count * (i + 1) / runCount_;
    // `at` carries on from run to run, so each record is looked at no more than once.
    for (; at < run.begin; ++at) {
      const MetaRecord& r = picture.Records()[at];
      if (!r.IsShape()) {
        Apply(r, state, mapping_, bounds);
      }
    }
    run.start = state;
    run.shapes.Reset(0);
    run.banded.clear();
    run.bandStart.assign(static_cast<std::size_t>(bandCount_) + 1, 0);
  }
}

void Playback::CompileRun(int index) {
  Run& run = runs_[index];
  const TRect bounds{0, 0, width_, height_};
  State state = run.start;
  run.shapes.Reset(run.end - run.begin);
  const auto& records = picture_->Records();
  DiscMaker discs(mapping_);
  for (std::size_t i = run.begin; i < run.end; ++i) {
    const MetaRecord& r = records[i];
    if (!r.IsShape()) {
      Apply(r, state, mapping_, bounds);
      continue;
    }
    // Still after Apply: a clear brush skips shapes, but state records must go on counting.
    if (state.brush.Style == bsClear) continue;
    RasterShape s =
        r.kind == RecordKind::Rectangle
            ? MakeBox(mapping_, r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, state.clip)
            : discs.Make(r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom, state.clip);
    if (s.IsEmpty()) continue;
    s.op = state.mode;
    s.color = ToPixel(state.brush.Color);
    run.shapes.Add(s);
  }
  if (replacement_) {
    const ColorReplacement rep = *replacement_;
    // One shape that fails the test rules out replacing while writing for the whole run; a run
    // without shapes passes.
    run.mergesMayReplace = std::all_of(run.shapes.begin(), run.shapes.end(), [&](const RasterShape& s) {
      return WritesReplacedAlike(s.op, s.color, rep);
    });
  }

  // Copy the shapes into the bands they touch, keeping recorded order within
  // each band.
  if (Direct()) return;
  // A counting sort. Counts go one slot up, ready for the sums below. y1 is exclusive, hence y1 -
  // 1: with bands of 32, rows [30, 64) touch bands 0 and 1, not 2.
  for (const RasterShape& s : run.shapes) {
    for (int b = s.y0 / bandHeight_; b <= (s.y1 - 1) / bandHeight_; ++b) ++run.bandStart[b + 1];
  }
  // Running sums turn counts into offsets: counts 2, 1, 3 become 0, 2, 3, 6, and band b owns the
  // slots from bandStart[b] up to bandStart[b + 1].
  for (int b = 0; b < bandCount_; ++b) run.bandStart[b + 1] += run.bandStart[b];
  run.banded.resize(run.bandStart[bandCount_]);
  // The next free slot of each band, in a copy because bandStart must keep the offsets.
  run.fill.assign(run.bandStart.begin(), run.bandStart.end() - 1);
  for (const RasterShape& s : run.shapes) {
    for (int b = s.y0 / bandHeight_; b <= (s.y1 - 1) / bandHeight_; ++b) {
      run.banded[run.fill[b]++] = s;
    }
  }
}

void Playback::Compile(const TMetafile& picture, const TRect& dest, int bitmapWidth,
                       int bitmapHeight, int bandHeight) {
  Prepare(picture, dest, bitmapWidth, bitmapHeight, bandHeight, 1);
  CompileRun(0);
}

int Playback::BandBottom(int index) const {
  return std::min(height_, (index + 1) * bandHeight_);
}

void Playback::PlayBand(TBitmap& bitmap, int index, std::optional<TColor> clear) const {
  const int top = BandTop(index);
  const int bottom = BandBottom(index);
  const bool direct = Direct();
  if (clear) {
    const Pixel c = ToPixel(*clear);
    // An opaque box drawn first replaces whatever is under it: clear only
    // around it, saving a pass over most of the band.
    const RasterShape* cover = nullptr;
    // Only the very first shape of the band qualifies, since anything drawn before the box could
    // merge with pixels left uncleared.
    for (int i = 0; i < runCount_; ++i) {
      if (runs_[i].BandSize(index, direct) == 0) continue;
      const RasterShape& first = *runs_[i].BandBegin(index, direct);
      if (first.kind == RasterShape::Box && first.op == pmCopy) cover = &first;
      break;
    }
    for (int y = top; y < bottom; ++y) {
      Pixel* line = bitmap.ScanLine(y);
      if (cover && y >= cover->y0 && y < cover->y1) {
        ApplySpan(pmCopy, line, cover->x0, c);
        ApplySpan(pmCopy, line + cover->x1, width_ - cover->x1, c);
      } else {
        ApplySpan(pmCopy, line, width_, c);
      }
    }
  }
  // Replacing while writing matches a final pass only if no pixel can keep `from`: the band must
  // be cleared to another colour, and every run must have passed its test.
  const bool fused = filling_ == Filling::Fused && replacement_ && clear &&
                     ToPixel(*clear) != replacement_->from &&
                     std::all_of(runs_.begin(), runs_.begin() + runCount_,
                                 [](const Run& run) { return run.mergesMayReplace; });
  for (int i = 0; i < runCount_; ++i) {
    const RasterShape* s = runs_[i].BandBegin(index, direct);
    const RasterShape* const end = s + runs_[i].BandSize(index, direct);
    if (filling_ == Filling::Reference) {
      FillShapesReference(bitmap, s, end, top, bottom);
    } else {
      FillShapes(bitmap, s, end, top, bottom, fused ? &*replacement_ : nullptr);
    }
  }
  // Waits until all runs are drawn, because a later merge must still see the unreplaced colours.
  if (replacement_ && !fused) {
    bitmap.ReplaceColorRows(top, bottom, ToTColor(replacement_->from), ToTColor(replacement_->to));
  }
}

// The plain way: one run and one band as high as the bitmap, drawn over the existing pixels
// without clearing.
void Play(const TMetafile& picture, TBitmap& bitmap, const TRect& dest) {
  Playback playback;
  playback.SetFilling(Playback::Filling::Reference);
  playback.Compile(picture, dest, bitmap.Width(), bitmap.Height(), std::max(bitmap.Height(), 1));
  for (int b = 0; b < playback.BandCount(); ++b) playback.PlayBand(bitmap, b);
}

}  // namespace velmora
