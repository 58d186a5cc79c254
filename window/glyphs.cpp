#include "glyphs.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr QRgb kClear = 0;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kGlyphBlue = 0xff4443ff;  // 68, 67, 255
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kSheet = 0xff000079;
constexpr QRgb kSingleHole = 0xff0000f8;

struct Disc {
  double cx, cy, r;
  // The rule of the pixel drawings: inside when the pixel's centre is.
  bool Contains(double u, double v) const { return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= r * r; }
};

QString ResourceOf(Glyph glyph) {
  switch (glyph) {
    case Glyph::kSquareLattice:
      return QStringLiteral(":/glyphs/sbmode4.xpm");
    case Glyph::kHexagonalLattice:
      return QStringLiteral(":/glyphs/sbMode6.xpm");
    case Glyph::kColorMerge:
      return QStringLiteral(":/glyphs/sbColor2.xpm");
    case Glyph::kExclusiveOr:
      return QStringLiteral(":/glyphs/sbXor.xpm");
    case Glyph::kTitlePicture:
      break;
  }
  return QStringLiteral(":/images/image1.xpm");
}

std::vector<Disc> LatticeDiscs(Glyph glyph) {
  std::vector<Disc> discs;
  if (glyph == Glyph::kSquareLattice) {
    // 3 x 3, pitch 7, centred in the 22 x 22 square.
    for (double cy : {4.0, 11.0, 18.0})
      for (double cx : {4.0, 11.0, 18.0}) discs.push_back({cx, cy, 3.0});
  } else {
    // Rows of 2, 3, 2: pitch 8 across, 7 down (8 * sqrt(3) / 2 = 6.9).
    for (auto [cx, cy] : std::array<std::pair<double, double>, 7>{
             {{8, 4}, {16, 4}, {4, 11}, {12, 11}, {20, 11}, {8, 18}, {16, 18}}}) {
      discs.push_back({cx, cy, 3.2});
    }
  }
  return discs;
}

// Two overlapping discs, for both drawing-method glyphs.
constexpr Disc kLeft{7.5, 10.5, 6.3};
constexpr Disc kRight{13.5, 10.5, 6.3};

// (u, v) in a hole of a hexagonal lattice through the origin whose rows run
// along u, `pitch` apart, every other row shifted by half a pitch.
bool InHexagonalHole(double u, double v, double pitch, double hole) {
  const double rowPitch = pitch * std::sqrt(3.0) / 2;
  const long j0 = static_cast<long>(std::floor(v / rowPitch));
  for (long j : {j0, j0 + 1}) {
    const double shift = j % 2 != 0 ? pitch / 2 : 0.0;
    const long i = std::lround((u - shift) / pitch);
    for (long k : {i - 1, i, i + 1}) {
      const double du = u - (k * pitch + shift);
      const double dv = v - j * rowPitch;
      if (du * du + dv * dv <= hole * hole) return true;
    }
  }
  return false;
}

// The colour-merge moiré of two hexagonal sheets, the second turned by 10
// degrees about the centre, in a round window: each pixel takes the colour
// most of 4 x 4 samples show, a tie going to the lighter one so that small
// coincidences stay visible.
QRgb TitlePixel(double x0, double y0, double side) {
  constexpr double kCx = 16.0, kCy = 16.5, kRim = 15.3, kPitch = 5.0, kHole = 1.4;
  const double cx = x0 + side / 2, cy = y0 + side / 2;
  if ((cx - kCx) * (cx - kCx) + (cy - kCy) * (cy - kCy) > kRim * kRim) return kClear;
  const double turn = 10.0 * (M_PI / 180.0);
  const double c = std::cos(turn), s = std::sin(turn);
  int sheet = 0, single = 0, both = 0;
  constexpr int kSub = 4;
  for (int sy = 0; sy < kSub; ++sy) {
    for (int sx = 0; sx < kSub; ++sx) {
      const double u = x0 + (sx + 0.5) * side / kSub - kCx;
      const double v = y0 + (sy + 0.5) * side / kSub - kCy;
      const bool fixed = InHexagonalHole(u, v, kPitch, kHole);
      const bool moving = InHexagonalHole(c * u + s * v, -s * u + c * v, kPitch, kHole);
      (fixed && moving ? both : fixed || moving ? single : sheet) += 1;
    }
  }
  // Ties go to the lighter colour: white, then the holes' blue, then the sheet.
  if (both >= single && both >= sheet) return kWhite;
  if (single >= sheet) return kSingleHole;
  return kSheet;
}

