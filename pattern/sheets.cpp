// The vector steps of the fillers are always inlined (fill_steps.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "sheets.h"

#include "disc_rows.h"
#include "fill_steps.h"

#include <algorithm>
#include <numeric>

namespace velmora {
namespace {

using Plan = SheetPainter::Plan;
using Sheet = SheetPainter::Sheet;

// Logical y of the disc centres whose discs may reach pixel rows
// [top, bottom): a pixel centre lies inside a disc only when it is less than
// the radius from the centre on each axis. Wider by a unit on each side.
struct CentreRows {
  std::int64_t lo;
  std::int64_t hi;
  bool Misses(std::int32_t Y) const { return Y < lo || Y > hi; }
};

CentreRows CentreRowsFor(const DeviceMapping& m, int radius, int top, int bottom) {
  // Pixel row y's centre lies at logical (P (2y + 1) - 2 P t) / 2D.
  const std::int64_t topFine = m.P * (2 * std::int64_t{top} + 1) - 2 * m.P * m.top;
  const std::int64_t bottomFine = m.P * (2 * std::int64_t{bottom} - 1) - 2 * m.P * m.top;
  return {FloorDiv(topFine, 2 * m.D) - radius - 1, CeilDiv(bottomFine, 2 * m.D) + radius + 1};
}

template <TPenMode mode, bool replacing, bool masked>
[[gnu::always_inline]] inline void PaintDiscs(TBitmap& bitmap, const Plan& plan, const Sheet& sheet,
                                              const Centre* first, const Centre* last, int top,
                                              int bottom) {
  const ColorReplacement replace = plan.replacement.value_or(ColorReplacement{});
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  const std::int64_t R = sheet.radius;
  DiscMaker discs(plan.mapping);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    RasterShape s = discs.Make(c->X - R, c->Y - R, c->X + R, c->Y + R, plan.clip);
    if (s.IsEmpty()) continue;
    s.color = sheet.color;
    s.op = mode;
    fill::FillShape<mode, replacing, masked>(bitmap, s, replace, top, bottom);
  }
}

template <bool masked>
[[gnu::always_inline]] inline void PaintSheet(TBitmap& bitmap, const Plan& plan, const Sheet& sheet,
                                              int band, int top, int bottom) {
  const std::vector<Centre>& all = *sheet.centres;
  const Centre* first = plan.banded ? sheet.banded.data() + sheet.bandStart[band] : all.data();
  const Centre* last = plan.banded ? sheet.banded.data() + sheet.bandStart[band + 1]
                                   : all.data() + all.size();
  // A switch, not WithRop: its lambda would be compiled for the baseline
  // instead of being inlined with the caller's instruction set.
  switch (sheet.op) {
    case pmCopy: PaintDiscs<pmCopy, false, masked>(bitmap, plan, sheet, first, last, top, bottom); break;
    case pmMerge:
      if (plan.fused) {
        PaintDiscs<pmMerge, true, masked>(bitmap, plan, sheet, first, last, top, bottom);
      } else {
        PaintDiscs<pmMerge, false, masked>(bitmap, plan, sheet, first, last, top, bottom);
      }
      break;
    case pmXor: PaintDiscs<pmXor, false, masked>(bitmap, plan, sheet, first, last, top, bottom); break;
  }
}

template <bool masked>
[[gnu::always_inline]] inline void PaintBandWith(const Plan& plan, TBitmap& bitmap, int band) {
  const int top = band * plan.bandHeight;
  const int bottom = std::min(top + plan.bandHeight, plan.height);
  const RasterShape& sheet = plan.sheet;
  for (int y = top; y < bottom; ++y) {
    Pixel* line = bitmap.ScanLine(y);
    if (plan.empty || y < sheet.y0 || y >= sheet.y1) {
      ApplySpan(pmCopy, line, plan.width, plan.white);
    } else {
      ApplySpan(pmCopy, line, sheet.x0, plan.white);
      ApplySpan(pmCopy, line + sheet.x0, sheet.x1 - sheet.x0, plan.background);
      ApplySpan(pmCopy, line + sheet.x1, plan.width - sheet.x1, plan.white);
    }
  }
  if (plan.empty) return;
  // Every pixel takes the fixed sheet's discs before the moving sheet's, as
  // in the recorded order; within a sheet every disc has the same colour and
  // operation, so their order does not matter.
  PaintSheet<masked>(bitmap, plan, plan.fixed, band, top, bottom);
  PaintSheet<masked>(bitmap, plan, plan.moving, band, top, bottom);
  if (plan.replacement && !plan.fused) {
    bitmap.ReplaceColorRows(top, bottom, ToTColor(plan.replacement->from), ToTColor(plan.replacement->to));
  }
}

#if VELMORA_HAS_VECTOR_CLONES
[[gnu::target("arch=x86-64-v3")]] void PaintBandWide(const Plan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<true>(plan, bitmap, band);
}
void PaintBandBaseline(const Plan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<false>(plan, bitmap, band);
}
#else
void PaintBandGeneric(const Plan& plan, TBitmap& bitmap, int band) {
  PaintBandWith<true>(plan, bitmap, band);
}
#endif

}  // namespace

