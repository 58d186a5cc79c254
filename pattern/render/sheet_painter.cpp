// The vector steps of the fillers are always inlined (fill_steps.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "render/sheet_painter.h"

#include "raster/coverage.h"
#include "raster/simd/disc_masks.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace velmora {
namespace {

using Plan = SheetPainter::Plan;
using Sheet = SheetPainter::Sheet;
using Phase = SheetPainter::Phase;
using Reach = SheetPainter::Reach;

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

// One disc through the shapes of the fillers of recorded pictures: exact for
// any disc.
template <TPenMode mode, bool replacing, bool masked>
[[gnu::always_inline]] inline void PaintDisc(TBitmap& bitmap, const Plan& plan, DiscMaker& discs,
                                             const Centre& c, std::int64_t R, Pixel color,
                                             const ColorReplacement& replace, int top, int bottom) {
  RasterShape s = discs.Make(c.X - R, c.Y - R, c.X + R, c.Y + R, plan.clip);
  if (s.IsEmpty()) return;
  s.color = color;
  s.op = mode;
  fill::FillShape<mode, replacing, masked>(bitmap, s, replace, top, bottom);
}

// Every disc of the sheet that may reach rows [top, bottom) that way.
template <TPenMode mode, bool replacing, bool masked>
[[gnu::always_inline]] inline void PaintDiscShapes(TBitmap& bitmap, const Plan& plan,
                                                   const Sheet& sheet, const Centre* first,
                                                   const Centre* last, int top, int bottom) {
  const ColorReplacement replace = plan.replacement.value_or(ColorReplacement{});
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  DiscMaker discs(plan.mapping);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    PaintDisc<mode, replacing, masked>(bitmap, plan, discs, *c, sheet.radius, sheet.color, replace,
                                       top, bottom);
  }
}

template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void PaintDiscs(TBitmap& bitmap, const Plan& plan, const Sheet& sheet,
                                              const Centre* first, const Centre* last, int top,
                                              int bottom, std::false_type /*masked*/) {
  PaintDiscShapes<mode, replacing, false>(bitmap, plan, sheet, first, last, top, bottom);
}

