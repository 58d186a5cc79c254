// The SVG rendered by a real renderer (rsvg-convert) against the bitmap the
// redraw makes of the same picture.
#include "error_details.h"
#include "export/svg.h"
#include "model/parameters.h"
#include "picture/metafile.h"
#include "raster/bitmap.h"
#include "raster/play.h"
#include "render/redraw.h"
#include "sketch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Renders the SVG at size x size pixels; returns the colours, rows top down,
// as 0x00BBGGRR.
std::vector<TColor> Render(const std::string& svg, int size) {
  char path[] = "/tmp/velmora-svg-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  const bool written = write(fd, svg.data(), svg.size()) == static_cast<ssize_t>(svg.size());
  close(fd);
  if (!written) {
    unlink(path);
    throw std::runtime_error(std::string("cannot write ") + path);
  }
  const std::string n = std::to_string(size);
  const std::string command =
      "rsvg-convert -w " + n + " -h " + n + " '" + std::string(path) + "' | convert png:- -depth 8 rgb:-";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    unlink(path);
    throw std::runtime_error("cannot run: " + command);
  }
  std::vector<std::uint8_t> rgb;
  std::uint8_t buf[1 << 16];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;) rgb.insert(rgb.end(), buf, buf + got);
  const int status = pclose(pipe);
  unlink(path);
  const std::size_t pixels = static_cast<std::size_t>(size) * size;
  if (status != 0 || rgb.size() != pixels * 3) {
    throw std::runtime_error("'" + command + "' exited with " + std::to_string(status) + " and gave " +
                             std::to_string(rgb.size()) + " bytes for " + std::to_string(pixels) + " pixels");
  }
  std::vector<TColor> colours(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    colours[i] = TColor{rgb[3 * i]} | TColor{rgb[3 * i + 1]} << 8 | TColor{rgb[3 * i + 2]} << 16;
  }
  return colours;
}

std::string Hex(TColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%06X", c);
  return buf;
}

// Share of pixels where the rendering shows the bitmap's colour, and every
// rendered colour outside `allowed` with its pixel count.
struct Comparison {
  double agreement = 0;
  std::map<TColor, std::size_t> foreign;
  std::string firstDifferences;
};

Comparison Compare(const std::vector<TColor>& rendered, const TBitmap& bitmap, const std::set<TColor>& allowed) {
  Comparison c;
  std::size_t same = 0;
  std::size_t listed = 0;
  std::ostringstream diffs;
  const int w = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < w; ++x) {
      const TColor got = rendered[static_cast<std::size_t>(y) * w + x];
      const TColor want = bitmap.ColorAt(x, y);
      if (got == want) {
        ++same;
      } else if (listed++ < 5) {
        diffs << " (" << x << ", " << y << ") " << Hex(got) << " for " << Hex(want);
      }
      if (!allowed.empty() && allowed.count(got) == 0) ++c.foreign[got];
    }
  }
  c.agreement = static_cast<double>(same) / (static_cast<double>(w) * bitmap.Height());
  c.firstDifferences = diffs.str();
  return c;
}

std::string Describe(const std::map<TColor, std::size_t>& foreign) {
  std::string s;
  for (const auto& [colour, count] : foreign) s += " " + Hex(colour) + " x" + std::to_string(count);
  return s;
}

class SvgRendering : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCommand("rsvg-convert")) {
      GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin); "
                      "the SVG cannot be rendered for comparison";
    }
  }
};

