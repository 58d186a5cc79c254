// The EMF of plain layers played by a player written here, which knows no
// raster operation: it must draw the view bitmap, with differences only on
// the edges of the holes, at every method, lattice and kind of overlap.
#include "support/emf_player.h"
#include "error_details.h"
#include "export/emf_layers.h"
#include "model/parameters.h"
#include "render/redraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct LayersCase {
  const char* name;
  int mode;
  int ColorType;
  ScrollPositions positions;
  int W, H;
};

void PrintTo(const LayersCase& c, std::ostream* os) { *os << c.name; }

class EmfLayers : public ::testing::TestWithParam<LayersCase> {};

TEST_P(EmfLayers, PlayedWithoutRasterOperationsGivesTheView) {
  const LayersCase& c = GetParam();
  Velmora v;
  v.DrawVelmora(SettingsOf(c.positions, c.mode, c.ColorType), c.W, c.H);
  const std::vector<std::uint8_t> emf = WriteLayersEmf(*v.Mfile, ViewSquare(c.W, c.H), c.W, c.H, kDevice96Dpi);
  const TBitmap played = test::PlayLayersEmf(emf);
  ASSERT_EQ(played.Width(), c.W);
  ASSERT_EQ(played.Height(), c.H);
  const test::EdgeDifferences d = test::CompareOnEdges(v.wbm, played);
  EXPECT_EQ(d.elsewhere, 0) << "first at (" << d.firstX << ", " << d.firstY << ")";
  // A shape drawn a pixel too large or small all round would stay on the
  // edges; it would also touch far more of them than rounding does.
  EXPECT_LT(d.onEdges, long{c.W} * c.H / 50) << d.onEdges << " edge pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EmfLayers,
    ::testing::Values(
        // Large holes: lenses of every size where the sheets cross.
        LayersCase{"HexagonalXorLargeHoles", kModeHexagonal, kColorXor, {20, 10, 10}, 300, 300},
        LayersCase{"HexagonalMergeLargeHoles", kModeHexagonal, kColorMerge, {20, 10, 10}, 300, 300},
        LayersCase{"SquareXorLargeHoles", kModeSquare, kColorXor, {90, 5, 12}, 260, 200},
        LayersCase{"SquareMergeLargeHoles", kModeSquare, kColorMerge, {90, 5, 12}, 200, 260},
        // The start state, wider than high, so the view square sits in white.
        LayersCase{"HexagonalXorStart", kModeHexagonal, kColorXor, {10, 0, 40}, 400, 300},
        LayersCase{"HexagonalMergeStart", kModeHexagonal, kColorMerge, {10, 0, 40}, 400, 300},
        // No turn and no shrink: every moving hole lies on a fixed one.
        LayersCase{"SquareXorCoincident", kModeSquare, kColorXor, {0, 0, 15}, 240, 240},
        LayersCase{"HexagonalMergeCoincident", kModeHexagonal, kColorMerge, {0, 0, 15}, 240, 240},
        // Densest, shrunk most, turned furthest.
        LayersCase{"SquareXorDensest", kModeSquare, kColorXor, {360, 30, 80}, 320, 320}),
    [](const ::testing::TestParamInfo<LayersCase>& info) { return std::string(info.param.name); });

TEST(EmfLayersInput, RejectedWhereItEnters) {
  Velmora v;
  v.DrawVelmora({{10, 0, 40}}, 64, 48);
  struct Bad {
    TRect dest;
    int W, H;
  };
  for (const Bad& b : {Bad{{0, 0, 48, 48}, 0, 48}, Bad{{0, 0, 48, 48}, 64, -1}, Bad{{8, 0, 8, 48}, 64, 48}}) {
    EXPECT_THROW(WriteLayersEmf(*v.Mfile, b.dest, b.W, b.H, kDevice96Dpi), std::invalid_argument)
        << b.W << " x " << b.H;
  }
  EXPECT_THROW(WriteLayersEmf(*v.Mfile, ViewSquare(64, 48), 64, 48, ReferenceDevice{960, 960, 0, 254}),
               std::invalid_argument);
}

}  // namespace
}  // namespace velmora
