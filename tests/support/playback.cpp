/*
 * Turns a picture's records into shapes and paints them a band at a time. Prepare gives each run
 * its range of records and its starting state, so CompileRun can replay one run without the others
 * and write only to that run. PlayBand changes no member: it clears the rows if asked, fills the
 * shapes run by run and replaces the colour. The picture is held by pointer and must stay alive
 * and unchanged until the runs are compiled.
 */
#include "support/playback.h"

#include "raster/bands.h"
#include "support/fill_fast.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {
void Playback::Prepare(const TMetafile& picture, const TRect& dest, int bitmapWidth,
                       int bitmapHeight, int bandHeight, int runs,
                       std::optional<std::pair<TColor, TColor>> replacement) {
  picture_ = &picture;
  replacement_.reset();
  if (replacement) replacement_ = ColorReplacement{ToPixel(replacement->first), ToPixel(replacement->second)};
  width_ = std::max(bitmapWidth, 0);
  height_ = std::max(bitmapHeight, 0);
  bandHeight_ = std::max(bandHeight, 1);
  bandCount_ = BandCountFor(height_, bandHeight_);

  map_ = MapPicture(picture, dest, width_, height_);

  // Split the records into runs of about equal length and find the state
  // each run starts from; only state records need looking at for that.
  const std::size_t count = map_.empty ? 0 : picture.Records().size();
  runCount_ = std::max(1, runs);
  // The vector only grows, so entries past runCount_ may still hold an earlier picture; loops must
  // stop at runCount_.
  if (runs_.size() < static_cast<std::size_t>(runCount_)) runs_.resize(runCount_);
  State state = map_.Start();
  std::size_t at = 0;
  for (int i = 0; i < runCount_; ++i) {
    Run& run = runs_[i];
    // With 10 records in 3 runs the ranges are [0, 3), [3, 6) and [6, 10): each begins where the
    // last one ended.
    run.begin = count * i / runCount_;
    run.end = count * (i + 1) / runCount_;
    // `at` carries on from run to run, so the records are walked once, not once per run.
    for (; at < run.begin; ++at) {
      const MetaRecord& r = picture.Records()[at];
      if (!r.IsShape()) {
        ApplyRecord(r, state, map_.mapping, map_.bounds);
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
  State state = run.start;
  // A record makes at most one shape, so this is room enough for Add, which does not check.
  run.shapes.Reset(run.end - run.begin);
  const auto& records = picture_->Records();
  DiscMaker discs(map_.mapping);
  for (std::size_t i = run.begin; i < run.end; ++i) {
    const MetaRecord& r = records[i];
    if (!r.IsShape()) {
      ApplyRecord(r, state, map_.mapping, map_.bounds);
      continue;
    }
    const RasterShape s = ShapeOf(r, state, map_.mapping, discs);
    if (!s.IsEmpty()) run.shapes.Add(s);
  }
  if (replacement_) {
    const ColorReplacement rep = *replacement_;
    run.mergesMayReplace = std::all_of(run.shapes.begin(), run.shapes.end(), [&](const RasterShape& s) {
      return WritesReplacedAlike(s.op, s.color, rep);
    });
  }

  // Copy the shapes into the bands they touch, keeping recorded order within
  // each band.
  if (Direct()) return;
  SortIntoBands(run.shapes.begin(), run.shapes.end(), bandCount_,
                [this](const RasterShape& s, int& b0, int& b1) {
                  // y1 is exclusive: in bands of 64 rows, a shape on rows [60, 128) goes into
                  // bands 0 and 1, not 2.
                  b0 = s.y0 / bandHeight_;
                  b1 = (s.y1 - 1) / bandHeight_;
                  return true;
                },
                run.banded, run.bandStart, run.fill);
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
    // The search ends at the first run that has a shape, since only the first shape counts. Played
    // directly, that shape may miss the band; the row test below then clears full rows.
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
  // No pixel may come to hold `from` except by a merge, which can write `to` instead: the clear
  // colour must be given and differ from `from`, and each run must have passed its test in
  // CompileRun.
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
  // Waits for all runs, since a later shape may still cover or combine with a pixel in `from`.
  if (replacement_ && !fused) {
    bitmap.ReplaceColorRows(top, bottom, ToTColor(replacement_->from), ToTColor(replacement_->to));
  }
}

}  // namespace velmora
