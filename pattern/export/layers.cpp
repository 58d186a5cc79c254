#include "export/layers.h"

#include "base/drawing_method.h"
#include "base/error.h"
#include "base/integers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

[[noreturn]] void Malformed(const std::string& why) {
  throw Error<std::invalid_argument>(ErrorKind::kPlainLayers,
                                     "the picture is not a twin-lattice drawing: " + why);
}

// What the picture draws, read back from its records.
struct TwinLattice {
  TRect clip;
  TRect background;
  TColor c3 = 0;  // the sheet
  TColor c1 = 0;  // fixed-sheet discs, drawn in copy mode
  TColor c2 = 0;  // moving-sheet discs, combined by `method`
  TPenMode method = pmCopy;
  std::vector<TRect> fixed;  // boxes of the discs
  std::vector<TRect> moving;
};

TwinLattice ReadTwinLattice(const TMetafile& picture) {
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    throw Error<std::invalid_argument>(ErrorKind::kPlainLayers, "the picture's size " + std::to_string(picture.Width()) + " x " +
                                std::to_string(picture.Height()) + " is empty");
  }
  TwinLattice t;
  bool haveClip = false;
  bool haveBackground = false;
  bool penClear = false;
  bool haveBrush = false;
  TBrush brush;
  TPenMode mode = pmCopy;  // a new device starts in copy mode

  auto checkFill = [&](const char* shape) {
    if (!penClear) Malformed(std::string(shape) + " with an outline");
    if (!haveBrush || brush.Style != bsSolid) Malformed(std::string(shape) + " without a solid brush");
  };

  for (const MetaRecord& r : picture.Records()) {
    switch (r.kind) {
      case RecordKind::ClipRect:
        if (haveClip) Malformed("more than one clip");
        if (haveBackground) Malformed("a clip after the first shape");
        t.clip = r.rect;
        haveClip = true;
        break;
      case RecordKind::SelectPen:
        penClear = r.penStyle == psClear;
        break;
      case RecordKind::SelectBrush:
        brush.Style = r.brushStyle;
        brush.Color = r.color;
        haveBrush = true;
        break;
      case RecordKind::SetRop2:
        if (r.mode == mode) break;
        if (mode != pmCopy || r.mode == pmCopy || !FindDrawingMethodByPenMode(r.mode)) {
          Malformed("a raster mode change other than one from copy to a drawing method's");
        }
        if (t.fixed.empty()) Malformed("the raster mode changes before the fixed sheet is drawn");
        mode = r.mode;
        t.method = r.mode;
        break;
      case RecordKind::Rectangle:
        checkFill("a rectangle");
        if (!haveClip) Malformed("no clip before the background");
        if (haveBackground || mode != pmCopy) Malformed("a rectangle that is not the background");
        if (r.rect.Left > t.clip.Left || r.rect.Top > t.clip.Top || r.rect.Right < t.clip.Right ||
            r.rect.Bottom < t.clip.Bottom) {
          Malformed("a background that does not cover the clip");
        }
        t.background = r.rect;
        t.c3 = brush.Color;
        haveBackground = true;
        break;
      case RecordKind::Ellipse: {
        checkFill("a disc");
        if (!haveBackground) Malformed("a disc before the background");
        if (r.rect.Width() != r.rect.Height()) Malformed("an ellipse that is not a circle");
        const bool fixedSheet = mode == pmCopy;
        std::vector<TRect>& sheet = fixedSheet ? t.fixed : t.moving;
        TColor& color = fixedSheet ? t.c1 : t.c2;
        if (sheet.empty()) {
          color = brush.Color;
        } else if (brush.Color != color) {
          Malformed(std::string("discs of two colours in the ") + (fixedSheet ? "fixed" : "moving") + " sheet");
        }
        sheet.push_back(r.rect);
        break;
      }
    }
  }
  if (!haveBackground) Malformed("no background");
  if (t.fixed.empty()) Malformed("no fixed-sheet discs");
  if (t.method == pmCopy) Malformed("no change to merge or exclusive-or");
  if (t.moving.empty()) Malformed("no moving-sheet discs");
  return t;
}

