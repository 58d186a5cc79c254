#include "peers.h"

#include "arith/extended.h"
#include "base/color.h"
#include "model/lattice_walk.h"
#include "raster/simd/dispatch.h"
#include "render/redraw.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace velmora::peers {
namespace {

constexpr int kNum = 4000;  // the side of the logical square, as the window draws it
constexpr Pixel kWhitePixel = ToPixel(clWhite);

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The setting's values as the redraw derives them; call under an
// ExtendedPrecisionScope.
struct Derivation {
  DerivedParameters d;
  const DrawingMethod* colors;
  int rr2 = 0;  // the moving sheet's radius
  LatticeField<Extended> field;
};

Derivation Derive(const Setting& setting) {
  Derivation p{DeriveParameters(setting), setting.method, 0, {}};
  p.rr2 = Round(Extended(p.d.rr) * p.d.red);
  p.field = MakeLatticeField<Extended>(*setting.kind, p.d.dd, kNum);
  return p;
}

// The disc centres of each sheet, walked as the redraw walks them.
template <class Visit>
void ForEachFixed(const Derivation& p, Visit visit) {
  if constexpr (kExtendedIsX87) {
    ForEachFixedCentre(p.field, visit);
  } else {
    ForEachFixedCentreFast(p.field, visit);
  }
}

template <class Visit>
void ForEachMoving(const Derivation& p, Visit visit) {
  if constexpr (kExtendedIsX87) {
    ForEachMovingCentre(p.field, TurnOf(p.d.theta), p.d.red, visit);
  } else {
    ForEachMovingCentreFast(p.field, TurnOf(p.d.theta), p.d.red, visit);
  }
}

// White outside the view square, over whatever discs reached there: cheaper
// than a clip on the painter, which every disc would pay for.
void WhitenMargins(QImage& image, const QRect& view) {
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    if (y < view.top() || y > view.bottom()) {
      std::fill(line, line + image.width(), kWhitePixel);
    } else {
      std::fill(line, line + view.left(), kWhitePixel);
      std::fill(line + view.right() + 1, line + image.width(), kWhitePixel);
    }
  }
}

void WhitenDoubleHoles(QImage& image, const QRect& view, QRgb doubleHole) {
  for (int y = view.top(); y <= view.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y)) + view.left();
    for (int x = 0; x < view.width(); ++x) line[x] = line[x] == doubleHole ? kWhitePixel : line[x];
  }
}

// Everything but the discs themselves is the same for both QPainter peers:
// the margins, the sheet, the brushes and raster modes, and the lattice walk
// that hands every centre to disc(painter, X, Y, radius) as it is found, so
// nothing is stored between the walk and the drawing. `prepare` sets up the
// painter's transform, if any, after the sheet is filled.
template <class Prepare, class Disc>
void PaintDiscs(const Setting& setting, QImage& image, Prepare prepare, Disc disc) {
  const ExtendedPrecisionScope extended;
  const Derivation p = Derive(setting);
  const QRect view = ToQRect(ViewSquare(image.width(), image.height()));
  if (view.isEmpty()) {
    image.fill(kWhitePixel);
    return;
  }
  const DrawingMethod& method = *setting.method;
  const bool merge = method.penMode == pmMerge;

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.fillRect(view, QColor::fromRgb(ToPixel(p.colors->c3)));
  prepare(painter, view);

  painter.setBrush(QColor::fromRgb(ToPixel(p.colors->c1)));
  const int rr = p.d.rr;
  ForEachFixed(p, [&](int X, int Y) { disc(painter, X, Y, rr); });

  painter.setCompositionMode(merge ? QPainter::RasterOp_SourceOrDestination
                                   : QPainter::RasterOp_SourceXorDestination);
  painter.setBrush(QColor::fromRgb(ToPixel(p.colors->c2)));
  const int rr2 = p.rr2;
  ForEachMoving(p, [&](int X, int Y) { disc(painter, X, Y, rr2); });
  painter.end();

  if (view != image.rect()) WhitenMargins(image, view);
  if (method.whitensDoubleHoles) WhitenDoubleHoles(image, view, ToPixel(method.DoubleHoleRecorded()));
}

