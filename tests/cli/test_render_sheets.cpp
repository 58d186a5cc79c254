// Printed sheets: the PDF rendered back by poppler's pdftoppm, measured on
// the page in millimetres, and the two sheets laid over each other against
// the colour-merge view; the SVG of one sheet.
#include "render_process.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

// One page of a PDF as 8-bit grey at `dpi`, or a null image.
QImage RenderPage(const QString& dir, const QString& pdf, int page, int dpi) {
  const QString out = dir + QStringLiteral("/page-%1-%2").arg(page).arg(dpi);
  QStringList args = {"-gray", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                      QString::number(page), "-singlefile"};
  args << pdf << out;
  QProcess p;
  p.start("pdftoppm", args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return QImage();
  return QImage(out + ".pgm").convertToFormat(QImage::Format_Grayscale8);
}

int Grey(const QImage& image, int x, int y) { return image.constScanLine(y)[x]; }

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
};

// The printed square: the box of every dark pixel.
Box DarkBox(const QImage& page) {
  Box b{page.width(), page.height(), -1, -1};
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      if (Grey(page, x, y) < 128) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
    }
  }
  return b;
}

struct Hole {
  double x, y;  // centre, pixels
  double area;  // pixels, from the grey levels, so edges count by their coverage
};

// The holes inside the square: each light region, weighed by lightness over
// its box and a margin, which takes in the partly covered edge pixels.
std::vector<Hole> Holes(const QImage& page, const Box& square) {
  const int w = page.width();
  std::vector<int> label(static_cast<std::size_t>(w) * page.height(), -1);
  std::vector<Hole> holes;
  for (int y = square.top + 1; y < square.bottom; ++y) {
    for (int x = square.left + 1; x < square.right; ++x) {
      if (Grey(page, x, y) < 128 || label[y * w + x] >= 0) continue;
      // Flood the light region to find its box.
      Box b{x, y, x, y};
      std::vector<std::pair<int, int>> stack = {{x, y}};
      label[y * w + x] = static_cast<int>(holes.size());
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        b = {std::min(b.left, px), std::min(b.top, py), std::max(b.right, px), std::max(b.bottom, py)};
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = px + dx, ny = py + dy;
          if (nx <= square.left || nx >= square.right || ny <= square.top || ny >= square.bottom) continue;
          if (Grey(page, nx, ny) >= 128 && label[ny * w + nx] < 0) {
            label[ny * w + nx] = static_cast<int>(holes.size());
            stack.push_back({nx, ny});
          }
        }
      }
      Hole h{0, 0, 0};
      for (int yy = b.top - 2; yy <= b.bottom + 2; ++yy) {
        for (int xx = b.left - 2; xx <= b.right + 2; ++xx) {
          const double light = Grey(page, xx, yy) / 255.0;
          h.area += light;
          h.x += light * (xx + 0.5);
          h.y += light * (yy + 0.5);
        }
      }
      h.x /= h.area;
      h.y /= h.area;
      holes.push_back(h);
    }
  }
  return holes;
}

// The mean distance between neighbouring holes down the columns: holes
// grouped into columns by x, and each column's span over its gaps.
double ColumnPitch(std::vector<Hole> holes, double nominal) {
  std::sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) { return a.x < b.x; });
  double sum = 0;
  int columns = 0;
  for (std::size_t i = 0; i < holes.size();) {
    std::size_t j = i;
    std::vector<double> ys;
    while (j < holes.size() && holes[j].x - holes[i].x < 0.3 * nominal) ys.push_back(holes[j++].y);
    if (ys.size() >= 3) {
      std::sort(ys.begin(), ys.end());
      sum += (ys.back() - ys.front()) / static_cast<double>(ys.size() - 1);
      ++columns;
    }
    i = j;
  }
  return columns ? sum / columns : 0;
}

struct InfoValues {
  int dd, rr, rr2;
  double red;
};