// Whether two discs share interior points. Sorted by left edge, a disc can
// only meet the discs after it that start before it ends.
bool AnyOverlap(std::vector<TRect> discs) {
  std::sort(discs.begin(), discs.end(), [](const TRect& a, const TRect& b) { return a.Left < b.Left; });
  for (std::size_t i = 0; i < discs.size(); ++i) {
    const TRect& a = discs[i];
    for (std::size_t j = i + 1; j < discs.size() && discs[j].Left < a.Right; ++j) {
      const TRect& b = discs[j];
      // Doubled centres and diameters keep everything integral.
      const std::int64_t dx = std::int64_t{a.Left} + a.Right - b.Left - b.Right;
      const std::int64_t dy = std::int64_t{a.Top} + a.Bottom - b.Top - b.Bottom;
      const std::int64_t reach = std::int64_t{a.Width()} + b.Width();
      if (a.Width() > 0 && b.Width() > 0 && dx * dx + dy * dy < reach * reach) return true;
    }
  }
  return false;
}

RoundShape DiscShape(const TRect& box) {
  RoundShape s;
  s.kind = RoundShape::Kind::Disc;
  s.box = box;
  return s;
}

// Empty discs fill nothing and are left out.
std::vector<RoundShape> Discs(const std::vector<TRect>& boxes) {
  std::vector<RoundShape> shapes;
  shapes.reserve(boxes.size());
  for (const TRect& b : boxes) {
    if (b.Width() > 0) shapes.push_back(DiscShape(b));
  }
  return shapes;
}

using Int128 = __int128;
using UInt128 = unsigned __int128;

// Every recorded coordinate is within +-2^20 (TMetafileCanvas), so diameters
// are below 2^22 and doubled centres differ by less than 2^22; the bounds
// below follow from that.
constexpr std::int64_t kMaxCoordinate = TMetafileCanvas::kMaxCoordinate;
static_assert(kMaxCoordinate <= std::int64_t{1} << 20);

// Two discs that cross, in half units so that centres and radii are whole.
// With the centre of `a` at (ax2, ay2) / 2, the vector between the centres
// (dx2, dy2) / 2 and the diameters da, db, let D2 = dx2^2 + dy2^2 (the
// distance squared, times 4), K = D2 + da^2 - db^2, radicand = 4 da^2 D2 - K^2
// and denominator = 4 D2. The two corners of the common part are then
//   from = (ax2 / 2 + (K dx2 - dy2 sqrt(radicand)) / denominator,
//           ay2 / 2 + (K dy2 + dx2 sqrt(radicand)) / denominator)
//   to   = (ax2 / 2 + (K dx2 + dy2 sqrt(radicand)) / denominator,
//           ay2 / 2 + (K dy2 - dx2 sqrt(radicand)) / denominator):
// the crossings of the circles, K / (4 sqrt(D2)) from a's centre along the
// line of centres and sqrt(radicand) / (4 sqrt(D2)) to either side of it.
// Since the circles cross, |dx2|, |dy2| < da + db < 2^23, D2 < 2^46,
// |K| < 2 da (da + db) < 2^45 and 0 < radicand <= 4 da^2 D2 < 2^90.
struct Crossing {
  std::int64_t ax2 = 0, ay2 = 0;
  std::int64_t dx2 = 0, dy2 = 0;
  std::int64_t dist2 = 0;  // D2
  std::int64_t k = 0;
  Int128 radicand = 0;
  std::int64_t denominator = 1;
};

// One coordinate of a corner exactly: twiceBase / 2 + (linear + root *
// sqrt(radicand)) / denominator, with |linear| < 2^68 and |root| < 2^23.
struct Surd {
  std::int64_t twiceBase;
  Int128 linear;
  std::int64_t root;
  Int128 radicand;
  std::int64_t denominator;
};

enum class Shared { None, Lens, Inside };

// How two discs meet; for a lens, where their circles cross.
Shared Meet(const TRect& a, const TRect& b, Crossing& crossing) {
  for (const TRect* r : {&a, &b}) {
    for (const std::int64_t v : {r->Left, r->Top, r->Right, r->Bottom}) {
      if (v < -kMaxCoordinate || v > kMaxCoordinate) {
        Malformed("a disc's coordinate " + std::to_string(v) + " is beyond +-" + std::to_string(kMaxCoordinate));
      }
    }
  }
  const std::int64_t dx2 = std::int64_t{b.Left} + b.Right - a.Left - a.Right;
  const std::int64_t dy2 = std::int64_t{b.Top} + b.Bottom - a.Top - a.Bottom;
  const std::int64_t da = a.Width();
  const std::int64_t db = b.Width();
  const std::int64_t dist2 = dx2 * dx2 + dy2 * dy2;
  if (da <= 0 || db <= 0 || dist2 >= (da + db) * (da + db)) return Shared::None;
  if (dist2 <= (da - db) * (da - db)) return Shared::Inside;
  crossing.ax2 = std::int64_t{a.Left} + a.Right;
  crossing.ay2 = std::int64_t{a.Top} + a.Bottom;
  crossing.dx2 = dx2;
  crossing.dy2 = dy2;
  crossing.dist2 = dist2;
  crossing.k = dist2 + da * da - db * db;
  crossing.radicand = Int128{4} * (da * da) * dist2 - Int128{crossing.k} * crossing.k;
  crossing.denominator = 4 * dist2;
  return Shared::Lens;
}

