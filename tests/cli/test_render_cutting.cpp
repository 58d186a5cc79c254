// The holes for cutting and punching: --holes as CSV and --dxf as DXF
// circles, read back (the DXF by dxflib's reader) and checked against each
// other, against the lattice (count, pitch, diameter at the printed scale),
// and, where LibreOffice is installed, opened by it.
#include "render_process.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

struct Circle {
  std::string sheet;
  double x, y, d;  // millimetres
};

// Every circle of a DXF drawing with its layer, and the drawing's units.
class CircleReader : public DL_CreationAdapter {
 public:
  void addCircle(const DL_CircleData& c) override {
    circles.push_back({getAttributes().getLayer(), c.cx, c.cy, 2 * c.radius});
  }
  void setVariableInt(const std::string& key, int value, int) override {
    if (key == "$INSUNITS") units = value;
  }
  std::vector<Circle> circles;
  int units = -1;
};

std::vector<Circle> ReadCsv(const QByteArray& csv, std::vector<std::vector<double>>* units) {
  std::vector<Circle> rows;
  const QList<QByteArray> lines = csv.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) continue;
    const QList<QByteArray> f = lines[i].split(',');
    if (f.size() != 7) return {};
    rows.push_back({f[0].toStdString(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
    units->push_back({f[4].toDouble(), f[5].toDouble(), f[6].toDouble()});
  }
  return rows;
}

// The median distance from each hole to its nearest neighbour.
double MedianNearest(const std::vector<Circle>& holes) {
  std::vector<double> nearest;
  for (const Circle& a : holes) {
    double best = 1e30;
    for (const Circle& b : holes)
      if (&a != &b) best = std::min(best, std::hypot(a.x - b.x, a.y - b.y));
    nearest.push_back(best);
  }
  std::sort(nearest.begin(), nearest.end());
  return nearest[nearest.size() / 2];
}

struct CuttingCase {
  const char* name;
  QStringList settings;
  double pitchMm;
};

void PrintTo(const CuttingCase& c, std::ostream* os) { *os << c.name; }

class Cutting : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(Cutting, CsvAndDxfHoldEveryHoleAtThePrintedScale) {
  const CuttingCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList args = QStringList(c.settings)
                           << "--pitch-mm" << QString::number(c.pitchMm) << "--holes" << "h.csv" << "--dxf" << "h.dxf";
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QJsonObject info = QJsonDocument::fromJson(RunRender(QStringList(c.settings) << "--json", dir.path()).out).object();
  const int dd = info["dd"].toInt(), rr = info["rr"].toInt(), rr2 = info["rr2"].toInt(), discs = info["discs"].toInt();
  const double red = info["red"].toDouble(), mmPerUnit = c.pitchMm / dd, side = 4000 * mmPerUnit;

  std::vector<std::vector<double>> units;
  const QByteArray csv = ReadAll(dir.filePath("h.csv"));
  ASSERT_TRUE(csv.startsWith("sheet,x_mm,y_mm,diameter_mm,x,y,diameter\n")) << csv.left(200).toStdString();
  const std::vector<Circle> rows = ReadCsv(csv, &units);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * discs));

  std::map<std::string, std::vector<Circle>> bySheet;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Circle& h = rows[i];
    bySheet[h.sheet].push_back(h);
    // Millimetres are the logical units at the printed scale.
    EXPECT_NEAR(h.x, units[i][0] * mmPerUnit, 1e-4);
    EXPECT_NEAR(h.y, units[i][1] * mmPerUnit, 1e-4);
    EXPECT_NEAR(h.d, 2 * (h.sheet == "moving" ? rr2 : rr) * mmPerUnit, 1e-4) << h.sheet;
  }
  ASSERT_EQ(bySheet.size(), 2u);
  EXPECT_EQ(bySheet["fixed"].size(), static_cast<std::size_t>(discs));
  // The fixed sheet's nearest neighbours lie a pitch apart, to the rounding
  // of the centres to whole units; the moving sheet's red times that.
  const double unit = mmPerUnit * 1.01;
  EXPECT_NEAR(MedianNearest(bySheet["fixed"]), c.pitchMm, unit);
  EXPECT_NEAR(MedianNearest(bySheet["moving"]), c.pitchMm * red, unit);

  CircleReader dxf;
  DL_Dxf reader;
  ASSERT_TRUE(reader.in(dir.filePath("h.dxf").toStdString(), &dxf));
  EXPECT_EQ(dxf.units, 4) << "millimetres";
  ASSERT_EQ(dxf.circles.size(), rows.size());
  // The same holes, y counted upward from the square's bottom edge.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(dxf.circles[i].sheet, rows[i].sheet);
    EXPECT_NEAR(dxf.circles[i].x, rows[i].x, 1e-4);
    EXPECT_NEAR(dxf.circles[i].y, side - rows[i].y, 1e-4);
    EXPECT_NEAR(dxf.circles[i].d, rows[i].d, 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Cutting,
    ::testing::Values(CuttingCase{"HexagonalFourMillimetres", {"--density", "30", "--rotation", "14"}, 4},
                      CuttingCase{"SquareShrunk", {"--pattern", "square", "--density", "20", "--ratio", "15"}, 6.35}),
    [](const auto& info) { return std::string(info.param.name); });