// Narrow discs of one size, all of which the masks of `blocks` blocks hold.
// Where each lies against the pixels comes from the tables of phases and
// reaches instead of divisions, its columns' squared distances from the
// centre are made in vectors, and each row is one compare per block: a
// pixel is inside when dx^2 < r^2 - dy^2, exactly as in the reference. The
// squares fit 32-bit lanes, the radius being below 2^15.5 fine units.
template <TPenMode mode, bool replacing, int blocks>
[[gnu::always_inline]] inline void PaintNarrowDiscs(TBitmap& bitmap, const Plan& plan,
                                                    const Sheet& sheet, const Centre* first,
                                                    const Centre* last, int top, int bottom) {
  using fill::Lanes32;
  using fill::Lanes32s;
  const ColorReplacement replace = plan.replacement.value_or(ColorReplacement{});
  const fill::LaneColours lc(fill::SpanColours{sheet.color, replace});
  const int rowTop = std::max(top, plan.clip.Top);
  const int rowBottom = std::min(bottom, plan.clip.Bottom);
  const int colLeft = plan.clip.Left;
  const int colRight = plan.clip.Right;
  const int lastBase = plan.width - blocks * fill::kBlock;
  const auto twoP = static_cast<std::int32_t>(2 * plan.mapping.P);
  const auto left = static_cast<std::int32_t>(plan.mapping.left);
  const auto topRow = static_cast<std::int32_t>(plan.mapping.top);
  const auto r = static_cast<std::int64_t>(2 * plan.mapping.D * sheet.radius);
  const auto r2 = static_cast<std::int32_t>(r * r);
  const auto phases = static_cast<std::uint32_t>(plan.phases.size());
  const Lanes32s iota = {0, 1, 2, 3, 4, 5, 6, 7};
  DiscMaker discs(plan.mapping);
  const CentreRows rows = CentreRowsFor(plan.mapping, sheet.radius, top, bottom);
  for (const Centre* c = first; c != last; ++c) {
    if (rows.Misses(c->Y)) continue;
    if (static_cast<std::uint32_t>(c->X) >= phases || static_cast<std::uint32_t>(c->Y) >= phases) {
      PaintDisc<mode, replacing, true>(bitmap, plan, discs, *c, sheet.radius, sheet.color, replace,
                                       top, bottom);
      continue;
    }
    const Phase px = plan.phases[c->X];
    const Phase py = plan.phases[c->Y];
    const std::int32_t c0 = left + px.cell;
    const std::int32_t r0 = topRow + py.cell;
    const Reach rx = sheet.reach[px.offset];
    const Reach ry = sheet.reach[py.offset];
    const int y0 = std::max(r0 + ry.first, rowTop);
    const int y1 = std::min(r0 + ry.last + 1, rowBottom);
    const int a = std::max(c0 + rx.first, colLeft);
    const int b = std::min(c0 + rx.last + 1, colRight);
    if (y0 >= y1 || a >= b) continue;
    // Shifted left at the right edge, so that every lane is a pixel of the row.
    const int base = std::min(a, lastBase);
    Lanes32s dx2[blocks];
    for (int k = 0; k < blocks; ++k) {
      const Lanes32s col = base + k * fill::kBlock + iota;
      // Within [a, b) the distance is below the radius; outside, it may
      // wrap, and the largest square, never inside, stands in for it.
      const Lanes32 dx = reinterpret_cast<Lanes32>(col - c0) * static_cast<std::uint32_t>(twoP) -
                         static_cast<std::uint32_t>(px.offset);
      const Lanes32s in = (col >= a) & (col < b);
      dx2[k] = in ? reinterpret_cast<Lanes32s>(dx * dx) : std::numeric_limits<std::int32_t>::max();
    }
    std::int32_t dy = twoP * (y0 - r0) - py.offset;
    for (int y = y0; y < y1; ++y, dy += twoP) {
      const std::int32_t t = r2 - dy * dy;  // |dy| < r: no overflow
      Pixel* line = bitmap.ScanLine(y) + base;
      for (int k = 0; k < blocks; ++k) {
        fill::MaskedBlock<mode, replacing>(line + k * fill::kBlock,
                                           reinterpret_cast<Lanes32>(dx2[k] < t), lc);
      }
    }
  }
}

template <TPenMode mode, bool replacing>
[[gnu::always_inline]] inline void PaintDiscs(TBitmap& bitmap, const Plan& plan, const Sheet& sheet,
                                              const Centre* first, const Centre* last, int top,
                                              int bottom, std::true_type /*masked*/) {
  switch (sheet.blocks) {
    case 1: PaintNarrowDiscs<mode, replacing, 1>(bitmap, plan, sheet, first, last, top, bottom); return;
    case 2: PaintNarrowDiscs<mode, replacing, 2>(bitmap, plan, sheet, first, last, top, bottom); return;
    case 3: PaintNarrowDiscs<mode, replacing, 3>(bitmap, plan, sheet, first, last, top, bottom); return;
    case 4: PaintNarrowDiscs<mode, replacing, 4>(bitmap, plan, sheet, first, last, top, bottom); return;
    default: PaintDiscShapes<mode, replacing, true>(bitmap, plan, sheet, first, last, top, bottom);
  }
}