// The four corner coordinates: from x, from y, to x, to y.
std::array<Surd, 4> Corners(const Crossing& c) {
  auto surd = [&](std::int64_t base, std::int64_t along, std::int64_t across) {
    return Surd{base, Int128{c.k} * along, across, c.radicand, c.denominator};
  };
  return {surd(c.ax2, c.dx2, -c.dy2), surd(c.ay2, c.dy2, c.dx2), surd(c.ax2, c.dx2, c.dy2),
          surd(c.ay2, c.dy2, -c.dx2)};
}

// `root` is sqrt(s.radicand) in long double, the same for the four corners.
long double Approximate(const Surd& s, long double root) {
  return s.twiceBase / 2.0L + (static_cast<long double>(s.linear) + s.root * root) /
                                  static_cast<long double>(s.denominator);
}

// x * y in full, as high and low 128 bits.
std::pair<UInt128, UInt128> WideProduct(UInt128 x, UInt128 y) {
  const UInt128 mask = ~std::uint64_t{0};
  const UInt128 x0 = x & mask, x1 = x >> 64, y0 = y & mask, y1 = y >> 64;
  const UInt128 low = x0 * y0;
  const UInt128 mid1 = x1 * y0;
  const UInt128 mid2 = x0 * y1;
  const UInt128 midSum = (low >> 64) + (mid1 & mask) + (mid2 & mask);
  const UInt128 lo = (low & mask) | (midSum << 64);
  const UInt128 hi = x1 * y1 + (mid1 >> 64) + (mid2 >> 64) + (midSum >> 64);
  return {hi, lo};
}

UInt128 Magnitude(Int128 v) { return v < 0 ? UInt128{0} - static_cast<UInt128>(v) : static_cast<UInt128>(v); }

int SignOf(Int128 v) { return (v > 0) - (v < 0); }

// The sign of a + b sqrt(r), r >= 0, exactly; |b| < 2^64.
int SignOfSurd(Int128 a, Int128 b, Int128 r) {
  const int sa = SignOf(a);
  const int sb = r == 0 ? 0 : SignOf(b);
  if (sb == 0 || sa == sb) return sa != 0 ? sa : sb;
  if (sa == 0) return sb;
  // Opposite signs: the larger of a^2 and b^2 r wins.
  const UInt128 magB = Magnitude(b);
  const auto a2 = WideProduct(Magnitude(a), Magnitude(a));
  const auto b2r = WideProduct(magB * magB, static_cast<UInt128>(r));
  return a2 > b2r ? sa : a2 < b2r ? sb : 0;
}

Int128 FloorDiv(Int128 a, Int128 n) {  // n > 0
  const Int128 q = a / n;
  return a % n != 0 && a < 0 ? q - 1 : q;
}

// 100 s rounded to the nearest whole number, an exact half to the even one.
// With t = 100 (linear + root sqrt(radicand)) / denominator that is
// 50 twiceBase + t rounded. m = floor(t) is found by exact comparisons from
// an estimate that takes sqrt(radicand) as its whole part: that is off by at
// most 100 |root| / denominator <= 25 / |root|, as denominator = 4 D2 >=
// 4 root^2. Then t - m is compared with a half. The values compared stay
// below 2^79, their squares below 2^158.
std::int64_t Hundredths(const Surd& s) {
  const Int128 n = s.denominator;
  const Int128 linear100 = 100 * s.linear;
  const Int128 root100 = Int128{100} * s.root;
  // m <= t exactly when 100 linear - m n + 100 root sqrt(radicand) >= 0.
  auto atMost = [&](Int128 m) { return SignOfSurd(linear100 - m * n, root100, s.radicand) >= 0; };
  Int128 m = FloorDiv(linear100 + root100 * ISqrt(s.radicand), n);
  while (!atMost(m)) --m;
  while (atMost(m + 1)) ++m;
  const auto low = static_cast<std::int64_t>(50 * Int128{s.twiceBase} + m);
  // The sign of t - m - 1/2, times 2 n.
  const int half = SignOfSurd(2 * linear100 - (2 * m + 1) * n, 2 * root100, s.radicand);
  if (half < 0) return low;
  if (half > 0) return low + 1;
  return low % 2 == 0 ? low : low + 1;
}