struct RedrawCase {
  const char* name;
  ScrollPositions positions;
  int mode;
  int ColorType;
  int size;  // the paint box is size x size, so the view square is the whole bitmap
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class SvgAgainstRedraw : public SvgRendering, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(SvgAgainstRedraw, ShowsTheColoursOfTheBitmap) {
  const RedrawCase& c = GetParam();
  Velmora v;
  v.DrawVelmora(SettingsOf(c.positions, c.mode, c.ColorType), c.size, c.size);
  ASSERT_EQ(ViewSquare(c.size, c.size), (TRect{0, 0, c.size, c.size}));

  const std::string svg = WriteSvg(*v.Mfile);
  const std::set<TColor> allowed =
      c.ColorType == kColorMerge ? std::set<TColor>{0x790000, 0xF70000, 0xF90000, clWhite}
                                 : std::set<TColor>{clBlue, clWhite};
  const Comparison cmp = Compare(Render(svg, c.size), v.wbm, allowed);
  EXPECT_TRUE(cmp.foreign.empty()) << "colours the bitmap cannot have:" << Describe(cmp.foreign);
  EXPECT_GE(cmp.agreement, 0.99) << "first differences:" << cmp.firstDifferences;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SvgAgainstRedraw,
    ::testing::Values(RedrawCase{"StartMerge", {10, 0, 40}, kModeHexagonal, kColorMerge, 620},
                      RedrawCase{"StartXor", {10, 0, 40}, kModeHexagonal, kColorXor, 620},
                      RedrawCase{"SquareMerge", {10, 0, 40}, kModeSquare, kColorMerge, 1000},
                      RedrawCase{"SquareXor", {10, 0, 40}, kModeSquare, kColorXor, 1000},
                      RedrawCase{"TurnedShrunkMerge", {90, 30, 20}, kModeHexagonal, kColorMerge, 620},
                      RedrawCase{"TurnedShrunkXor", {90, 30, 20}, kModeHexagonal, kColorXor, 1000},
                      RedrawCase{"DensestXor", {10, 0, 80}, kModeHexagonal, kColorXor, 1000},
                      // the sheets coincide: every hole is a double hole
                      RedrawCase{"CoincidentXor", {0, 0, 40}, kModeHexagonal, kColorXor, 620},
                      RedrawCase{"CoincidentMerge", {0, 0, 40}, kModeSquare, kColorMerge, 620}),
    [](const ::testing::TestParamInfo<RedrawCase>& info) { return std::string(info.param.name); });

struct SketchCase {
  const char* name;
  Sketch sketch;
};

void PrintTo(const SketchCase& c, std::ostream* os) { *os << c.name; }

class SvgAgainstPlayback : public SvgRendering, public ::testing::WithParamInterface<SketchCase> {};

TEST_P(SvgAgainstPlayback, ShowsThePlayedColours) {
  const Sketch& s = GetParam().sketch;
  const TMetafile picture = Record(s);
  constexpr int kSize = 400;  // ten pixels per unit, so half units fall between pixels
  TBitmap bitmap;
  bitmap.SetSize(kSize, kSize);
  Play(picture, bitmap, {0, 0, kSize, kSize});
  if (s.method == pmMerge) bitmap.ReplaceColor(s.c1 | s.c2, clWhite);

  const Comparison cmp = Compare(Render(WriteSvg(picture), kSize), bitmap, {});
  EXPECT_GE(cmp.agreement, 0.99) << "first differences:" << cmp.firstDifferences;
}

INSTANTIATE_TEST_SUITE_P(
    Sketches, SvgAgainstPlayback,
    ::testing::Values(
        // Colours with distinct bytes show a swapped byte order; odd
        // diameters put centres on half units.
        SketchCase{"MergeOddDiameters",
                   {0x102030, 0x405060, 0x0a0b0c, pmMerge, {{3, 3, 18, 18}, {21, 5, 36, 20}}, {{12, 9, 29, 26}}}},
        SketchCase{"XorOtherColours",
                   {0x102030, 0x405060, 0x0a0b0c, pmXor, {{3, 3, 18, 18}, {21, 5, 36, 20}}, {{12, 9, 29, 26}}}},
        // Overlapping fixed discs are one hole; their double holes overlap.
        SketchCase{"XorOverlappingFixedDiscs",
                   {clWhite, clBlue, clYellow, pmXor, {{4, 4, 24, 24}, {14, 4, 34, 24}}, {{10, 14, 30, 34}}}},
        // A moving disc inside a fixed one, and a fixed one inside a moving one.
        SketchCase{"MergeNestedDiscs",
                   {0x790000, 0xF70000, 0xF80000, pmMerge, {{2, 2, 22, 22}, {28, 28, 32, 32}}, {{8, 9, 16, 17}, {25, 25, 35, 35}}}},
        // Discs reaching beyond the square are cut at its edge.
        SketchCase{"MergeBeyondTheSquare",
                   {0x790000, 0xF70000, 0xF80000, pmMerge, {{-6, -6, 14, 14}}, {{0, 0, 20, 20}, {30, 30, 50, 50}}}}),
    [](const ::testing::TestParamInfo<SketchCase>& info) { return std::string(info.param.name); });

// Plain layers only: no raster operation, blend, mask or filter for a
// renderer to ignore, one clip (the logical square), and fills in exactly
// the colours the bitmap shows, written #rrggbb.
TEST(SvgForm, PlainLayersInTheColoursOfTheBitmap) {
  struct FormCase {
    int ColorType;
    std::set<std::string> fills;
  };
  for (const FormCase& c : {FormCase{kColorMerge, {"#000079", "#0000f7", "#0000f9", "#ffffff"}},
                            FormCase{kColorXor, {"#0000ff", "#ffffff"}}}) {
    SCOPED_TRACE("ColorType " + std::to_string(c.ColorType));
    Velmora v;
    v.DrawVelmora({{10, 0, 40}, kStartKind, &DrawingMethodOf(c.ColorType)}, 620, 620);
    const std::string svg = WriteSvg(*v.Mfile);
    std::set<std::string> fills;
    for (std::size_t at = svg.find("fill=\""); at != std::string::npos; at = svg.find("fill=\"", at + 1)) {
      fills.insert(svg.substr(at + 6, 7));
    }
    EXPECT_EQ(fills, c.fills);
    EXPECT_NE(svg.find("viewBox=\"0 0 4000 4000\""), std::string::npos);
    EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"4000\" height=\"4000\"/></clipPath>"), std::string::npos);
    for (const char* absent : {"blend", "mask", "filter", "opacity", "<use", "xlink"}) {
      EXPECT_EQ(svg.find(absent), std::string::npos) << absent;
    }
    std::size_t clips = 0;
    for (std::size_t at = svg.find("<clipPath"); at != std::string::npos; at = svg.find("<clipPath", at + 1)) ++clips;
    EXPECT_EQ(clips, 1u);
  }
}

