#include "render/sheet_painter.h"

#include "raster/bands.h"
#include "raster/coverage.h"
#include "raster/simd/narrow_discs.h"

#include <algorithm>
#include <new>

namespace velmora {

void SheetPainter::Prepare(const LatticeCentres& centres, const SheetStyle& style, const TRect& dest,
                           int bitmapWidth, int bitmapHeight, int bandHeight) {
  BandPlan& p = plan_;
  p.width = std::max(bitmapWidth, 0);
  p.height = std::max(bitmapHeight, 0);
  p.bandHeight = std::max(bandHeight, 1);
  p.bandCount = BandCountFor(p.height, p.bandHeight);
  p.white = ToPixel(clWhite);
  p.background = ToPixel(style.c3);
  p.replacement.reset();
  if (style.replacement) {
    p.replacement = ColorReplacement{ToPixel(style.replacement->first), ToPixel(style.replacement->second)};
  }
  const std::int64_t n = style.Num;
  p.num = style.Num;
  const std::int64_t side = dest.Width();
  p.empty = n <= 0 || side <= 0 || dest.Height() != side || p.width == 0 || p.height == 0;
  p.banded = !p.empty && p.bandCount > 2;
  // Field by field: the band buffers are kept for the next painting.
  p.fixed.centres = &centres.fixed;
  p.fixed.radius = style.rr;
  p.fixed.color = ToPixel(style.c1);
  p.fixed.op = pmCopy;
  p.moving.centres = &centres.moving;
  p.moving.radius = style.rr2;
  p.moving.color = ToPixel(style.c2);
  p.moving.op = style.op;
  p.fixedBits = nullptr;
  p.movingBits = nullptr;
  p.fixedBitsReady = false;
  if (p.empty) {
    ForgetFixedSheet();
    return;
  }

  // As the playback maps the picture, with its clip to the square.
  p.mapping = UniformMapping(n, dest);
  p.clip = ClipInPixels(p.mapping, {0, 0, style.Num, style.Num}, {0, 0, p.width, p.height});
  p.sheet = MakeBox(p.mapping, 0, 0, n, n, p.clip);
  if (p.sheet.IsEmpty()) p.sheet = RasterShape{};  // rows y0 = y1 = 0: none

  // Where merges may write `to` at once, as in the playback.
  p.fused = p.replacement && p.white != p.replacement->from &&
            p.background != p.replacement->from &&
            WritesReplacedAlike(p.fixed.op, p.fixed.color, *p.replacement) &&
            WritesReplacedAlike(p.moving.op, p.moving.color, *p.replacement);

  if (p.phasesOf.P != p.mapping.P || p.phasesOf.D != p.mapping.D || p.phases.size() != static_cast<std::size_t>(n) + 1) {
    p.phases.clear();
    p.phasesOf = {};
    if (2 * p.mapping.P <= fill::kMaxNarrowPhases) {
      // v = 0 lies at fine 2P left, P before the centre of the cell before;
      // each step of v adds 2D fine units.
      const std::int64_t twoP = 2 * p.mapping.P;
      const std::int64_t twoD = 2 * p.mapping.D;
      p.phases.resize(static_cast<std::size_t>(n) + 1);
      std::int64_t cell = -1;
      std::int64_t offset = p.mapping.P;
      for (Phase& phase : p.phases) {
        phase = {static_cast<std::int32_t>(cell), static_cast<std::int32_t>(offset)};
        cell += twoD / twoP;
        offset += twoD % twoP;
        if (offset >= twoP) {
          offset -= twoP;
          ++cell;
        }
      }
      p.phasesOf = p.mapping;
    }
  }
  PrepareNarrow(p.fixed);
  PrepareNarrow(p.moving);

  if (p.banded) {
    SortIntoBands(p.fixed);
    SortIntoBands(p.moving);
  }
  // Last: nothing after it throws, so what it records is what gets painted.
  PrepareBits();
}

SheetPainter::FixedSheetKey SheetPainter::KeyOf(const BandPlan& p) {
  return {p.mapping.P,  p.mapping.D,  p.mapping.left, p.mapping.top, p.clip,
          p.sheet.x0,   p.sheet.y0,   p.sheet.x1,     p.sheet.y1,    p.width,
          p.height,     p.num,        p.fixed.radius, p.white,       p.background,
          p.fixed.color};
}

void SheetPainter::Forget() {
  ForgetFixedSheet();
  for (BandSheet* sheet : {&plan_.fixed, &plan_.moving}) sheet->reachP = sheet->reachD = sheet->reachRadius = 0;
}

void SheetPainter::ForgetFixedSheet() {
  fixedBitsHold_ = false;
  lastFixed_ = {};
  lastFixedCentres_.clear();
}

// The bits the bands paint the discs into. The fixed sheet's are read as
// they are when the last painting had the same fixed sheet.
void SheetPainter::PrepareBits() {
  BandPlan& p = plan_;
  const FixedSheetKey key = KeyOf(p);
  const std::vector<Centre>& centres = *p.fixed.centres;
  const bool same = fixedBitsHold_ && key == lastFixed_ && centres.size() == lastFixedCentres_.size() &&
                    std::equal(centres.begin(), centres.end(), lastFixedCentres_.begin(),
                               [](const Centre& a, const Centre& b) { return a.X == b.X && a.Y == b.Y; });
  if (!same) ForgetFixedSheet();
  const std::int64_t words = p.width / 64 + 2;  // eight bytes to spare
  try {
    if (!same) {
      lastFixedCentres_ = centres;
      lastFixed_ = key;
    }
    const auto size = static_cast<std::size_t>(words * p.height);
    fixedBits_.resize(size);
    movingBits_.resize(size);
    p.sheetColumns.resize(static_cast<std::size_t>(p.width));
  } catch (const std::bad_alloc&) {
    // The bands paint the pixels disc by disc, and the next painting
    // paints the fixed sheet again.
    ForgetFixedSheet();
    return;
  }
  std::fill(p.sheetColumns.begin(), p.sheetColumns.end(), 0);
  std::fill(p.sheetColumns.begin() + p.sheet.x0, p.sheetColumns.begin() + p.sheet.x1, 4);
  p.fixedBits = fixedBits_.data();
  p.movingBits = movingBits_.data();
  p.bitWords = words;
  p.fixedBitsReady = same;
  fixedBitsHold_ = true;  // once the bands have painted them, which they all do
}

void SheetPainter::PrepareNarrow(BandSheet& sheet) {
  const BandPlan& p = plan_;
  sheet.blocks = 0;
  const std::int64_t twoP = 2 * p.mapping.P;
  const std::int64_t r = 2 * p.mapping.D * sheet.radius;
  if (p.phases.empty() || r <= 0 || r >= fill::kNarrowRadiusLimit) return;
  if (sheet.reachP != p.mapping.P || sheet.reachD != p.mapping.D || sheet.reachRadius != r ||
      sheet.reach.size() != p.phases.size()) {
    // Forgotten first: if the resize throws, no stale key stays behind.
    sheet.reachP = sheet.reachD = sheet.reachRadius = 0;
    sheet.reach.resize(p.phases.size());
    const ReachRule rule(twoP, r);
    std::int64_t widest = 0;
    for (std::size_t v = 0; v < p.phases.size(); ++v) {
      const AxisReach reach = rule.Of(p.phases[v]);
      sheet.reach[v] = reach;
      widest = std::max<std::int64_t>(widest, reach.end - reach.first);
    }
    sheet.widest = widest;
    sheet.reachP = p.mapping.P;
    sheet.reachD = p.mapping.D;
    sheet.reachRadius = r;
  }
  const std::int64_t widest = sheet.widest;
  const std::int64_t blocks = (widest + fill::kBlock - 1) / fill::kBlock;
  if (blocks <= fill::kNarrowBlocks && blocks * fill::kBlock <= p.width) sheet.blocks = static_cast<int>(blocks);
}

// Copies each centre into every band its disc may reach, in drawing order.
void SheetPainter::SortIntoBands(BandSheet& sheet) {
  const BandPlan& p = plan_;
  const DeviceMapping& m = p.mapping;
  const std::int64_t P = m.P;
  const std::int64_t r = 2 * m.D * sheet.radius;
  // The bands a disc centred at each logical y of the square may reach, from
  // the centres each band may take: a lookup per disc instead of divisions.
  const int last = p.num;
  reachFirst_.assign(static_cast<std::size_t>(last) + 1, p.bandCount);
  reachLast_.assign(static_cast<std::size_t>(last) + 1, -1);
  for (int b = 0; b < p.bandCount; ++b) {
    const CentreRows rows = CentreRowsFor(m, sheet.radius, b * p.bandHeight,
                                          std::min((b + 1) * p.bandHeight, p.height));
    for (std::int64_t y = std::max<std::int64_t>(rows.lo, 0); y <= std::min<std::int64_t>(rows.hi, last); ++y) {
      reachFirst_[y] = std::min(reachFirst_[y], b);
      reachLast_[y] = b;
    }
  }
  const auto bands = [&](const Centre& c, int& b0, int& b1) {
    if (c.Y >= 0 && c.Y <= last) {
      b0 = reachFirst_[c.Y];
      b1 = reachLast_[c.Y];
      return b0 <= b1;
    }
    // Rows whose centres P (2y + 1) lie within r of the disc's centre.
    const std::int64_t cy = m.Y(c.Y);
    const std::int64_t y0 = std::max<std::int64_t>(FloorDiv(cy - r - P, 2 * P), p.clip.Top);
    const std::int64_t y1 = std::min<std::int64_t>(CeilDiv(cy + r - P, 2 * P), p.clip.Bottom - 1);
    if (y0 > y1) return false;
    b0 = static_cast<int>(y0 / p.bandHeight);
    b1 = static_cast<int>(y1 / p.bandHeight);
    return true;
  };
  const std::vector<Centre>& all = *sheet.centres;
  velmora::SortIntoBands(all.data(), all.data() + all.size(), p.bandCount, bands, sheet.banded,
                         sheet.bandStart, fill_);
}

}  // namespace velmora