// Hundredths(s), in all but rare cases without its search. With scaledRoot =
// floor(2^16 sqrt(radicand)), 2^16 times 100 (linear + root sqrt(radicand))
// lies from low = 100 linear 2^16 + 100 root scaledRoot toward high = low +
// 100 root; divided by n = denominator 2^16, that is an interval of at most
// 25 / (|root| 2^16) hundredths (denominator >= 4 root^2) that holds t, and
// it rarely holds a half. When both of its ends lie strictly between k - 1/2
// and k + 1/2, for the k a floating-point estimate suggests, t rounds to k;
// otherwise false, and the exact search decides. The products stay below
// 2^93: 100 |linear| 2^16 < 2^91, 100 |root| scaledRoot < 2^91, n < 2^64
// and |k| < 2^28 (a corner lies on a's circle, within 2^20 of its centre).
bool QuickHundredths(const Surd& s, std::int64_t scaledRoot, std::int64_t& hundredths) {
  constexpr int kPlaces = 16;
  const Int128 n = Int128{s.denominator} << kPlaces;
  const Int128 low = 100 * s.linear * (Int128{1} << kPlaces) + Int128{100} * s.root * scaledRoot;
  const Int128 high = low + Int128{100} * s.root;
  const Int128 least = std::min(low, high);
  const Int128 most = std::max(low, high);
  const double root = std::ldexp(static_cast<double>(scaledRoot), -kPlaces);
  const double estimate =
      (static_cast<double>(s.linear) + static_cast<double>(s.root) * root) * 100.0 / static_cast<double>(s.denominator);
  if (!(std::fabs(estimate) < 0x1p40)) return false;
  const auto k = static_cast<std::int64_t>(std::floor(estimate + 0.5));
  if (!((2 * Int128{k} - 1) * n < 2 * least && 2 * most < (2 * Int128{k} + 1) * n)) return false;
  hundredths = 50 * s.twiceBase + k;
  return true;
}

// The common part of two discs, if they share interior points: the arc of
// `a` that lies inside `b`, then the arc of `b` that lies inside `a`. A disc
// inside the other is its own common part.
void AddCommonPart(std::vector<RoundShape>& shapes, const TRect& a, const TRect& b) {
  Crossing c;
  switch (Meet(a, b, c)) {
    case Shared::None:
      return;
    case Shared::Inside:
      shapes.push_back(DiscShape(a.Width() <= b.Width() ? a : b));
      return;
    case Shared::Lens:
      break;
  }
  RoundShape s;
  s.kind = RoundShape::Kind::Lens;
  s.box = a;
  s.other = b;
  const std::array<Surd, 4> corners = Corners(c);
  const long double root = std::sqrt(static_cast<long double>(c.radicand));
  s.from = {Approximate(corners[0], root), Approximate(corners[1], root)};
  s.to = {Approximate(corners[2], root), Approximate(corners[3], root)};
  // An arc spans more than half its circle when its centre lies beyond the
  // chord: a's centre lies K / (4 sqrt(D2)) before it, b's centre
  // (2 D2 - K) / (4 sqrt(D2)) after it.
  s.large = c.k < 0;
  s.otherLarge = 2 * c.dist2 - c.k < 0;
  shapes.push_back(s);
}

void CheckCoordinates(const TRect& r) {
  for (const std::int64_t v : {r.Left, r.Top, r.Right, r.Bottom}) {
    if (v < -kMaxCoordinate || v > kMaxCoordinate) {
      Malformed("a disc's coordinate " + std::to_string(v) + " is beyond +-" + std::to_string(kMaxCoordinate));
    }
  }
}

std::int64_t FloorDiv64(std::int64_t a, std::int64_t n) {  // n > 0
  const std::int64_t q = a / n;
  return a % n != 0 && a < 0 ? q - 1 : q;
}