// The colour of device pixel (X, Y) at `scale` device pixels per design
// pixel; its centre lies at design coordinates (u, v).
QRgb DesignPixel(Glyph glyph, int X, int Y, double scale, const QSize& design,
                 const std::vector<Disc>& discs) {
  const double u = (X + 0.5) / scale;
  const double v = (Y + 0.5) / scale;
  switch (glyph) {
    case Glyph::kSquareLattice:
    case Glyph::kHexagonalLattice:
      for (const Disc& d : discs)
        if (d.Contains(u, v)) return kBlue;
      return kClear;
    case Glyph::kColorMerge: {
      // The four corner pixels of the design are the transparent ones.
      const int dx = static_cast<int>(u), dy = static_cast<int>(v);
      if ((dx == 0 || dx == design.width() - 1) && (dy == 0 || dy == design.height() - 1)) return kClear;
      const bool left = kLeft.Contains(u, v), right = kRight.Contains(u, v);
      return left && right ? kWhite : left || right ? kGlyphBlue : kBlack;
    }
    case Glyph::kExclusiveOr:
      return kLeft.Contains(u, v) != kRight.Contains(u, v) ? kBlue : kClear;
    case Glyph::kTitlePicture:
      return TitlePixel(X / scale, Y / scale, 1.0 / scale);
  }
  return kClear;
}

QImage Draw(Glyph glyph, QSize device) {
  const QSize design = GlyphDesignSize(glyph);
  const double scale = static_cast<double>(device.width()) / design.width();
  QImage image(device, QImage::Format_ARGB32);
  const std::vector<Disc> discs = LatticeDiscs(glyph);
  for (int Y = 0; Y < device.height(); ++Y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(Y));
    for (int X = 0; X < device.width(); ++X) line[X] = DesignPixel(glyph, X, Y, scale, design, discs);
  }
  return image;
}

class GlyphEngine : public QIconEngine {
 public:
  explicit GlyphEngine(Glyph glyph) : glyph_(glyph) {}

  QIconEngine* clone() const override { return new GlyphEngine(glyph_); }

  // `size` is in device pixels; the glyph keeps its proportions inside it.
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const QSize design = GlyphDesignSize(glyph_);
    const qreal scale = std::min(qreal(size.width()) / design.width(), qreal(size.height()) / design.height());
    QPixmap picture = GlyphPixmap(glyph_, scale);
    picture.setDevicePixelRatio(1.0);
    return picture;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device()->devicePixelRatioF();
    QPixmap picture = pixmap(rect.size() * dpr, mode, state);
    picture.setDevicePixelRatio(dpr);
    painter->drawPixmap(rect.topLeft(), picture);
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return GlyphDesignSize(glyph_).scaled(size, Qt::KeepAspectRatio);
  }

 private:
  Glyph glyph_;
};

}  // namespace

QSize GlyphDesignSize(Glyph glyph) {
  switch (glyph) {
    case Glyph::kSquareLattice:
      return {22, 22};
    case Glyph::kHexagonalLattice:
      return {24, 22};
    case Glyph::kColorMerge:
    case Glyph::kExclusiveOr:
      return {21, 21};
    case Glyph::kTitlePicture:
      break;
  }
  return {32, 33};
}

QPixmap GlyphPixmap(Glyph glyph, qreal scale) {
  const QSize design = GlyphDesignSize(glyph);
  const QSize device(std::max(qRound(design.width() * scale), 1), std::max(qRound(design.height() * scale), 1));
  // The design size shows the pixel drawing itself.
  QPixmap picture = device == design ? QPixmap(ResourceOf(glyph)) : QPixmap();
  if (picture.isNull()) picture = QPixmap::fromImage(Draw(glyph, device));
  picture.setDevicePixelRatio(scale);
  return picture;
}

QIcon GlyphIcon(Glyph glyph) { return QIcon(new GlyphEngine(glyph)); }