// One sheet's holes as the per-pixel loop sees them: the lattice of the
// field in floats, with the number of columns and of rows in the even and
// odd columns that lie below the field's limit, and the hole's radius
// squared, all in the sheet's own logical units.
struct HoleLattice {
  float colStart = 0, colPitch = 1, colInverse = 1;
  float firstY[2] = {0, 0};  // the top row of the even and of the odd columns
  float dd = 1, ddInverse = 1;
  float radius2 = 0;
  int cols = 0;
  int rows[2] = {0, 0};
};

HoleLattice MakeHoleLattice(const LatticeField<Extended>& field, double radius) {
  HoleLattice h;
  // The extent is counted in the walk's own arithmetic, so the last column
  // and row are the walk's.
  const Extended limit(field.limit);
  for (Extended x(field.colStart); x < limit; x = x + field.colPitch) ++h.cols;
  for (int parity = 0; parity < 2; ++parity) {
    for (Extended y = field.FirstY(parity); y < limit; y = y + Extended(field.dd)) ++h.rows[parity];
    h.firstY[parity] = static_cast<float>(static_cast<double>(field.FirstY(parity)));
  }
  h.colStart = static_cast<float>(field.colStart);
  h.colPitch = static_cast<float>(static_cast<double>(field.colPitch));
  h.colInverse = static_cast<float>(1 / static_cast<double>(field.colPitch));
  h.dd = static_cast<float>(field.dd);
  h.ddInverse = static_cast<float>(1.0 / field.dd);
  h.radius2 = static_cast<float>(radius * radius);
  return h;
}

// Nearest integer of a value above -kBias, by truncation: unlike rounding,
// truncation has a vector instruction on every x86-64. Lattice indices of the
// view stay within a few hundred of the field.
constexpr int kBias = 1 << 12;
[[gnu::always_inline]] inline int Nearest(float v) {
  return static_cast<int>(v + (0.5f + static_cast<float>(kBias))) - kBias;
}

// Whether (x, y) lies in a hole of the lattice. Every hole is narrower than
// half the column pitch, so only the nearest column can hold it, and in
// that column only the nearest row.
[[gnu::always_inline]] inline bool InHole(const HoleLattice& h, float x, float y) {
  const int j = Nearest((x - h.colStart) * h.colInverse);
  const float cx = h.colStart + static_cast<float>(j) * h.colPitch;
  // Both columns' values read, one picked: a select, where a conditional
  // read would keep the loop from being vectorised.
  const float evenFirst = h.firstY[0], oddFirst = h.firstY[1];
  const int evenRows = h.rows[0], oddRows = h.rows[1];
  const bool odd = (j & 1) != 0;
  const float first = odd ? oddFirst : evenFirst;
  const int rows = odd ? oddRows : evenRows;
  const int k = Nearest((y - first) * h.ddInverse);
  const float cy = first + static_cast<float>(k) * h.dd;
  const float ex = x - cx;
  const float ey = y - cy;
  return (j >= 0) & (j < h.cols) & (k >= 0) & (k < rows) & (ex * ex + ey * ey < h.radius2);
}

// The per-pixel loop's view of the picture.
struct Frame {
  HoleLattice fixed, moving;
  float half = 0;
  float x0 = 0, y0 = 0;  // logical coordinates of the view's first pixel centre
  float step = 1;        // logical units per pixel
  // The moving sheet's lattice point of (x, y): the point turned back by
  // theta and grown by 1 / red about the centre, (half + ck * u + sk * v,
  // half - sk * u + ck * v) with u = x - half, v = y - half.
  float ck = 1, sk = 0;
  Pixel c1 = 0, c2 = 0, c3 = 0;
};

// What a pass of the per-pixel loop writes: both sheets, or, for a peer
// that keeps the fixed sheet through a drag, the sheet with the fixed
// sheet's holes alone, or the moving sheet over those kept pixels.
enum class Pass { kBoth, kFixed, kMovingOverKept };