// Calls each(f, m) for the fixed discs f and the moving discs m that may
// share a point, fixed disc by fixed disc, and for each the moving discs in
// the order of their left edges (the order of the double holes). Only discs
// whose boxes overlap can share a point (discs are inscribed in square
// boxes), so the moving discs are filed in bands of rows by their top edge
// and each fixed disc looks only into the bands its box reaches: a sweep by
// left edges alone would visit a whole column of the picture for every disc.
template <typename Each>
void ForEachNearPair(const std::vector<TRect>& fixed, std::vector<TRect> moving, Each each) {
  std::sort(moving.begin(), moving.end(), [](const TRect& a, const TRect& b) { return a.Left < b.Left; });
  // Empty discs share nothing; the others' tops span [top, lastTop].
  std::int64_t widest = 0;
  std::int64_t top = kMaxCoordinate;
  std::int64_t lastTop = -kMaxCoordinate;
  for (const TRect& m : moving) {
    if (m.Width() <= 0) continue;
    widest = std::max<std::int64_t>(widest, m.Width());
    top = std::min<std::int64_t>(top, m.Top);
    lastTop = std::max<std::int64_t>(lastTop, m.Top);
  }
  if (widest == 0) return;
  // Bands at least as tall as the widest disc, so that a disc reaches into
  // two or three of them; never more than some thousands of bands.
  const std::int64_t bandRows = std::max(widest, (lastTop - top) / 4096 + 1);
  const auto bands = static_cast<std::size_t>((lastTop - top) / bandRows + 1);
  auto bandOf = [&](const TRect& m) { return static_cast<std::size_t>((m.Top - top) / bandRows); };
  // The discs of band b are filed[start[b]] to filed[start[b + 1] - 1], in
  // the order of their left edges as `moving` has them.
  std::vector<std::uint32_t> start(bands + 1, 0);
  for (const TRect& m : moving) {
    if (m.Width() > 0) ++start[bandOf(m) + 1];
  }
  for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
  std::vector<std::uint32_t> filed(start[bands]);
  {
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < moving.size(); ++i) {
      if (moving[i].Width() > 0) filed[next[bandOf(moving[i])]++] = static_cast<std::uint32_t>(i);
    }
  }
  std::vector<std::uint32_t> near;
  for (const TRect& f : fixed) {
    if (f.Width() <= 0) continue;
    // A moving disc reaches into f's rows when its top lies in
    // (f.Top - widest, f.Bottom), into its columns when its left edge lies
    // in [f.Left - widest, f.Right).
    const std::int64_t firstBand = std::max<std::int64_t>(0, FloorDiv64(f.Top - widest + 1 - top, bandRows));
    const std::int64_t lastBand = std::min(static_cast<std::int64_t>(bands) - 1,
                                           FloorDiv64(std::int64_t{f.Bottom} - 1 - top, bandRows));
    near.clear();
    for (std::int64_t b = firstBand; b <= lastBand; ++b) {
      const auto end = filed.begin() + start[b + 1];
      auto i = std::lower_bound(filed.begin() + start[b], end, std::int64_t{f.Left} - widest,
                                [&](std::uint32_t k, std::int64_t left) { return moving[k].Left < left; });
      for (; i != end && moving[*i].Left < f.Right; ++i) {
        const TRect& m = moving[*i];
        if (m.Top < f.Bottom && m.Bottom > f.Top) near.push_back(*i);
      }
    }
    if (firstBand < lastBand) std::sort(near.begin(), near.end());
    for (const std::uint32_t k : near) each(f, moving[k]);
  }
}

// Where a fixed disc and a moving disc overlap.
std::vector<RoundShape> CommonParts(const std::vector<TRect>& fixed, std::vector<TRect> moving) {
  std::vector<RoundShape> shapes;
  shapes.reserve(2 * fixed.size());
  ForEachNearPair(fixed, std::move(moving), [&](const TRect& f, const TRect& m) { AddCommonPart(shapes, f, m); });
  return shapes;
}

// The corners of the lens where the circles of `c` cross, in hundredths.
LensCorners CornersInHundredths(const Crossing& c) {
  const std::array<Surd, 4> corners = Corners(c);
  // radicand < 2^90, so 2^32 radicand is within ISqrt's range.
  const std::int64_t scaledRoot = ISqrt(c.radicand << 32);
  std::array<std::int64_t, 4> h;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!QuickHundredths(corners[i], scaledRoot, h[i])) h[i] = Hundredths(corners[i]);
  }
  return {h[0], h[1], h[2], h[3]};
}