void SheetPainter::Prepare(const LatticeCentres& centres, const SheetStyle& style, const TRect& dest,
                           int bitmapWidth, int bitmapHeight, int bandHeight) {
  Plan& p = plan_;
  p.width = std::max(bitmapWidth, 0);
  p.height = std::max(bitmapHeight, 0);
  p.bandHeight = std::max(bandHeight, 1);
  bandCount_ = p.height == 0 ? 0 : (p.height + p.bandHeight - 1) / p.bandHeight;
  p.white = ToPixel(clWhite);
  p.background = ToPixel(style.c3);
  p.replacement.reset();
  if (style.replacement) {
    p.replacement = ColorReplacement{ToPixel(style.replacement->first), ToPixel(style.replacement->second)};
  }
  const std::int64_t n = style.Num;
  const std::int64_t side = dest.Width();
  p.empty = n <= 0 || side <= 0 || dest.Height() != side || p.width == 0 || p.height == 0;
  p.banded = !p.empty && bandCount_ > 2;
  // Field by field: the band buffers are kept for the next painting.
  p.fixed.centres = &centres.fixed;
  p.fixed.radius = style.rr;
  p.fixed.color = ToPixel(style.c1);
  p.fixed.op = pmCopy;
  p.moving.centres = &centres.moving;
  p.moving.radius = style.rr2;
  p.moving.color = ToPixel(style.c2);
  p.moving.op = style.op;
  if (p.empty) return;

  // As the playback maps a picture of n units onto `side` pixels.
  const std::int64_t g = std::gcd(n, side);
  p.mapping = {n / g, side / g, dest.Left, dest.Top};
  const TRect bounds{0, 0, p.width, p.height};
  const RasterShape clip = MakeBox(p.mapping, 0, 0, n, n, bounds);
  p.clip = {clip.x0, clip.y0, std::max(clip.x0, clip.x1), std::max(clip.y0, clip.y1)};
  p.sheet = MakeBox(p.mapping, 0, 0, n, n, p.clip);
  if (p.sheet.IsEmpty()) p.sheet = RasterShape{};  // rows y0 = y1 = 0: none

  // Where merges may write `to` at once: see Playback.
  const auto keepsApart = [&](const Sheet& s) {
    const ColorReplacement r = *p.replacement;
    return (s.op == pmCopy && s.color != r.from) ||
           (s.op == pmMerge && (r.from | s.color) == r.from && (r.to | s.color) == r.to);
  };
  p.fused = p.replacement && p.white != p.replacement->from &&
            p.background != p.replacement->from && keepsApart(p.fixed) && keepsApart(p.moving);

  if (p.banded) {
    SortIntoBands(p.fixed);
    SortIntoBands(p.moving);
  }
}

// Copies each centre into every band its disc may reach, in drawing order.
void SheetPainter::SortIntoBands(Sheet& sheet) const {
  const Plan& p = plan_;
  const DeviceMapping& m = p.mapping;
  const std::int64_t P = m.P;
  const std::int64_t r = 2 * m.D * sheet.radius;
  const auto bands = [&](const Centre& c, int& b0, int& b1) {
    // Rows whose centres P (2y + 1) lie within r of the disc's centre.
    const std::int64_t cy = m.Y(c.Y);
    const std::int64_t y0 = std::max<std::int64_t>(FloorDiv(cy - r - P, 2 * P), p.clip.Top);
    const std::int64_t y1 = std::min<std::int64_t>(CeilDiv(cy + r - P, 2 * P), p.clip.Bottom - 1);
    if (y0 > y1) return false;
    b0 = static_cast<int>(y0 / p.bandHeight);
    b1 = static_cast<int>(y1 / p.bandHeight);
    return true;
  };
  sheet.bandStart.assign(static_cast<std::size_t>(bandCount_) + 1, 0);
  int b0 = 0, b1 = 0;
  for (const Centre& c : *sheet.centres) {
    if (!bands(c, b0, b1)) continue;
    for (int b = b0; b <= b1; ++b) ++sheet.bandStart[b + 1];
  }
  for (int b = 0; b < bandCount_; ++b) sheet.bandStart[b + 1] += sheet.bandStart[b];
  sheet.banded.resize(sheet.bandStart[bandCount_]);
  std::vector<std::uint32_t> fill(sheet.bandStart.begin(), sheet.bandStart.end() - 1);
  for (const Centre& c : *sheet.centres) {
    if (!bands(c, b0, b1)) continue;
    for (int b = b0; b <= b1; ++b) sheet.banded[fill[b]++] = c;
  }
}

void SheetPainter::PaintBand(TBitmap& bitmap, int index) const noexcept {
#if VELMORA_HAS_VECTOR_CLONES
  // As with the fillers of recorded shapes (fill_dispatch.cpp): masks pay
  // only with wide vectors.
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("x86-64-v3"));
  (wide ? PaintBandWide : PaintBandBaseline)(plan_, bitmap, index);
#else
  PaintBandGeneric(plan_, bitmap, index);
#endif
}

}  // namespace velmora