template <bool merge, Pass pass>
[[gnu::always_inline]] inline void ShadeRow(Pixel* out, const Pixel* kept, int n, const Frame& f,
                                            float y) {
  const float v = y - f.half;
  const float qx0 = f.half + f.sk * v;
  const float qy0 = f.half + f.ck * v;
  const Pixel doubleHole = f.c1 | f.c2;
  for (int i = 0; i < n; ++i) {
    const float x = f.x0 + static_cast<float>(i) * f.step;
    const float u = x - f.half;
    Pixel sheet;
    if constexpr (pass == Pass::kMovingOverKept) {
      sheet = kept[i];
    } else {
      sheet = InHole(f.fixed, x, y) ? f.c1 : f.c3;
    }
    if constexpr (pass == Pass::kFixed) {
      out[i] = sheet;
      continue;
    }
    const bool inMoving = InHole(f.moving, qx0 + f.ck * u, qy0 - f.sk * u);
    Pixel p;
    if constexpr (merge) {
      p = inMoving ? (sheet | f.c2) : sheet;
      p = p == doubleHole ? kWhitePixel : p;
    } else {
      p = inMoving ? ((sheet ^ f.c2) | kOpaque) : sheet;
    }
    out[i] = p;
  }
}

// `kept`, for the pass over kept pixels, holds the fixed pass's rows with
// the same stride.
template <bool merge, Pass pass>
[[gnu::always_inline]] inline void ShadeImage(Pixel* bits, const Pixel* kept, std::int64_t stride, int W,
                                              int H, const TRect& view, const Frame& frame) {
  // A copy of its own, which the pixel stores cannot change.
  const Frame f = frame;
  for (int y = 0; y < H; ++y) {
    Pixel* line = bits + y * stride;
    if (y < view.Top || y >= view.Bottom) {
      std::fill(line, line + W, kWhitePixel);
      continue;
    }
    std::fill(line, line + view.Left, kWhitePixel);
    ShadeRow<merge, pass>(line + view.Left, kept + y * stride + view.Left, view.Width(), f,
                          f.y0 + static_cast<float>(y - view.Top) * f.step);
    std::fill(line + view.Right, line + W, kWhitePixel);
  }
}

// The shading loops at the level the redraw paints with (the core's
// dispatch, VELMORA_CPU included), AVX-512 where the processor has it, which
// makes the strongest peer twice as fast.
template <bool merge, Pass pass>
void ShadeBaseline(Pixel* bits, const Pixel* kept, std::int64_t stride, int W, int H, const TRect& view,
                   const Frame& f) {
  ShadeImage<merge, pass>(bits, kept, stride, W, H, view, f);
}
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
template <bool merge, Pass pass>
[[gnu::target("arch=x86-64-v3")]] void ShadeAvx2(Pixel* bits, const Pixel* kept, std::int64_t stride, int W,
                                                  int H, const TRect& view, const Frame& f) {
  ShadeImage<merge, pass>(bits, kept, stride, W, H, view, f);
}
template <bool merge, Pass pass>
[[gnu::target("arch=x86-64-v4")]] void ShadeAvx512(Pixel* bits, const Pixel* kept, std::int64_t stride,
                                                    int W, int H, const TRect& view, const Frame& f) {
  ShadeImage<merge, pass>(bits, kept, stride, W, H, view, f);
}
#endif

template <bool merge, Pass pass>
void ShadeAt(Pixel* bits, const Pixel* kept, std::int64_t stride, int W, int H, const TRect& view,
             const Frame& f) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  switch (Paths().level) {
    case CpuLevel::kAvx512: return ShadeAvx512<merge, pass>(bits, kept, stride, W, H, view, f);
    case CpuLevel::kAvx2: return ShadeAvx2<merge, pass>(bits, kept, stride, W, H, view, f);
    case CpuLevel::kBaseline:
    case CpuLevel::kSimd128:  // not on x86-64
      break;
  }
#endif
  ShadeBaseline<merge, pass>(bits, kept, stride, W, H, view, f);
}

