// velmora-render run as a separate process: what it prints and writes for
// good command lines, and how it refuses bad ones.
#include "render_process.h"

#include "base/drawing_method.h"
#include "model/lattice_kind.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::cli {
namespace {

QStringList Args(const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return list;
}

// A directory holding what a user might point an output at by mistake: a
// directory, a regular file used as if it were a directory, and a file that
// must survive any failed run.
class RenderDir : public ::testing::Test {
 protected:
  static constexpr char kKept[] = "keep me\n";

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir("sub"));
    WriteFile("blocker", "a regular file, not a directory\n");
    WriteFile("keep.png", kKept);
    before_ = Listing(dir_.path());
  }

  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  RenderResult Render(const QStringList& args) {
    const RenderResult r = RunRender(args, dir_.path());
    EXPECT_TRUE(r.started) << "cannot start " << VELMORA_RENDER;
    return r;
  }

  QTemporaryDir dir_;
  QStringList before_;
};

// ---------------------------------------------------------------------------
// Refused command lines.

struct BadLine {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> mentions;  // what the one line on stderr must name
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class RefusedCommandLine : public RenderDir, public ::testing::WithParamInterface<BadLine> {};

TEST_P(RefusedCommandLine, ExitsTwoWithOneLineAndWritesNothing) {
  const BadLine& c = GetParam();
  const QStringList args = Args(c.args);
  const RenderResult r = Render(args);
  const std::string run = r.Describe(args);

  ASSERT_FALSE(r.crashed) << run;
  EXPECT_EQ(r.exitCode, 2) << run;
  EXPECT_TRUE(r.out.isEmpty()) << run;
  EXPECT_TRUE(r.err.startsWith("velmora-render: ")) << run;
  EXPECT_TRUE(r.err.endsWith('\n')) << run;
  EXPECT_EQ(r.err.count('\n'), 1) << run;
  // Values are echoed cut to a readable length, however long they are.
  EXPECT_LE(r.err.size(), 200) << run;
  for (const std::string& m : c.mentions) {
    EXPECT_TRUE(r.err.contains(QByteArray::fromStdString(m))) << "stderr does not name '" << m
                                                              << "'\n" << run;
  }
  // No output, no temporary file beside one, and the old file untouched.
  EXPECT_EQ(Listing(dir_.path()), before_) << run;
  EXPECT_EQ(ReadAll(Path("keep.png")), QByteArray(kKept)) << run;
}

const BadLine kBadLines[] = {
    {"UnknownOption", {"--frobnicate"}, {"unknown option '--frobnicate'", "(see --help)"}},
    {"UnknownShortOption", {"-x"}, {"unknown option '-x'", "(see --help)"}},
    // A long option with one dash is not taken apart into short ones.
    {"LongOptionWithOneDash", {"-rotation", "5", "--info"}, {"'-rotation'", "did you mean '--rotation'?"}},
    {"LongOptionWithOneDashAndValue", {"-size=4x4", "--info"}, {"'-size'", "'--size'"}},
    {"UnknownWordWithOneDash", {"-frob", "--info"}, {"unknown option '-frob'", "(see --help)"}},
    {"MissingValue", {"--size", "10x10", "--density"}, {"--density is missing its value (N)"}},
    {"MissingFileAtTheEnd", {"--info", "--png"}, {"--png is missing its value (FILE)"}},
    {"FlagGivenAValue", {"--info=3"}, {"--info takes no value"}},
    // Nothing to write: the outputs are named, and where to read of them.
    {"NoOutput", {"--size", "300x200"}, {"nothing to do", "--png", "--svg", "--dxf", "--info", "--json", "--help"}},
    {"NoArgumentsAtAll", {}, {"nothing to do", "--png", "--help"}},
    {"SettingsWithoutOutput", {"--rotation", "20", "--pattern", "square"}, {"nothing to do"}},
    // The next option would be taken for the value, and its own value left
    // over: the message names the option whose value is missing.
    {"MissingNumberBeforeAnotherOption", {"--rotation", "--png", "o.png"},
     {"--rotation is missing its value", "followed by --png"}},
    {"MissingFileBeforeAnotherOption", {"--png", "--size=4x4"},
     {"--png is missing its value", "followed by --size"}},
    {"PositionalArgument", {"--info", "extra"}, {"extra"}},
    {"RotationNotANumber", {"--rotation", "abc"}, {"--rotation", "0..360"}},
    {"RotationNaN", {"--rotation", "nan"}, {"--rotation", "0..360"}},
    {"RotationFraction", {"--rotation", "1.5"}, {"--rotation", "0..360"}},
    {"RotationEmpty", {"--rotation", ""}, {"--rotation", "0..360"}},
    {"RotationBelowRange", {"--rotation", "-1"}, {"--rotation", "0..360"}},
    {"RotationAboveRange", {"--rotation", "361"}, {"--rotation", "0..360"}},
    {"RotationBeyondInt", {"--rotation", "99999999999"}, {"--rotation", "0..360"}},
    {"RotationWithLineBreak", {"--rotation", "1\n2"}, {"--rotation", "0..360"}},
    {"RatioBelowRange", {"--ratio", "-1"}, {"--ratio", "0..30"}},
    {"RatioAboveRange", {"--ratio", "31"}, {"--ratio", "0..30"}},
    {"RatioNotANumber", {"--ratio", "0.3"}, {"--ratio", "0..30"}},
    {"DensityBelowRange", {"--density", "9"}, {"--density", "10..80"}},
    {"DensityAboveRange", {"--density", "81"}, {"--density", "10..80"}},
    {"DensityNotANumber", {"--density", "dense"}, {"--density", "10..80"}},
    {"PatternUnknown", {"--pattern", "triangle"}, {"--pattern", "square", "hex"}},
    {"PatternEmpty", {"--pattern", ""}, {"--pattern", "square", "hex"}},
    {"MethodUnknown", {"--method", "and"}, {"--method", "merge", "xor"}},
    {"SizeZero", {"--size", "0x0"}, {"--size", "1..65536"}},
    {"SizeWithoutHeight", {"--size", "3x"}, {"--size", "1..65536"}},
    {"SizeWithoutWidth", {"--size", "x5"}, {"--size", "1..65536"}},
    {"SizeHuge", {"--size", "99999x99999"}, {"--size", "1..65536"}},
    {"SizeJustTooWide", {"--size", "65537x1"}, {"--size", "1..65536"}},
    {"SizeJustTooHigh", {"--size", "1x65537"}, {"--size", "1..65536"}},
    {"SizeNegative", {"--size", "-1x5"}, {"--size", "1..65536"}},
    {"SizeExponent", {"--size", "1e3x5"}, {"--size", "1..65536"}},
    {"SizeEmpty", {"--size", ""}, {"--size", "1..65536"}},
    // Drawn in strips only for --png and the vector outputs.
    {"WideGif", {"--size", "16385x4", "--gif", "a.gif"}, {"--size 16385x4", "--gif", "1..16384"}},
    {"TallAnnotatedPng", {"--size", "4x16385", "--png", "a.png", "--annotate"}, {"--annotate", "1..16384"}},
    {"WideInfo", {"--size", "20000x20000", "--info"}, {"--info", "1..16384"}},
    {"WideJson", {"--size", "20000x8", "--json"}, {"--json", "1..16384"}},
    {"WideAnimation", {"--size", "16385x16385", "--animate", "rotation=0:2", "--png", "f-%d.png"},
     {"--animate", "1..16384"}},
    {"PngEmptyName", {"--png", ""}, {"--png"}},
    {"PngIsADirectory", {"--png", "sub"}, {"--png", "sub"}},
    {"EmfUnderMissingDirectory", {"--emf", "missing/out.emf"}, {"--emf", "missing/out.emf"}},
    {"SvgUnderRegularFile", {"--svg", "blocker/out.svg"}, {"--svg", "blocker/out.svg"}},
    {"RotationRepeated", {"--rotation", "1", "--rotation", "2"}, {"--rotation"}},
    {"SizeRepeated", {"--size", "5x5", "--size", "6x6"}, {"--size"}},
    {"PngRepeated", {"--png", "a.png", "--png", "b.png"}, {"--png"}},
    {"TwoOutputsOnOneFile", {"--png", "same.out", "--emf", "same.out"}, {"--png", "--emf"}},
    {"TwoOutputsOnStandardOutput", {"--png", "-", "--svg", "-"}, {"--png", "--svg", "standard output"}},
    {"InfoBesideAnOutputOnStandardOutput", {"--info", "--emf=-"}, {"--info", "--emf", "standard output"}},
    {"HugeValueIsCut", {"--rotation", std::string(131000, '1')}, {"--rotation", "0..360", "(131000 bytes)"}},
    {"HugeUnknownOptionIsCut", {"--" + std::string(100000, 'a')}, {"unknown option '--aaa", "(100002 bytes)"}},
    {"ManyUnknownShortOptions", {"-" + std::string(5000, 'q')}, {"unknown option '-qqq", "(5001 bytes)"}},
    // When one of several outputs fails, the ones already written go too,
    // whichever of them fails.
    {"FirstOfThreeOutputsFails",
     {"--size", "20x20", "--png", "sub", "--emf", "out.emf", "--svg", "out.svg", "--info"},
     {"--png"}},
    {"MiddleOfThreeOutputsFails",
     {"--size", "20x20", "--png", "out.png", "--emf", "missing/out.emf", "--svg", "out.svg",
      "--info"},
     {"--emf"}},
    {"LastOfThreeOutputsFails",
     {"--size", "20x20", "--png", "out.png", "--emf", "out.emf", "--svg", "blocker/out.svg",
      "--info"},
     {"--svg"}},
    // The name is too long for a directory entry, which the anonymous
    // temporary file only meets when it is given its name at the end.
    {"NameTooLongAfterAGoodOutput",
     {"--size", "20x20", "--png", "out.png", "--emf", std::string(300, 'a') + ".emf"},
     {"--emf", "too long"}},
    // Animations, refused before any frame is rendered or after a frame
    // could not be written, and always without a file left.
    {"AnimateUnknownBar", {"--animate", "zoom=0:10", "--gif", "a.gif"}, {"--animate", "rotation="}},
    {"AnimateWithoutTo", {"--animate", "rotation=5", "--gif", "a.gif"}, {"--animate", "FROM:TO"}},
    {"AnimateFractionalStep", {"--animate", "rotation=0:10:0.5", "--gif", "a.gif"},
     {"--animate", "STEP"}},
    {"AnimateRotationBeyondRange", {"--animate", "rotation=0:361", "--gif", "a.gif"},
     {"--animate", "0..360"}},
    {"AnimateRatioBeyondRange", {"--animate", "ratio=31:0", "--gif", "a.gif"},
     {"--animate", "0..30"}},
    {"AnimateDensityBelowRange", {"--animate", "density=9:20", "--gif", "a.gif"},
     {"--animate", "10..80"}},
    {"AnimateHugeNumber", {"--animate", "rotation=0:99999999999", "--gif", "a.gif"},
     {"--animate"}},
    {"AnimateZeroStep", {"--animate", "rotation=0:10:0", "--gif", "a.gif"}, {"--animate", "STEP"}},
    {"AnimateStepTheWrongWay", {"--animate", "rotation=10:0:2", "--gif", "a.gif"},
     {"--animate", "STEP"}},
    {"AnimateWithoutOutput", {"--animate", "rotation=0:10"}, {"--animate", "--gif", "--png"}},
    {"AnimateBarAlsoSet", {"--ratio", "3", "--animate", "ratio=0:10", "--gif", "a.gif"},
     {"--ratio", "--animate"}},
    {"AnimateWithSvg", {"--animate", "rotation=0:2", "--gif", "a.gif", "--svg", "a.svg"},
     {"--svg", "--animate"}},
    {"AnimateWithInfo", {"--animate", "rotation=0:2", "--gif", "a.gif", "--info"},
     {"--info", "--animate"}},
    {"AnimateRepeated",
     {"--animate", "rotation=0:2", "--animate", "ratio=0:2", "--gif", "a.gif"}, {"--animate"}},
    {"FramesWithoutNumber", {"--animate", "rotation=0:2", "--png", "frame.png"}, {"--png", "%d"}},
    {"FramesWithTwoNumbers", {"--animate", "rotation=0:2", "--png", "f%d-%04d.png"},
     {"--png", "%d"}},
    {"FramesWithOtherConversion", {"--animate", "rotation=0:2", "--png", "f%s.png"},
     {"--png", "%d"}},
    {"FramesWiderThanNineDigits", {"--animate", "rotation=0:2", "--png", "f%010d.png"},
     {"--png", "%0Nd", "1 to 9", "'f%010d.png'"}},
    {"FramesUnderMissingDirectory", {"--animate", "rotation=0:2", "--png", "missing/f%d.png"},
     {"--png", "missing/f0.png"}},
    {"GifIsOneOfTheFrames",
     {"--animate", "rotation=0:2", "--png", "f%d.png", "--gif", "f1.png"}, {"--gif", "frame 1"}},
    {"GifUnderRegularFile", {"--animate", "rotation=0:2", "--gif", "blocker/a.gif"},
     {"--gif", "blocker/a.gif"}},
    {"GifEmptyName", {"--gif", ""}, {"--gif"}},
    {"FpsTooHigh", {"--animate", "rotation=0:2", "--gif", "a.gif", "--fps", "51"},
     {"--fps", "1..50"}},
    {"FpsZero", {"--animate", "rotation=0:2", "--gif", "a.gif", "--fps", "0"}, {"--fps", "1..50"}},
    {"FpsWithoutGif", {"--animate", "rotation=0:2", "--png", "f%d.png", "--fps", "10"},
     {"--fps", "--gif"}},
    {"BounceWithoutAnimate", {"--bounce", "--gif", "a.gif"}, {"--bounce", "--animate"}},
    // Printed sheets.
    {"SheetUnknown", {"--sheet", "top", "--svg", "a.svg"}, {"--sheet", "fixed", "moving"}},
    {"SheetWithoutVectorOutput", {"--sheet", "both", "--png", "a.png"}, {"--sheet", "--pdf"}},
    {"OneSheetWithAView", {"--sheet", "moving", "--pdf", "a.pdf", "--png", "a.png"},
     {"--png", "--sheet"}},
    {"PdfEmptyName", {"--pdf", ""}, {"--pdf"}},
    {"PdfUnderMissingDirectory", {"--pdf", "missing/a.pdf"}, {"--pdf", "missing/a.pdf"}},
    {"PdfWithAnimation", {"--animate", "rotation=0:2", "--gif", "a.gif", "--pdf", "a.pdf"},
     {"--pdf", "--animate"}},
    {"PageUnknown", {"--pdf", "a.pdf", "--page", "A5"}, {"--page", "A4", "Letter"}},
    {"PageWithoutPdf", {"--svg", "a.svg", "--page", "A4"}, {"--page", "--pdf"}},
    {"PitchWithoutPdf", {"--svg", "a.svg", "--pitch-mm", "4"}, {"--pitch-mm", "--pdf"}},
    {"PageAndPitch", {"--pdf", "a.pdf", "--page", "A3", "--pitch-mm", "4"},
     {"--page", "--pitch-mm"}},
    {"PitchZero", {"--pdf", "a.pdf", "--pitch-mm", "0"}, {"--pitch-mm", "0.1.."}},
    {"PitchNegative", {"--pdf", "a.pdf", "--pitch-mm", "-4"}, {"--pitch-mm", "0.1.."}},
    {"PitchWithUnit", {"--pdf", "a.pdf", "--pitch-mm", "4mm"}, {"--pitch-mm", "0.1.."}},
    {"PitchNaN", {"--pdf", "a.pdf", "--pitch-mm", "nan"}, {"--pitch-mm", "0.1.."}},
    // 40 pitches with the margins, marks and caption beyond 200 inches, and at
    // 80 pitches sooner.
    {"PitchPageTooLarge", {"--pdf", "a.pdf", "--pitch-mm", "127"}, {"--pitch-mm", "0.1..125.6"}},
    {"PitchPageTooLargeWhenDense", {"--density", "80", "--pdf", "a.pdf", "--pitch-mm", "64"},
     {"--pitch-mm", "0.1..62.8"}},
    {"ExistingFileKeptWhenAnotherOutputFails",
     {"--size", "20x20", "--png", "keep.png", "--svg", "missing/out.svg"},
     {"--svg"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, RefusedCommandLine, ::testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// --info: the derived values of the start state and of settings whose values
// are known by hand.

constexpr int kAny = -1;

struct InfoCase {
  const char* name;
  std::vector<std::string> args;
  long double theta;
  long double red;
  int dd, rr, rr2, discs;  // kAny where the case does not pin it
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InfoValues : public RenderDir, public ::testing::WithParamInterface<InfoCase> {};

std::map<std::string, std::string> InfoLines(const QByteArray& out) {
  std::map<std::string, std::string> values;
  for (const QByteArray& line : out.split('\n')) {
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0) values[line.left(colon).toStdString()] = line.mid(colon + 2).toStdString();
  }
  return values;
}

// Within a few units in the last place of a 64-bit significand: a value
// computed in double precision is off by thousands of them.
void ExpectExtendedNear(const std::string& text, long double expected, const char* name) {
  const long double value = std::strtold(text.c_str(), nullptr);
  const long double tolerance =
      8 * std::numeric_limits<long double>::epsilon() * std::max(std::fabs(expected), 1.0L);
  EXPECT_LE(std::fabs(value - expected), tolerance)
      << name << " printed as " << text << ", expected about " << static_cast<double>(expected);
}

TEST_P(InfoValues, PrintsTheDerivedValues) {
  const InfoCase& c = GetParam();
  QStringList args = Args(c.args);
  args << "--info" << "--size" << "16x16";
  const RenderResult r = Render(args);
  const std::string run = r.Describe(args);
  ASSERT_FALSE(r.crashed) << run;
  ASSERT_EQ(r.exitCode, 0) << run;
  EXPECT_TRUE(r.err.isEmpty()) << run;

  const auto v = InfoLines(r.out);
  const std::vector<std::string> names = {"theta", "red", "dd", "rr", "rr2", "discs", "view"};
  // Then one line of moiré fringes per family of rows, the open areas, the
  // light through both sheets, a line per visible beat or one saying there is none, and a line per beat
  // longer than the picture (their numbers are checked against pictures in test_render_moire).
  const bool square = args.contains("square");
  const qsizetype families = square ? 2 : 3;
  const qsizetype beats = r.out.count("\nvisible beat: ") + r.out.count("\nvisible beats: none\n") +
                          r.out.count("\nbeat longer than the picture: ");
  EXPECT_GE(beats, 1) << run;
  EXPECT_EQ(r.out.count('\n'), static_cast<qsizetype>(names.size()) + families + 2 + beats) << run;
  EXPECT_EQ(r.out.count("\nlight through both: "), 1) << run;
  EXPECT_EQ(r.out.count("\nmoire of rows at "), families) << run;
  // The holes' share of a lattice cell: dd squared in the square lattice,
  // sqrt(3) / 2 dd squared in the hexagonal one, the moving sheet's cell
  // shrunk by red in both directions.
  if (c.dd != kAny && c.rr != kAny && c.rr2 != kAny) {
    const double cell = (square ? 1.0 : std::sqrt(3.0) / 2) * c.dd * c.dd;
    const double pi = std::numbers::pi;
    char expected[96];
    std::snprintf(expected, sizeof expected, "fixed %.2f %%, moving %.2f %%", 100 * pi * c.rr * c.rr / cell,
                  100 * pi * c.rr2 * c.rr2 / (cell * double(c.red) * double(c.red)));
    ASSERT_TRUE(v.contains("open area")) << run;
    EXPECT_EQ(v.at("open area"), expected) << run;
  }
  for (const std::string& n : names) ASSERT_TRUE(v.contains(n)) << n << " missing\n" << run;
  ExpectExtendedNear(v.at("theta"), c.theta, "theta");
  ExpectExtendedNear(v.at("red"), c.red, "red");
  const std::pair<const char*, int> integers[] = {
      {"dd", c.dd}, {"rr", c.rr}, {"rr2", c.rr2}, {"discs", c.discs}};
  for (const auto& [n, expected] : integers) {
    if (expected != kAny) {
      EXPECT_EQ(v.at(n), std::to_string(expected)) << n << "\n" << run;
    }
  }
  EXPECT_EQ(v.at("view"), "16 x 16, 0.004 pixels per unit") << run;
  EXPECT_EQ(Listing(dir_.path()), before_) << "--info alone writes no file";
}

constexpr long double kPi = std::numbers::pi_v<long double>;

const InfoCase kInfoCases[] = {
    {"StartState", {}, kPi / 36, 1, 100, 33, 33, 1512},
    {"StartStateSpelledOut",
     {"--rotation", "10", "--ratio", "0", "--density", "40", "--pattern", "hex", "--method",
      "merge"},
     kPi / 36, 1, 100, 33, 33, 1512},
    {"SquareCoarsest", {"--pattern", "square", "--density", "10"}, kPi / 36, 1, 400, 148, 148, 81},
    {"HexagonalCoarsest", {"--density", "10"}, kPi / 36, 1, 400, 132, 132, 93},
    {"PitchTieGoesToEven", {"--density", "64"}, kPi / 36, 1, 62, kAny, kAny, kAny},
    {"HalfTurn", {"--rotation", "360"}, kPi, 1, 100, 33, 33, kAny},
    {"SmallestRatio", {"--ratio", "30"}, kPi / 36, 0.7L, 100, 33, 23, kAny},
    {"ExtendedPrecisionTies",
     {"--rotation", "0", "--ratio", "30", "--density", "80"}, 0, 0.7L, 50, 16, 11, kAny},
    {"SquareXorRadiusTie",
     {"--pattern", "square", "--method", "xor", "--density", "16"}, kPi / 36, 1, 250, 112, 112,
     kAny},
    {"HexagonalXorRadius", {"--method", "xor", "--density", "80"}, kPi / 36, 1, 50, 20, 20, kAny},
    {"SquareMergeRadiusTie", {"--pattern", "square", "--density", "80"}, kPi / 36, 1, 50, 18, 18,
     kAny},
};

INSTANTIATE_TEST_SUITE_P(Cli, InfoValues, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files written by good command lines.

enum Kind { kPng, kEmf, kSvg };

struct Output {
  Kind kind;
  const char* path;
};

struct WriteCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<Output> outputs;
  int width, height;  // the size the PNG must have
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WrittenFiles : public RenderDir, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WrittenFiles, AreCompleteAndNothingElseIsLeft) {
  const WriteCase& c = GetParam();
  const QStringList args = Args(c.args);
  const RenderResult r = Render(args);
  const std::string run = r.Describe(args);
  ASSERT_FALSE(r.crashed) << run;
  ASSERT_EQ(r.exitCode, 0) << run;
  EXPECT_TRUE(r.err.isEmpty()) << run;
  EXPECT_EQ(r.out.isEmpty(), !args.contains("--info")) << run;

  QStringList expected = before_;
  for (const Output& o : c.outputs) {
    const QString path = Path(o.path);
    std::string why;
    bool complete = false;
    switch (o.kind) {
      case kPng: complete = IsCompletePng(path, QSize(c.width, c.height), &why); break;
      case kEmf: complete = IsCompleteEmf(path, &why); break;
      case kSvg: complete = IsCompleteSvg(path, &why); break;
    }
    EXPECT_TRUE(complete) << o.path << ": " << why << "\n" << run;
    if (!expected.contains(o.path)) expected << o.path;
  }
  expected.sort();
  EXPECT_EQ(Listing(dir_.path()), expected) << "only the outputs are added\n" << run;
}

const WriteCase kWriteCases[] = {
    {"PngAtGivenSize", {"--png", "out.png", "--size", "120x80"}, {{kPng, "out.png"}}, 120, 80},
    {"PngOnePixel", {"--png", "out.png", "--size", "1x1"}, {{kPng, "out.png"}}, 1, 1},
    {"PngTallAndThin", {"--size", "1x300", "--png", "out.png"}, {{kPng, "out.png"}}, 1, 300},
    {"PngAtDefaultSize", {"--png", "out.png"}, {{kPng, "out.png"}}, 698, 621},
    {"PngSizeWithEquals", {"--size=33x44", "--png=out.png"}, {{kPng, "out.png"}}, 33, 44},
    {"EmfOfTheLogicalSquare", {"--emf", "out.emf", "--size", "50x50"}, {{kEmf, "out.emf"}}, 0, 0},
    {"SvgOfTheLogicalSquare",
     {"--svg", "out.svg", "--method", "xor", "--size", "50x50"}, {{kSvg, "out.svg"}}, 0, 0},
    {"AllThreeWithInfo",
     {"--size", "64x48", "--png", "a.png", "--emf", "sub/b.emf", "--svg", "c.svg", "--info"},
     {{kPng, "a.png"}, {kEmf, "sub/b.emf"}, {kSvg, "c.svg"}}, 64, 48},
    {"ReplacesAnExistingFile", {"--size", "10x12", "--png", "keep.png"}, {{kPng, "keep.png"}},
     10, 12},
    {"PngToAFileNamedLikeAnOption", {"--size", "8x8", "--png", "./-"}, {{kPng, "-"}}, 8, 8},
    {"UnicodeFileName", {"--size", "8x8", "--svg", "m\u00f6ir\u00e9-\u5149.svg"},
     {{kSvg, "m\u00f6ir\u00e9-\u5149.svg"}}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cli, WrittenFiles, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The PNG carries the bitmap's own colours: in exclusive-or only white and
// blue, so red and blue swapped on the way out would show.
TEST_F(RenderDir, XorPngIsWhiteAndBlueOnly) {
  const QStringList args = {"--method", "xor", "--size", "90x70", "--png", "xor.png"};
  const RenderResult r = Render(args);
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  QImage image(Path("xor.png"));
  ASSERT_FALSE(image.isNull());
  image = image.convertToFormat(QImage::Format_RGB32);
  std::map<QRgb, int> seen;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++seen[image.pixel(x, y) & 0xffffffu];
  }
  std::string colours;
  for (const auto& [rgb, n] : seen) colours += QColor(rgb).name().toStdString() + " ";
  EXPECT_EQ(seen.size(), 2u) << colours;
  EXPECT_TRUE(seen.contains(0xffffffu)) << colours;
  EXPECT_TRUE(seen.contains(0x0000ffu)) << colours;
}

TEST_F(RenderDir, HelpNamesEveryOptionAndWritesNothing) {
  const QStringList args = {"--help", "--png", "out.png"};
  const RenderResult r = Render(args);
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  for (const char* option : {"--rotation", "--ratio", "--density", "--pattern", "--method",
                             "--size", "--png", "--emf", "--svg", "--info", "--json", "--gif",
                             "--animate", "--bounce", "--fps", "--sheet", "--pdf", "--page",
                             "--pitch-mm", "--version", "- is standard output"}) {
    EXPECT_TRUE(r.out.contains(option)) << option << "\n" << r.Describe(args);
  }
  EXPECT_EQ(Listing(dir_.path()), before_);
}

// The command line offers exactly the rows of the core's tables: the help
// names each lattice kind and drawing method, each is accepted and draws
// what its row says, and any other name is refused with the list.
TEST_F(RenderDir, PatternAndMethodAreExactlyTheTablesRows) {
  const QStringList help = {"--help"};
  const RenderResult h = Render(help);
  ASSERT_EQ(h.exitCode, 0) << h.Describe(help);
  QStringList kinds, methods;
  for (const LatticeKind& k : kLatticeKinds) kinds << QString::fromUtf8(k.name.data(), k.name.size());
  for (const DrawingMethod& m : kDrawingMethods) methods << QString::fromUtf8(m.name.data(), m.name.size());
  EXPECT_TRUE(h.out.contains(("--pattern <" + kinds.join('|') + ">").toUtf8())) << h.Describe(help);
  EXPECT_TRUE(h.out.contains(("--method <" + methods.join('|') + ">").toUtf8())) << h.Describe(help);

  for (const LatticeKind& k : kLatticeKinds) {
    for (const DrawingMethod& m : kDrawingMethods) {
      const QStringList args = {"--pattern", QString::fromUtf8(k.name.data(), k.name.size()), "--method",
                                QString::fromUtf8(m.name.data(), m.name.size()), "--density", "40", "--json"};
      const RenderResult r = Render(args);
      ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
      // The radius is the row's: 100 units of pitch at density 40.
      const int rr = QJsonDocument::fromJson(r.out).object()["rr"].toInt();
      EXPECT_EQ(rr, k.RadiusHundredths(m.ColorType)) << r.Describe(args);
    }
  }
  const char* const strangers[] = {"no such row", "brick", "and", "Square", "HEX", "", "4", "6", "squares", "hex "};
  for (const char* stranger : strangers) {
    for (const char* option : {"--pattern", "--method"}) {
      // A name some later row may take is a stranger only while no row has it.
      if ((std::string_view(option) == "--pattern" ? kinds : methods).contains(stranger)) continue;
      const QStringList args = {option, stranger, "--info"};
      const RenderResult r = Render(args);
      EXPECT_EQ(r.exitCode, 2) << r.Describe(args);
      const QStringList& names = std::string_view(option) == "--pattern" ? kinds : methods;
      for (const QString& name : names) EXPECT_TRUE(r.err.contains(name.toUtf8())) << r.Describe(args);
    }
  }
  EXPECT_EQ(Listing(dir_.path()), before_);
}

// --version prints the program's name and the project's version, and does
// nothing else, whatever else is asked.
TEST_F(RenderDir, VersionPrintsTheVersionAndWritesNothing) {
  const QStringList args = {"--version", "--png", "out.png"};
  const RenderResult r = Render(args);
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  EXPECT_EQ(r.out, QByteArray("velmora-render " VELMORA_VERSION "\n")) << r.Describe(args);
  EXPECT_TRUE(r.err.isEmpty()) << r.Describe(args);
  EXPECT_EQ(Listing(dir_.path()), before_);
}

// The picture depends only on its square: at the same height, views of
// different widths hold the same square, merely placed elsewhere. Widths
// whose rows the bitmap pads (1024, 2048) beside ones it does not catch a
// PNG read with the wrong row length, which shears the picture.
TEST_F(RenderDir, TheSquareIsTheSameWhateverTheRowLengthOfTheBitmap) {
  struct Pair {
    int padded, plain;
  };
  for (const Pair& widths : {Pair{1024, 1040}, Pair{2048, 2000}}) {
    QImage squares[2];
    for (int i = 0; i < 2; ++i) {
      const int width = i == 0 ? widths.padded : widths.plain;
      const QString name = QStringLiteral("w%1.png").arg(width);
      const QStringList args = {"--size", QStringLiteral("%1x600").arg(width), "--rotation", "17",
                                "--ratio", "9", "--density", "60", "--png", name};
      const RenderResult r = Render(args);
      ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
      const QImage image = QImage(Path(name)).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(image.size(), QSize(width, 600)) << r.Describe(args);
      // The square is centred; everything beside it is white.
      const int left = width / 2 - 300;
      for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < width; ++x) {
          if (x >= left && x < left + 600) continue;
          ASSERT_EQ(image.pixel(x, y), 0xffffffffu) << "width " << width << " at " << x << ", " << y;
        }
      }
      squares[i] = image.copy(left, 0, 600, 600);
    }
    EXPECT_TRUE(squares[0] == squares[1]) << widths.padded << " against " << widths.plain;
  }
}

}  // namespace
}  // namespace velmora::cli