InfoValues ReadInfo(const QStringList& settings, const QString& dir) {
  const RenderResult r = RunRender(QStringList(settings) << "--json", dir);
  const QJsonObject o = QJsonDocument::fromJson(r.out).object();
  return {o["dd"].toInt(), o["rr"].toInt(), o["rr2"].toInt(), o["red"].toDouble()};
}

class PdfSheets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftoppm").isEmpty())
        << "pdftoppm (poppler-utils) is needed; scripts/deps.sh installs it";
  }
  QTemporaryDir dir_;
};

struct PrintCase {
  const char* name;
  std::vector<std::string> args;  // the setting and how the PDF is sized
  const char* sheet;              // the sheet measured
  double squareMm;                // expected side of the printed square
  double pageWidthMm, pageHeightMm;
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintedSize : public PdfSheets, public ::testing::WithParamInterface<PrintCase> {
 public:
  static double largestPitchError;
  static double largestRadiusError;
  static void TearDownTestSuite() {
    std::printf("largest printed errors: pitch %.4f mm, hole radius %.4f mm\n", largestPitchError,
                largestRadiusError);
  }
};
double PrintedSize::largestPitchError = 0;
double PrintedSize::largestRadiusError = 0;

// 254 dots per inch: ten pixels to the millimetre, so 0.1 mm is one pixel.
constexpr int kDpi = 254;
constexpr double kPixelsPerMm = kDpi / 25.4;
constexpr double kToleranceMm = 0.1;

TEST_P(PrintedSize, PitchRadiusAndPlaceAreTheRequestedMillimetres) {
  const PrintCase& c = GetParam();
  QStringList settings;
  QStringList sizing;
  for (std::size_t i = 0; i < c.args.size(); ++i) {
    const QString a = QString::fromStdString(c.args[i]);
    (a == "--pitch-mm" || a == "--page" ? sizing : settings) << a;
    if (a == "--pitch-mm" || a == "--page") sizing << QString::fromStdString(c.args[++i]);
    else if (a.startsWith("--")) settings << QString::fromStdString(c.args[++i]);
  }
  // Bare: the marks outside the square would widen its dark box.
  const QStringList args = QStringList(settings) << sizing << "--sheet" << c.sheet << "--bare" << "--pdf"
                                                  << "sheet.pdf";
  const RenderResult r = RunRender(args, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const InfoValues info = ReadInfo(settings, dir_.path());
  const bool moving = std::string(c.sheet) == "moving";

  const QImage page = RenderPage(dir_.path(), dir_.filePath("sheet.pdf"), 1, kDpi);
  ASSERT_FALSE(page.isNull()) << "pdftoppm failed";
  EXPECT_NEAR(page.width() / kPixelsPerMm, c.pageWidthMm, 0.5);
  EXPECT_NEAR(page.height() / kPixelsPerMm, c.pageHeightMm, 0.5);

  const Box square = DarkBox(page);
  const double side = (square.right - square.left + 1) / kPixelsPerMm;
  EXPECT_NEAR(side, c.squareMm, kToleranceMm);
  EXPECT_NEAR((square.bottom - square.top + 1) / kPixelsPerMm, c.squareMm, kToleranceMm);
  // Centred: the margins on either side agree.
  EXPECT_NEAR(square.left, page.width() - 1 - square.right, kToleranceMm * kPixelsPerMm);
  EXPECT_NEAR(square.top, page.height() - 1 - square.bottom, kToleranceMm * kPixelsPerMm);

  const double mmPerUnit = c.squareMm / 4000;
  const double pitchMm = (moving ? info.red : 1.0) * info.dd * mmPerUnit;
  const double radiusMm = (moving ? info.rr2 : info.rr) * mmPerUnit;
  const std::vector<Hole> holes = Holes(page, square);
  ASSERT_GT(holes.size(), 20u);
  double worstRadius = 0;
  for (const Hole& h : holes) {
    const double r = std::sqrt(h.area / std::numbers::pi) / kPixelsPerMm;
    worstRadius = std::max(worstRadius, std::fabs(r - radiusMm));
  }
  largestRadiusError = std::max(largestRadiusError, worstRadius);
  EXPECT_LE(worstRadius, kToleranceMm) << "radius should be " << radiusMm << " mm";
  const double pitch = ColumnPitch(holes, pitchMm * kPixelsPerMm) / kPixelsPerMm;
  largestPitchError = std::max(largestPitchError, std::fabs(pitch - pitchMm));
  EXPECT_NEAR(pitch, pitchMm, kToleranceMm);
}

const PrintCase kPrintCases[] = {
    // 40 pitches of 4 mm and 10 mm margins.
    {"PitchFourMillimetres", {"--pitch-mm", "4"}, "fixed", 160, 180, 180},
    // A3 and A4 are whole points in the PDF: 842 x 1191 and 595 x 842.
    {"SquarePitchOnA3", {"--pattern", "square", "--density", "20", "--page", "A3"}, "fixed", 277.04,
     297.04, 420.16},
    {"XorRadiiOnLetter", {"--method", "xor", "--page", "Letter"}, "fixed", 195.9, 215.9, 279.4},
    {"DefaultA4", {"--density", "30"}, "fixed", 189.9, 209.9, 297.04},
    // Unturned so the columns stay upright; its pitch and holes are 0.8 times.
    {"MovingSheetShrunk", {"--rotation", "0", "--ratio", "20", "--pitch-mm", "5"}, "moving", 200,
     220, 220},
};

INSTANTIATE_TEST_SUITE_P(Cli, PrintedSize, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No margin is less than 10 mm, on the page as the PDF has it: each edge of
// the square found to a hundredth of a millimetre in a strip rendered at
// 2540 dots per inch across it.
struct MarginCase {
  const char* name;
  QStringList sizing;
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class Margins : public PdfSheets, public ::testing::WithParamInterface<MarginCase> {};

// The first dark pixel of a strip, from its start or from its end.
int FirstDark(const QImage& strip, bool horizontal, bool fromEnd) {
  const int n = horizontal ? strip.width() : strip.height();
  for (int i = 0; i < n; ++i) {
    const int at = fromEnd ? n - 1 - i : i;
    const int x = horizontal ? at : strip.width() / 2, y = horizontal ? strip.height() / 2 : at;
    if (Grey(strip, x, y) < 128) return i;
  }
  return -1;
}

TEST_P(Margins, AreAtLeastTenMillimetres) {
  const MarginCase& c = GetParam();
  const QStringList args = QStringList(c.sizing) << "--sheet" << "fixed" << "--bare" << "--pdf" << "m.pdf";
  const RenderResult r = RunRender(args, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  QProcess info;
  info.start("pdfinfo", {dir_.filePath("m.pdf")});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString text = QString::fromUtf8(info.readAllStandardOutput());
  const QRegularExpressionMatch m = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(text);
  ASSERT_TRUE(m.hasMatch()) << text.toStdString();
  constexpr int kFineDpi = 2540;  // 100 pixels to the millimetre
  const int width = static_cast<int>(std::lround(m.captured(1).toDouble() / 72 * kFineDpi));
  const int height = static_cast<int>(std::lround(m.captured(2).toDouble() / 72 * kFineDpi));
  const int reach = 3000;  // 30 mm into the page from each edge, past any margin of the square's side
  const auto strip = [&](int x, int y, int w, int h) {
    const QString out = dir_.filePath(QStringLiteral("strip-%1-%2").arg(x).arg(y));
    QProcess p;
    p.start("pdftoppm", {"-gray", "-r", QString::number(kFineDpi), "-x", QString::number(x), "-y", QString::number(y),
                         "-W", QString::number(w), "-H", QString::number(h), "-singlefile", dir_.filePath("m.pdf"), out});
    p.waitForFinished(120000);
    return QImage(out + ".pgm").convertToFormat(QImage::Format_Grayscale8);
  };
  const double left = FirstDark(strip(0, height / 2, reach, 8), true, false) / 100.0;
  const double right = FirstDark(strip(width - reach, height / 2, reach, 8), true, true) / 100.0;
  const double top = FirstDark(strip(width / 2, 0, 8, height / 2), false, false) / 100.0;
  const double bottom = FirstDark(strip(width / 2, height / 2, 8, height - height / 2), false, true) / 100.0;
  std::printf("%s: page %.2f x %.2f mm, margins left %.2f, right %.2f, top %.2f, bottom %.2f mm\n", c.name,
              width / 100.0, height / 100.0, left, right, top, bottom);
  for (double margin : {left, right, top, bottom}) EXPECT_GE(margin, 9.99);
  // The square as large as the narrower side allows; a page sized to the
  // pitch is rounded up to whole points, up to 0.35 mm.
  EXPECT_LE(std::min(left, top), 10.2);
}

INSTANTIATE_TEST_SUITE_P(Cli, Margins,
                         ::testing::Values(MarginCase{"A4", {"--page", "A4"}}, MarginCase{"A3", {"--page", "A3"}},
                                           MarginCase{"Letter", {"--page", "Letter"}},
                                           MarginCase{"PitchThreeAndAThird", {"--pitch-mm", "3.3333"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With its marks, scale bar and caption, a page keeps everything printed at
// least 10 mm from every edge, and its text legible: pdftotext's box of a
// word is the font's ascent to descent, 1.12 of its size in Liberation Sans,
// so 6 pt text gives boxes 6.7 pt high. A page sized to the pitch grows
// around a square too small for its notes; on a paper the square shrinks
// to leave room for the marks. The ink is found at 254 dots per inch, a
// tenth of a millimetre to the pixel.
struct NotesCase {
  const char* name;
  QStringList sizing;
};

void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

class PageNotes : public PdfSheets, public ::testing::WithParamInterface<NotesCase> {};

TEST_P(PageNotes, AreLegibleAndTenMillimetresFromEveryEdge) {
  const NotesCase& c = GetParam();
  const QStringList args = QStringList(c.sizing) << "--pdf" << "p.pdf";
  const RenderResult r = RunRender(args, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const auto run = [&](const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  const QString info = run("pdfinfo", {dir_.filePath("p.pdf")});
  const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
  ASSERT_TRUE(size.hasMatch()) << info.toStdString();
  ASSERT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << "both sheets: " << info.toStdString();
  const double widthPt = size.captured(1).toDouble(), heightPt = size.captured(2).toDouble();
  constexpr double kPtPerMm = 72 / 25.4;

  for (const int page : {1, 2}) {
    SCOPED_TRACE(page);
    // Every word's box, on this page alone.
    const QString boxes = run("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page),
                                            dir_.filePath("p.pdf"), "-"});
    static const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    QStringList words;
    double lowest = 1e9, nearest = 1e9;
    for (const QRegularExpressionMatch& m : word.globalMatch(boxes)) {
      const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
      const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
      words << m.captured(5);
      lowest = std::min(lowest, y1 - y0);
      nearest = std::min({nearest, x0, y0, widthPt - x1, heightPt - y1});
    }
    const QString text = words.join(' ');
    EXPECT_TRUE(text.startsWith(page == 1 ? "10 mm fixed sheet: " : "10 mm moving sheet: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("; open area [0-9.]+ %$")))
        << "the caption whole: " << text.toStdString();
    std::printf("%s, page %d: %.1f x %.1f mm, text boxes %.2f pt high at least, %.2f mm from the edge at least",
                c.name, page, widthPt / kPtPerMm, heightPt / kPtPerMm, lowest, nearest / kPtPerMm);
    EXPECT_GE(lowest, 6.7) << "text smaller than 6 pt";
    EXPECT_GE(nearest / kPtPerMm, 10.0) << "text nearer than 10 mm to an edge";

    const QImage image = RenderPage(dir_.path(), dir_.filePath("p.pdf"), page, kDpi);
    ASSERT_FALSE(image.isNull());
    const Box ink = DarkBox(image);
    const int inkPixels =
        std::min({ink.left, ink.top, image.width() - 1 - ink.right, image.height() - 1 - ink.bottom});
    const double inkNearest = inkPixels / kPixelsPerMm;
    std::printf(", ink %.1f mm\n", inkNearest);
    // A pixel is dark when the ink covers half of it or more.
    EXPECT_GE(inkNearest, 10.0 - 0.1) << "ink nearer than 10 mm to an edge";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PageNotes,
    ::testing::Values(NotesCase{"PitchOneDensityTen", {"--pitch-mm", "1", "--density", "10"}},
                      NotesCase{"PitchATenthDensityEighty", {"--pitch-mm", "0.1", "--density", "80"}},
                      NotesCase{"PitchFour", {"--pitch-mm", "4"}}, NotesCase{"A4", {"--page", "A4"}},
                      NotesCase{"A3", {"--page", "A3", "--pattern", "square"}},
                      NotesCase{"Letter", {"--page", "Letter", "--method", "xor"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a page carries besides the sheet: crosses at the corners and the
// centre, the 10 mm scale bar, and a caption whose pitch and holes are those
// measured on the page; --bare leaves them off.
TEST_F(PdfSheets, MarksScaleBarAndCaptionUnlessBare) {
  const QStringList settings = {"--density", "30"};
  for (const bool bare : {false, true}) {
    QStringList args = QStringList(settings) << "--pitch-mm" << "4" << "--sheet" << "fixed" << "--pdf" << "n.pdf";
    if (bare) args << "--bare";
    const RenderResult r = RunRender(args, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    const QImage page = RenderPage(dir_.path(), dir_.filePath("n.pdf"), 1, kDpi);
    ASSERT_FALSE(page.isNull());
    // The square: 30 pitches of 4 mm, 10 mm in from the page's corner.
    const double mm = kPixelsPerMm;
    const double left = (page.width() - 120 * mm) / 2, top = (page.height() - 120 * mm) / 2;
    const double right = left + 120 * mm, bottom = top + 120 * mm;
    const auto dark = [&](double x, double y) {
      for (int dy = -1; dy <= 1; ++dy)
        if (Grey(page, static_cast<int>(x), static_cast<int>(y) + dy) < 128) return true;
      return false;
    };
    const auto light = [&](double x, double y) {
      for (int dy = -1; dy <= 1; ++dy)
        if (Grey(page, static_cast<int>(x), static_cast<int>(y) + dy) >= 128) return true;
      return false;
    };
    int outerArms = 0, centreArmsClear = 0;
    for (double d = 1; d <= 3.5; d += 0.5) {
      outerArms += dark(left - d * mm, top) + dark(right + d * mm, top) + dark(left - d * mm, bottom) +
                   dark(right + d * mm, bottom);
      const double cx = (left + right) / 2, cy = (top + bottom) / 2;
      centreArmsClear += light(cx - d * mm, cy) + light(cx + d * mm, cy);
    }
    if (bare) {
      EXPECT_EQ(outerArms, 0);
      EXPECT_LT(centreArmsClear, 12) << "the sheet is clear all along the centre cross's arms";
    } else {
      EXPECT_EQ(outerArms, 24);
      EXPECT_EQ(centreArmsClear, 12);
    }

    // The bar: one dark run along its line, 10 mm between its ticks' middles.
    // It starts 6 mm right of the square, where the corner's cross (4 mm)
    // has ended; its line, a quarter millimetre thick, is looked for in the
    // rows about 3 mm below the square, as the page's whole points may put
    // the square a fraction of a pixel from where it is computed here.
    int first = -1, last = -1;
    for (int y = static_cast<int>(bottom + 3 * mm) - 3; y <= static_cast<int>(bottom + 3 * mm) + 3; ++y) {
      int rowFirst = -1, rowLast = -1;
      for (int x = static_cast<int>(left + 5 * mm); x < static_cast<int>(left + 40 * mm); ++x) {
        if (Grey(page, x, y) < 128) {
          if (rowFirst < 0) rowFirst = x;
          rowLast = x;
        } else if (rowFirst >= 0 && x - rowLast > 3) {
          break;
        }
      }
      if (rowFirst >= 0 && (first < 0 || rowLast - rowFirst > last - first)) first = rowFirst, last = rowLast;
    }
    if (bare) {
      EXPECT_EQ(first, -1);
    } else {
      ASSERT_GE(first, 0);
      EXPECT_NEAR((last - first + 1) / mm - 0.25, 10.0, 0.15);
    }

    QProcess text;
    text.start("pdftotext", {"-f", "1", "-l", "1", dir_.filePath("n.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString caption = QString::fromUtf8(text.readAllStandardOutput());
    if (bare) {
      EXPECT_TRUE(caption.trimmed().isEmpty()) << caption.toStdString();
      continue;
    }
    // The caption may be broken into lines at any of its spaces.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("fixed sheet: hexagonal lattice, pitch ([0-9.]+) mm, holes ([0-9.]+) mm across; "
                           "rotation 5.0\u00b0, ratio 1.00; open area ([0-9.]+) %")
                .replace(QLatin1Char(' '), QStringLiteral("\\s+")))
            .match(caption);
    ASSERT_TRUE(m.hasMatch()) << caption.toStdString();
    EXPECT_TRUE(caption.contains("10 mm"));
    // Against the page: the pitch down the columns, the holes' diameter from their area.
    const Box square{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
    // The holes but the columns that the centre's cross runs through, so
    // that every column left is whole.
    std::vector<Hole> holes = Holes(page, square);
    holes.erase(std::remove_if(holes.begin(), holes.end(),
                               [&](const Hole& h) { return std::fabs(h.x - (left + right) / 2) < 7 * mm; }),
                holes.end());
    ASSERT_GT(holes.size(), 100u);
    std::vector<double> areas;
    for (const Hole& h : holes) areas.push_back(h.area);
    std::sort(areas.begin(), areas.end());
    const double diameter = 2 * std::sqrt(areas[areas.size() / 2] / std::numbers::pi) / mm;
    const double pitch = ColumnPitch(holes, m.captured(1).toDouble() * mm) / mm;
    std::printf("caption: pitch %s mm, holes %s mm; measured pitch %.3f mm, holes %.3f mm\n",
                qPrintable(m.captured(1)), qPrintable(m.captured(2)), pitch, diameter);
    EXPECT_NEAR(pitch, m.captured(1).toDouble(), kToleranceMm);
    EXPECT_NEAR(diameter, m.captured(2).toDouble(), kToleranceMm);
  }
}

// The two printed sheets laid over each other let light through exactly
// where the colour-merge view is white: in the double holes.
TEST_F(PdfSheets, OverlaidSheetsShowTheColourMergeView) {
  // A square of 127 mm, 360 points, on a page of 147 mm, which the PDF
  // rounds to 417 points: at 144 dots per inch the square is 720 pixels from
  // pixel 57 on, the view of a 720 x 720 paint box pixel for pixel. The pages
  // are rendered three times finer and each view pixel is the mean of its
  // nine: poppler's smoothing darkens the edges of holes by a fraction of its
  // own pixel, which this keeps small against the view's.
  const QStringList setting = {"--rotation", "14", "--ratio", "6"};
  const QStringList args = QStringList(setting) << "--pitch-mm" << "3.175" << "--bare" << "--pdf" << "both.pdf";
  const RenderResult r = RunRender(args, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QStringList view = QStringList(setting) << "--size" << "720x720" << "--png" << "view.png";
  ASSERT_EQ(RunRender(view, dir_.path()).exitCode, 0);
  const QImage merge = QImage(dir_.filePath("view.png")).convertToFormat(QImage::Format_RGB32);

  constexpr int kFine = 3;
  const QString pdf = dir_.filePath("both.pdf");
  const QImage fixed = RenderPage(dir_.path(), pdf, 1, 144 * kFine);
  const QImage moving = RenderPage(dir_.path(), pdf, 2, 144 * kFine);
  ASSERT_FALSE(fixed.isNull());
  ASSERT_FALSE(moving.isNull());
  ASSERT_EQ(fixed.size(), moving.size());
  const Box square = DarkBox(fixed);
  ASSERT_EQ(square.left, 57 * kFine);
  ASSERT_EQ(square.top, 57 * kFine);
  ASSERT_EQ(square.right - square.left + 1, 720 * kFine);

  // A printed sheet lets light through a view pixel when more than half of
  // it is clear; laid over each other (multiply), both must.
  auto open = [&](const QImage& page, int x, int y) {
    int sum = 0;
    for (int dy = 0; dy < kFine; ++dy) {
      for (int dx = 0; dx < kFine; ++dx) {
        sum += Grey(page, square.left + kFine * x + dx, square.top + kFine * y + dy);
      }
    }
    return 2 * sum > kFine * kFine * 255;
  };
  auto clear = [&](int x, int y) { return open(fixed, x, y) && open(moving, x, y); };
  auto white = [&](int x, int y) { return (merge.pixel(x, y) & 0xffffff) == 0xffffff; };
  long whitePixels = 0, differ = 0, onlyClear = 0, inside = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 720; ++x) {
      whitePixels += white(x, y);
      if (clear(x, y) == white(x, y)) continue;
      ++differ;
      onlyClear += clear(x, y);
      // A pixel on the edge of a hole may fall either way; one with all
      // eight neighbours of its own kind in the view may not.
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = std::clamp(x + dx, 0, 719), ny = std::clamp(y + dy, 0, 719);
          edge |= white(nx, ny) != white(x, y);
        }
      }
      inside += !edge;
    }
  }
  std::printf("overlay: %ld of %ld clear pixels of the view differ on hole edges, %ld of them "
              "clear only in the overlay\n", differ, whitePixels, onlyClear);
  EXPECT_GT(whitePixels, 1000) << "the setting shows no double holes";
  EXPECT_EQ(inside, 0) << "pixels away from any hole edge differ";
  EXPECT_LE(differ, whitePixels / 20) << "too many edge pixels differ";
}

TEST_F(PdfSheets, BothSheetsAreTwoPagesAndOneSheetIsOne) {
  const std::pair<const char*, int> cases[] = {{"both", 2}, {"fixed", 1}, {"moving", 1}};
  for (const auto& [sheet, pages] : cases) {
    const QStringList args = {"--sheet", sheet, "--pdf", "s.pdf"};
    ASSERT_EQ(RunRender(args, dir_.path()).exitCode, 0);
    QProcess info;
    info.start("pdfinfo", {dir_.filePath("s.pdf")});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(info.readAllStandardOutput().contains(
        QStringLiteral("Pages:           %1\n").arg(pages).toUtf8()))
        << sheet;
  }
}

// One sheet as SVG: a black path with the holes cut out, a circle per disc.
TEST_F(PdfSheets, SvgOfOneSheetCutsAHolePerDisc) {
  const QStringList args = {"--sheet", "fixed", "--svg", "fixed.svg", "--json"};
  const RenderResult r = RunRender(args, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const int discs = QJsonDocument::fromJson(r.out).object()["discs"].toInt();
  std::string why;
  ASSERT_TRUE(IsCompleteSvg(dir_.filePath("fixed.svg"), &why)) << why;
  const QByteArray svg = ReadAll(dir_.filePath("fixed.svg"));
  EXPECT_TRUE(svg.contains("fill=\"#000000\" fill-rule=\"evenodd\""));
  // Two half circles per hole.
  EXPECT_EQ(svg.count(" 0 1 0 "), 2 * discs);
}

}  // namespace
}  // namespace velmora::cli