template <Pass pass>
void Shade(bool merge, QImage& image, const QImage* kept, const Frame& f) {
  auto* bits = reinterpret_cast<Pixel*>(image.bits());
  const Pixel* keptBits = kept ? reinterpret_cast<const Pixel*>(kept->constBits()) : nullptr;
  const std::int64_t stride = image.bytesPerLine() / static_cast<std::int64_t>(sizeof(Pixel));
  const int W = image.width();
  const int H = image.height();
  const TRect view = ViewSquare(W, H);
  if (merge) {
    ShadeAt<true, pass>(bits, keptBits, stride, W, H, view, f);
  } else {
    ShadeAt<false, pass>(bits, keptBits, stride, W, H, view, f);
  }
}

// The per-pixel loop's frame of the setting for a W-pixel-wide view square;
// `merge` tells the method.
Frame MakeFrame(const Setting& setting, int viewWidth, bool& merge) {
  Frame f;
  const ExtendedPrecisionScope extended;
  const Derivation p = Derive(setting);
  merge = p.colors->penMode == pmMerge;
  const double red = static_cast<double>(p.d.red);
  f.fixed = MakeHoleLattice(p.field, p.d.rr);
  // The moving sheet's holes, seen in its own lattice, are rr2 / red wide.
  f.moving = MakeHoleLattice(p.field, p.rr2 / red);
  f.half = static_cast<float>(p.field.half);
  const double step = viewWidth > 0 ? double(kNum) / viewWidth : 1;
  f.step = static_cast<float>(step);
  f.x0 = static_cast<float>(0.5 * step);
  f.y0 = f.x0;
  const double theta = static_cast<double>(p.d.theta);
  f.ck = static_cast<float>(std::cos(theta) / red);
  f.sk = static_cast<float>(std::sin(theta) / red);
  f.c1 = ToPixel(p.colors->c1);
  f.c2 = ToPixel(p.colors->c2);
  f.c3 = ToPixel(p.colors->c3);
  return f;
}

}  // namespace

void DrawTransformed(const Setting& setting, QImage& image) {
  PaintDiscs(
      setting, image,
      [](QPainter& painter, const QRect& view) {
        painter.translate(view.left(), view.top());
        painter.scale(view.width() / double(kNum), view.height() / double(kNum));
      },
      [](QPainter& painter, int X, int Y, int r) {
        painter.drawEllipse(QRectF(X - r, Y - r, 2 * r, 2 * r));
      });
}

void DrawIntegerRects(const Setting& setting, QImage& image) {
  double left = 0, top = 0, scale = 1;
  QRect view;
  PaintDiscs(
      setting, image,
      [&](QPainter&, const QRect& square) {
        view = square;
        left = square.left();
        top = square.top();
        scale = square.width() / double(kNum);
      },
      [&](QPainter& painter, int X, int Y, int r) {
        // Each edge of the box to the nearest pixel boundary, so the disc
        // covers the pixels whose centres it covers, give or take its rim.
        const int x0 = qRound(left + (X - r) * scale);
        const int x1 = qRound(left + (X + r) * scale);
        const int y0 = qRound(top + (Y - r) * scale);
        const int y1 = qRound(top + (Y + r) * scale);
        const QRect box(x0, y0, x1 - x0, y1 - y0);
        if (!box.isEmpty() && box.intersects(view)) painter.drawEllipse(box);
      });
}

void DrawPerPixel(const Setting& setting, QImage& image) {
  bool merge = false;
  const Frame f = MakeFrame(setting, ViewSquare(image.width(), image.height()).Width(), merge);
  Shade<Pass::kBoth>(merge, image, nullptr, f);
}

void PerPixelKeeper::Draw(const Setting& setting, QImage& image) {
  bool merge = false;
  const Frame f = MakeFrame(setting, ViewSquare(image.width(), image.height()).Width(), merge);
  const bool same = kept_.size() == image.size() && kept_.bytesPerLine() == image.bytesPerLine() &&
                    of_.positions.density == setting.positions.density && of_.kind == setting.kind &&
                    of_.method == setting.method;
  if (!same) {
    if (kept_.size() != image.size()) kept_ = QImage(image.size(), QImage::Format_RGB32);
    Shade<Pass::kFixed>(merge, kept_, nullptr, f);
    of_ = setting;
  }
  Shade<Pass::kMovingOverKept>(merge, image, &kept_, f);
}

}  // namespace velmora::peers