template <bool masked>
[[gnu::always_inline]] inline void PaintSheet(TBitmap& bitmap, const Plan& plan, const Sheet& sheet,
                                              int band, int top, int bottom) {
  const std::vector<Centre>& all = *sheet.centres;
  const Centre* first = plan.banded ? sheet.banded.data() + sheet.bandStart[band] : all.data();
  const Centre* last = plan.banded ? sheet.banded.data() + sheet.bandStart[band + 1]
                                   : all.data() + all.size();
  using Masked = std::bool_constant<masked>;
  // A switch, not WithRop: its lambda would be compiled for the baseline
  // instead of being inlined with the caller's instruction set.
  switch (sheet.op) {
    case pmCopy: PaintDiscs<pmCopy, false>(bitmap, plan, sheet, first, last, top, bottom, Masked{}); break;
    case pmMerge:
      if (plan.fused) {
        PaintDiscs<pmMerge, true>(bitmap, plan, sheet, first, last, top, bottom, Masked{});
      } else {
        PaintDiscs<pmMerge, false>(bitmap, plan, sheet, first, last, top, bottom, Masked{});
      }
      break;
    case pmXor: PaintDiscs<pmXor, false>(bitmap, plan, sheet, first, last, top, bottom, Masked{}); break;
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
// The same code with AVX-512's compares into mask registers and masked
// blends on the same eight-pixel vectors: some 8 % faster where the
// processor has them.
[[gnu::target("arch=x86-64-v4")]] void PaintBandWidest(const Plan& plan, TBitmap& bitmap, int band) {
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

// Discs painted through masks: up to four blocks of eight pixels, a radius
// whose square fits 32-bit lanes, and phase tables of a modest size.
constexpr int kNarrowBlocks = 4;
constexpr std::int64_t kNarrowRadius = 46340;  // 46340^2 < 2^31
constexpr std::int64_t kMaxNarrowPhases = std::int64_t{1} << 14;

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
  p.num = style.Num;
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
    if (2 * p.mapping.P <= kMaxNarrowPhases) {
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
}

void SheetPainter::PrepareNarrow(Sheet& sheet) {
  const Plan& p = plan_;
  sheet.blocks = 0;
  const std::int64_t twoP = 2 * p.mapping.P;
  const std::int64_t r = 2 * p.mapping.D * sheet.radius;
  if (p.phases.empty() || r <= 0 || r >= kNarrowRadius) return;
  sheet.reach.resize(static_cast<std::size_t>(twoP));
  std::int64_t widest = 0;
  for (std::int64_t e = 0; e < twoP; ++e) {
    // Pixels k with |2P k - e| < r, as the disc maker counts them.
    const std::int64_t first = FloorDiv(e - r, twoP) + 1;
    const std::int64_t last = CeilDiv(e + r, twoP) - 1;
    sheet.reach[e] = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    widest = std::max(widest, last - first + 1);
  }
  const std::int64_t blocks = (widest + fill::kBlock - 1) / fill::kBlock;
  if (blocks <= kNarrowBlocks && blocks * fill::kBlock <= p.width) sheet.blocks = static_cast<int>(blocks);
}

// Copies each centre into every band its disc may reach, in drawing order.
void SheetPainter::SortIntoBands(Sheet& sheet) {
  const Plan& p = plan_;
  const DeviceMapping& m = p.mapping;
  const std::int64_t P = m.P;
  const std::int64_t r = 2 * m.D * sheet.radius;
  // The bands a disc centred at each logical y of the square may reach, from
  // the centres each band may take: a lookup per disc instead of divisions.
  const int last = p.num;
  reachFirst_.assign(static_cast<std::size_t>(last) + 1, bandCount_);
  reachLast_.assign(static_cast<std::size_t>(last) + 1, -1);
  for (int b = 0; b < bandCount_; ++b) {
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
  sheet.bandStart.assign(static_cast<std::size_t>(bandCount_) + 1, 0);
  int b0 = 0, b1 = 0;
  for (const Centre& c : *sheet.centres) {
    if (!bands(c, b0, b1)) continue;
    for (int b = b0; b <= b1; ++b) ++sheet.bandStart[b + 1];
  }
  for (int b = 0; b < bandCount_; ++b) sheet.bandStart[b + 1] += sheet.bandStart[b];
  sheet.banded.resize(sheet.bandStart[bandCount_]);
  fill_.assign(sheet.bandStart.begin(), sheet.bandStart.end() - 1);
  for (const Centre& c : *sheet.centres) {
    if (!bands(c, b0, b1)) continue;
    for (int b = b0; b <= b1; ++b) sheet.banded[fill_[b]++] = c;
  }
}

void SheetPainter::PaintBand(TBitmap& bitmap, int index) const noexcept {
#if VELMORA_HAS_VECTOR_CLONES
  // As with the fillers of recorded shapes (fill_dispatch.cpp): masks pay
  // only with wide vectors.
  using Paint = void (*)(const Plan&, TBitmap&, int);
  static const Paint paint = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return &PaintBandWidest;
    return __builtin_cpu_supports("x86-64-v3") ? &PaintBandWide : &PaintBandBaseline;
  }();
  paint(plan_, bitmap, index);
#else
  PaintBandGeneric(plan_, bitmap, index);
#endif
}

}  // namespace velmora