// The lattice drawing's picture read and checked, and its plain picture but
// for the shapes: the layers' colours, each layer empty.
struct Flattening {
  TwinLattice lattice;
  PlainPicture frame;
};

Flattening Flatten(const TMetafile& picture) {
  Flattening f{ReadTwinLattice(picture), {}};
  const TwinLattice& t = f.lattice;
  // The moving holes are painted as their union, which is what the raster
  // operation leaves only where a hole drawn twice looks as drawn once:
  // merge does, exclusive-or does not, unless no two of them overlap.
  const bool idempotent = CombineColors(t.method, CombineColors(t.method, t.c3, t.c2), t.c2) ==
                          CombineColors(t.method, t.c3, t.c2);
  if (!idempotent && AnyOverlap(t.moving)) {
    Malformed("overlapping discs in the exclusive-or sheet, whose colours need the raster operation");
  }
  for (const TRect& r : t.fixed) CheckCoordinates(r);
  for (const TRect& r : t.moving) CheckCoordinates(r);
  auto combine = [&](TColor below, TColor src) { return CombineColors(t.method, below, src); };
  // Where the method whitens double holes (merge), the redraw turns every
  // pixel of that colour white in the bitmap, while the recorded picture
  // keeps it; the same replacement is made here, with the picture's own
  // colours.
  const DrawingMethod& method = *FindDrawingMethodByPenMode(t.method);
  auto shown = [&](TColor c) {
    return method.whitensDoubleHoles && c == CombineColors(t.method, t.c1, t.c2) ? clWhite : c;
  };

  PlainPicture& p = f.frame;
  p.width = picture.Width();
  p.height = picture.Height();
  p.clip = t.clip;
  p.sheet = t.background;
  p.sheetColor = shown(t.c3);
  // The double holes are geometry rather than a clip of the moving holes to
  // the fixed ones: renderers smooth the edges of clips even where they keep
  // shapes crisp. And no layer needs the even-odd rule over crossing edges,
  // which renderers fill less exactly.
  p.layers.reserve(3);
  p.layers.push_back({shown(t.c1), {}});
  p.layers.push_back({shown(combine(t.c3, t.c2)), {}});
  p.layers.push_back({shown(combine(t.c1, t.c2)), {}});
  return f;
}

}  // namespace

LensCorners LensCornersInHundredths(const RoundShape& lens) {
  Crossing c;
  if (lens.kind != RoundShape::Kind::Lens || Meet(lens.box, lens.other, c) != Shared::Lens) {
    throw Error<std::invalid_argument>(
        ErrorKind::kPlainLayers, "lens corners asked of a shape that is not the common part of two crossing discs");
  }
  return CornersInHundredths(c);
}

PlainPicture FlattenPicture(const TMetafile& picture) {
  Flattening f = Flatten(picture);
  PlainPicture& p = f.frame;
  p.layers[0].shapes = Discs(f.lattice.fixed);
  p.layers[1].shapes = Discs(f.lattice.moving);
  p.layers[2].shapes = CommonParts(f.lattice.fixed, f.lattice.moving);
  return std::move(p);
}

void FlattenPictureShapes(const TMetafile& picture, PlainShapeSink& sink) {
  const Flattening f = Flatten(picture);
  const TwinLattice& t = f.lattice;
  sink.Frame(f.frame, t.fixed.size() + t.moving.size());
  for (std::size_t layer = 0; layer < 2; ++layer) {
    for (const TRect& box : layer == 0 ? t.fixed : t.moving) {
      if (box.Width() > 0) sink.Disc(layer, box);
    }
  }
  RoundShape lens;
  lens.kind = RoundShape::Kind::Lens;
  ForEachNearPair(t.fixed, t.moving, [&](const TRect& a, const TRect& b) {
    Crossing c;
    switch (Meet(a, b, c)) {
      case Shared::None:
        return;
      case Shared::Inside:
        sink.Disc(2, a.Width() <= b.Width() ? a : b);
        return;
      case Shared::Lens:
        break;
    }
    lens.box = a;
    lens.other = b;
    lens.large = c.k < 0;
    lens.otherLarge = 2 * c.dist2 - c.k < 0;
    sink.Lens(2, lens, CornersInHundredths(c));
  });
}

}  // namespace velmora