// One sheet alone, as --sheet chooses it.
TEST(CuttingSheet, OneSheetHoldsOnlyItsHoles) {
  QTemporaryDir dir;
  const RenderResult r = RunRender({"--sheet", "moving", "--holes", "m.csv"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe({});
  const QList<QByteArray> lines = ReadAll(dir.filePath("m.csv")).split('\n');
  ASSERT_GT(lines.size(), 100);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) continue;
    EXPECT_TRUE(lines[i].startsWith("moving,")) << lines[i].toStdString();
  }
}

// Every handle the drawing names is one it gives: the dimension style's
// text style (group 340) is the style record's handle (group 5). A handle
// never set is four bytes of whatever memory held, so the same command
// gave a different drawing at every run.
TEST(CuttingSheet, DimensionStyleNamesTheTextStyleItHas) {
  QTemporaryDir dir;
  for (const char* name : {"a.dxf", "b.dxf"}) {
    const RenderResult r = RunRender({"--sheet", "fixed", "--dxf", name}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe({});
  }
  const QByteArray drawing = ReadAll(dir.filePath("a.dxf"));
  EXPECT_EQ(drawing, ReadAll(dir.filePath("b.dxf")));
  const QList<QByteArray> lines = drawing.split('\n');
  std::vector<QByteArray> styles;
  std::vector<QByteArray> named;
  QByteArray record;
  for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
    const int code = lines[i].trimmed().toInt();
    const QByteArray value = lines[i + 1].trimmed();
    if (code == 0) record = value;
    if (record == "STYLE" && code == 5) styles.push_back(value);
    if (record == "DIMSTYLE" && code == 340) named.push_back(value);
  }
  ASSERT_EQ(named.size(), 1u);
  EXPECT_NE(std::find(styles.begin(), styles.end(), named[0]), styles.end())
      << "the dimension style names text style " << named[0].toStdString();
}

// LibreOffice Draw opens the drawing and draws its circles.
TEST(CuttingSheet, LibreOfficeOpensTheDxf) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
  QTemporaryDir dir;
  ASSERT_EQ(RunRender({"--density", "20", "--pitch-mm", "5", "--dxf", "h.dxf"}, dir.path()).exitCode, 0);
  ASSERT_TRUE(RunWithOwnHome(
      soffice, {"--headless", "--convert-to", "png", "--outdir", dir.filePath("office"), dir.filePath("h.dxf")},
      dir.path(), 180000));
  const QImage page = QImage(dir.filePath("office/h.png")).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(page.isNull()) << "LibreOffice wrote no picture of the drawing";
  long drawn = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) drawn += page.constScanLine(y)[x] < 160;
  EXPECT_GT(drawn, 5000) << "hardly any of the circles drawn";
}

}  // namespace
}  // namespace velmora::cli
