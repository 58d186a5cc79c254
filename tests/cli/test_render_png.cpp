// velmora-render's PNGs, drawn in strips and written as they come, against
// the whole bitmap of the redraw made here; the files judged by pngcheck
// and read by two decoders, Qt's and Python's PIL, which must agree on
// every pixel.
#include "render/redraw.h"
#include "render_process.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmora::cli {
namespace {

struct PngCase {
  const char* name;
  QStringList args;  // besides --size and --png
  int W, H;
};

// Sizes whose strips (about 8 MiB of pixels each) cut through the discs of
// the densest setting and leave a short last strip, odd sides, a square
// that starts below the first strip; both methods, so palettes of two and
// four colours.
const PngCase kCases[] = {
    {"DensestMergeInThreeStrips", {"--density", "80", "--rotation", "10"}, 4099, 1301},
    {"XorOddSides", {"--method", "xor", "--rotation", "33", "--ratio", "5", "--density", "71"}, 5001, 1203},
    {"SquareMergeTallerThanWide", {"--pattern", "square", "--rotation", "90", "--density", "16"}, 2100, 2301},
    {"OneRowOfPixels", {"--rotation", "7"}, 9000, 1},
};

void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class RenderedPng : public ::testing::TestWithParam<PngCase> {};

// The pixels as bytes R, G, B, row after row, as PIL gives them.
QByteArray RgbOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  for (int y = 0; y < rgb.height(); ++y) {
    bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), 3 * qsizetype{rgb.width()});
  }
  return bytes;
}

TEST_P(RenderedPng, EqualsTheWholeRedrawForEveryReader) {
  const PngCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList args = c.args + QStringList{"--size", QStringLiteral("%1x%2").arg(c.W).arg(c.H), "--png", "out.png"};
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QString path = dir.filePath("out.png");

  // The redraw of the same setting, whole, here.
  const QStringList setting = c.args;
  Settings settings;
  for (qsizetype i = 0; i + 1 < setting.size(); i += 2) {
    const int value = setting[i + 1].toInt();
    if (setting[i] == "--rotation") settings.positions.rotation = value;
    if (setting[i] == "--ratio") settings.positions.ratio = value;
    if (setting[i] == "--density") settings.positions.density = value;
    if (setting[i] == "--method") settings.method = FindDrawingMethod(setting[i + 1].toStdString());
    if (setting[i] == "--pattern") settings.kind = FindLatticeKind(setting[i + 1].toStdString());
  }
  Velmora v;
  v.DrawVelmora(settings, c.W, c.H);
  const QImage expected(reinterpret_cast<const uchar*>(v.wbm.Bits()), c.W, c.H, v.wbm.BytesPerLine(),
                        QImage::Format_RGB32);

  const QImage decoded(path);
  ASSERT_EQ(decoded.size(), QSize(c.W, c.H));
  EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) == expected) << "Qt reads other pixels";
  EXPECT_EQ(decoded.dotsPerMeterX(), 3780);  // 96 dpi, the view's

  const QString pngcheck = QStandardPaths::findExecutable("pngcheck");
  ASSERT_FALSE(pngcheck.isEmpty()) << "pngcheck is not installed (scripts/deps.sh)";
  QProcess check;
  check.start(pngcheck, {"-q", path});
  ASSERT_TRUE(check.waitForFinished(60000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();

  QProcess pil;
  pil.start("/usr/bin/python3", {"-c",
                        "import hashlib, sys\n"
                        "from PIL import Image\n"
                        "image = Image.open(sys.argv[1]); image.load()\n"
                        "print(image.mode, hashlib.sha256(image.convert('RGB').tobytes()).hexdigest())\n",
                        path});
  ASSERT_TRUE(pil.waitForFinished(120000));
  ASSERT_EQ(pil.exitCode(), 0) << pil.readAllStandardError().toStdString();
  const QByteArray qtHash = QCryptographicHash::hash(RgbOf(expected), QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(pil.readAllStandardOutput().trimmed(), "P " + qtHash) << "PIL reads other pixels";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderedPng, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::cli