// The clip path takes the id it is given; crisp edges are asked for on the
// group that holds the layers, which a program pasting the SVG keeps, not on
// the root element, which it drops. Ids that would break the document out of
// its attribute or the url() are refused.
TEST(SvgForm, ClipPathIdAndCrispEdgesOnTheGroup) {
  Velmora v;
  v.DrawVelmora({{10, 0, 20}, kStartKind, &DrawingMethodOf(kColorXor)}, 100, 100);
  const std::string svg = WriteSvg(*v.Mfile, "velmora-0123abcd");
  EXPECT_NE(svg.find("<clipPath id=\"velmora-0123abcd\">"), std::string::npos);
  EXPECT_NE(svg.find("<g clip-path=\"url(#velmora-0123abcd)\" shape-rendering=\"crispEdges\">"), std::string::npos);
  EXPECT_GT(svg.find("shape-rendering"), svg.find("<g "));  // not on the root
  EXPECT_EQ(svg.find("shape-rendering", svg.find("shape-rendering") + 1), std::string::npos);
  EXPECT_EQ(WriteSvg(*v.Mfile), WriteSvg(*v.Mfile, "square"));
  for (const char* bad : {"", "1abc", "-abc", "a b", "a\"b", "a)b", "a>b", "caf\xc3\xa9"}) {
    EXPECT_THROW(WriteSvg(*v.Mfile, bad), std::invalid_argument) << bad;
    const auto d = ThrownDetails([&] { WriteSvg(*v.Mfile, bad); });
    ASSERT_TRUE(d.has_value()) << bad;
    EXPECT_EQ(d->Kind(), ErrorKind::kSvgId) << bad;
  }
}

// Where a moving hole meets a fixed one the corners of their common part are
// irrational in general: written to a hundredth, without trailing zeros or
// a sign on zero, and whole where they fall on whole units.
TEST(SvgForm, CornersOfDoubleHolesToAHundredth) {
  // Radius 10 with centres 6 apart: corners at (3, +-sqrt(91)) = (3, +-9.539...);
  // centres 16 apart: corners at (38, 30 +- 6).
  const Sketch s{0x790000, 0xF70000, 0xF80000, pmMerge,
                 {{-10, -10, 10, 10}, {20, 20, 40, 40}},
                 {{-4, -10, 16, 10}, {36, 20, 56, 40}}};
  const std::string svg = WriteSvg(Record(s));
  for (const char* corner : {"M3 9.54A", " 3 -9.54A", "M38 36A", " 38 24A"}) {
    EXPECT_NE(svg.find(corner), std::string::npos) << corner;
  }
  for (const char* wrong : {".0 ", ".0A", "-0 ", "-0A", "9.539", "9.55"}) {
    EXPECT_EQ(svg.find(wrong), std::string::npos) << wrong;
  }
}

}  // namespace
}  // namespace velmora
