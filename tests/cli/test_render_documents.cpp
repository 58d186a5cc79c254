// --emf-layers, the EMF for documents, opened as the programs people put it
// into documents open it. A player written here, which knows no raster
// operation, must draw the PNG of the same run, with differences only on the
// edges of the holes. Where LibreOffice or Inkscape is installed, each of
// them converts the file to PNG too, and its picture, anti-aliased, must
// differ from ours only near edges.
#include "render_process.h"
#include "support/emf_player.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

struct DocumentCase {
  const char* name;
  QStringList args;  // the picture; the size is added
  int W, H;
};

void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

const DocumentCase kCases[] = {
    {"XorLargeHoles", {"--method", "xor", "--density", "10", "--rotation", "20", "--ratio", "10"}, 300, 300},
    {"MergeStartWide", {}, 400, 300},
    {"XorSquareTall", {"--method", "xor", "--pattern", "square", "--rotation", "90", "--ratio", "5"}, 240, 320},
};

TBitmap FromImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  TBitmap b;
  b.SetSize(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      b.ScanLine(y)[x] = ToPixel(TColor(qRed(c)) | TColor(qGreen(c)) << 8 | TColor(qBlue(c)) << 16);
    }
  }
  return b;
}

// Pixels of `drawn` (anti-aliased, its top left corner at `at` of it) far
// from `reference` in a colour channel, more than a blend of two colours
// halfway would be, where the reference is one colour all round within two
// pixels: neither an edge nor its blur.
long FarFromEdges(const QImage& reference, const QImage& drawn, QPoint at) {
  long far = 0;
  const int w = reference.width(), h = reference.height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb a = reference.pixel(x, y), b = drawn.pixel(x + at.x(), y + at.y());
      const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
      if (diff <= 160) continue;
      bool uniform = true;
      for (int yy = std::max(y - 2, 0); yy <= std::min(y + 2, h - 1) && uniform; ++yy)
        for (int xx = std::max(x - 2, 0); xx <= std::min(x + 2, w - 1) && uniform; ++xx)
          uniform = reference.pixel(xx, yy) == a;
      far += uniform;
    }
  }
  return far;
}

class Documents : public ::testing::TestWithParam<DocumentCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const DocumentCase& c = GetParam();
    QStringList args = c.args;
    args << "--size" << QStringLiteral("%1x%2").arg(c.W).arg(c.H) << "--png" << "view.png" << "--emf-layers"
         << "view.emf";
    const RenderResult& r = RunRender(args, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    png_ = QImage(dir_.filePath("view.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png_.size(), QSize(c.W, c.H));
  }
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  QImage png_;
};

TEST_P(Documents, PlayedWithoutRasterOperationsGivesThePng) {
  const QByteArray bytes = ReadAll(Path("view.emf"));
  const std::vector<std::uint8_t> emf(bytes.begin(), bytes.end());
  const TBitmap played = test::PlayLayersEmf(emf);
  const test::EdgeDifferences d = test::CompareOnEdges(FromImage(png_), played);
  EXPECT_EQ(d.elsewhere, 0) << "first at (" << d.firstX << ", " << d.firstY << ")";
  EXPECT_LT(d.onEdges, long{png_.width()} * png_.height() / 50);
}

// Placed in a document, the PNG and the EMF of one view take one size: the
// view's, at 96 pixels per inch. Both round: the EMF's frame to hundredths
// of a millimetre, the PNG's density to whole pixels a metre; a density 4 %
// off would put them 3 mm apart.
TEST_P(Documents, PngAndEmfStateTheViewsDensity) {
  const DocumentCase& c = GetParam();
  const QSize perMetre = PngPixelsPerMetre(ReadAll(Path("view.png")));
  EXPECT_EQ(perMetre, QSize(3780, 3780)) << "96 dpi is 3779.5 pixels a metre";

  const QByteArray emf = ReadAll(Path("view.emf"));
  ASSERT_GE(emf.size(), 88);
  const auto i32 = [&](qsizetype at) {  // EMF is little-endian
    return static_cast<qint32>(static_cast<quint8>(emf[at]) | static_cast<quint8>(emf[at + 1]) << 8 |
                               static_cast<quint8>(emf[at + 2]) << 16 | static_cast<quint8>(emf[at + 3]) << 24);
  };
  // The header's frame (left, top, right, bottom) and its reference device
  // in pixels and in millimetres.
  const double frameWidthMm = (i32(32) - i32(24)) / 100.0, frameHeightMm = (i32(36) - i32(28)) / 100.0;
  EXPECT_EQ(i32(72) * 254, 96 * 10 * i32(80)) << i32(72) << " px to " << i32(80) << " mm";
  EXPECT_EQ(i32(76) * 254, 96 * 10 * i32(84)) << i32(76) << " px to " << i32(84) << " mm";
  if (perMetre.isEmpty()) return;
  EXPECT_NEAR(frameWidthMm, c.W * 1000.0 / perMetre.width(), 0.02);
  EXPECT_NEAR(frameHeightMm, c.H * 1000.0 / perMetre.height(), 0.02);
}

TEST_P(Documents, InkscapeDrawsThePng) {
  const QString inkscape = QStandardPaths::findExecutable("inkscape");
  if (inkscape.isEmpty()) GTEST_SKIP() << "Inkscape is not installed";
  ASSERT_TRUE(RunWithOwnHome(
      inkscape, {Path("view.emf"), "--export-type=png", "--export-filename=" + Path("inkscape.png")},
      dir_.path(), 120000));
  const QImage drawn = QImage(Path("inkscape.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(drawn.size(), png_.size()) << "Inkscape's page is not the view's size";
  EXPECT_EQ(FarFromEdges(png_, drawn, {0, 0}), 0);
}

TEST_P(Documents, LibreOfficeDrawsThePng) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  ASSERT_TRUE(RunWithOwnHome(soffice,
                             {"--headless", "--convert-to", "png", "--outdir", Path("office"), Path("view.emf")},
                             dir_.path(), 180000));
  const QImage page = QImage(Path("office/view.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull()) << "LibreOffice wrote no PNG";
  // It puts the picture, at its size, in the middle of a page of its own;
  // the middle is found to a pixel.
  ASSERT_GE(page.width(), png_.width());
  ASSERT_GE(page.height(), png_.height());
  const QPoint middle((page.width() - png_.width()) / 2, (page.height() - png_.height()) / 2);
  long best = -1;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint at = middle + QPoint(dx, dy);
      if (at.x() < 0 || at.y() < 0 || at.x() + png_.width() > page.width() ||
          at.y() + png_.height() > page.height())
        continue;
      const long far = FarFromEdges(png_, page, at);
      if (best < 0 || far < best) best = far;
    }
  }
  EXPECT_EQ(best, 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, Documents, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::cli
