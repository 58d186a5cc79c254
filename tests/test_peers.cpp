// The benchmark's peers (bench/peers.h) draw the redraw's picture: the same
// colours, and every pixel where a peer differs from the redraw lies on the
// rim of a disc of either sheet, where rounding decides and not the picture.
#include "peers.h"
#include "render/redraw.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr double kRimPixels = 1.5;  // how far from a rim a peer may differ

// The discs of a recorded picture sorted into square cells of the logical
// square, each disc into every cell within `reach` of it, so that the rims
// near a point are found among a few discs.
class RimIndex {
 public:
  RimIndex(const TMetafile& picture, double reach) {
    for (const MetaRecord& r : picture.Records()) {
      if (r.kind != RecordKind::Ellipse) continue;
      const Disc d{(r.rect.Left + r.rect.Right) / 2.0, (r.rect.Top + r.rect.Bottom) / 2.0,
                   (r.rect.Right - r.rect.Left) / 2.0};
      const int i = static_cast<int>(discs_.size());
      discs_.push_back(d);
      const int cx0 = Cell(d.x - d.r - reach), cx1 = Cell(d.x + d.r + reach);
      const int cy0 = Cell(d.y - d.r - reach), cy1 = Cell(d.y + d.r + reach);
      for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) cells_[cy * kCells + cx].push_back(i);
    }
  }

  // Distance from (x, y) to the nearest rim of a disc, in logical units;
  // beyond `reach` it may be reported as infinite.
  double Distance(double x, double y) const {
    double best = std::numeric_limits<double>::infinity();
    for (int i : cells_[Cell(y) * kCells + Cell(x)]) {
      const Disc& d = discs_[i];
      best = std::min(best, std::fabs(std::hypot(x - d.x, y - d.y) - d.r));
    }
    return best;
  }

  std::size_t DiscCount() const { return discs_.size(); }

 private:
  struct Disc {
    double x, y, r;
  };
  static constexpr int kCells = 40;
  static constexpr double kCellSide = 4000.0 / kCells;
  static int Cell(double v) { return std::clamp(static_cast<int>(std::floor(v / kCellSide)), 0, kCells - 1); }

  std::vector<Disc> discs_;
  std::vector<std::vector<int>> cells_ = std::vector<std::vector<int>>(kCells * kCells);
};

struct PeerCase {
  const char* name;
  int mode;
  int ColorType;
  ScrollPositions positions;
  int W, H;
};

const PeerCase kCases[] = {
    {"HexMergeDensest", kModeHexagonal, kColorMerge, {10, 0, 80}, 698, 621},
    {"HexMergeDefault", kModeHexagonal, kColorMerge, {10, 0, 40}, 698, 621},
    {"HexMergeDensestSmall", kModeHexagonal, kColorMerge, {10, 0, 80}, 256, 256},
    {"HexXorTurnedShrunk", kModeHexagonal, kColorXor, {37, 12, 80}, 256, 256},
    {"HexXorUnturnedShrunk", kModeHexagonal, kColorXor, {0, 10, 40}, 698, 621},
    {"SquareMergeTurnedShrunk", kModeSquare, kColorMerge, {120, 30, 80}, 698, 621},
    {"SquareMergeDefaultSmall", kModeSquare, kColorMerge, {10, 0, 40}, 256, 256},
    {"SquareXorDefault", kModeSquare, kColorXor, {250, 5, 40}, 698, 621},
    {"SquareXorDensestTall", kModeSquare, kColorXor, {200, 20, 80}, 300, 512},
    {"HexMergeSparse", kModeHexagonal, kColorMerge, {45, 25, 10}, 698, 621},
};

struct PeerFunction {
  const char* name;
  void (*draw)(const peers::Setting&, QImage&);
};

const PeerFunction kPeers[] = {
    {"Transformed", peers::DrawTransformed},
    {"IntegerRects", peers::DrawIntegerRects},
    {"PerPixel", peers::DrawPerPixel},
};

class PeersAgainstRedraw : public testing::TestWithParam<std::tuple<PeerCase, PeerFunction>> {};

TEST_P(PeersAgainstRedraw, SamePictureUpToDiscRims) {
  const auto& [c, peer] = GetParam();
  Velmora v;
  v.DrawVelmora(SettingsOf(c.positions, c.mode, c.ColorType), c.W, c.H);
  ASSERT_EQ(v.wbm.Width(), c.W);
  ASSERT_EQ(v.wbm.Height(), c.H);

  // The image holds a colour of no picture, as a reused image holds the
  // last picture: a peer must write every pixel.
  QImage image(c.W, c.H, QImage::Format_RGB32);
  image.fill(0xff123456u);
  peer.draw(SettingsOf(c.positions, c.mode, c.ColorType), image);
  ASSERT_EQ(image.size(), QSize(c.W, c.H));
  ASSERT_EQ(image.format(), QImage::Format_RGB32);

  const TRect view = ViewSquare(c.W, c.H);
  const double unitsPerPixel = 4000.0 / view.Width();
  const RimIndex rims(*v.Mfile, (kRimPixels + 1) * unitsPerPixel);
  ASSERT_GT(rims.DiscCount(), 0u);

  std::set<Pixel> ours, theirs;
  long differing = 0;
  long farOff = 0;
  double farthest = 0;  // of the differing pixels from a rim, in pixels
  std::string firstFar;
  for (int y = 0; y < c.H; ++y) {
    const auto* line = reinterpret_cast<const Pixel*>(image.constScanLine(y));
    for (int x = 0; x < c.W; ++x) {
      const Pixel a = v.wbm.PixelAt(x, y);
      const Pixel b = line[x];
      ours.insert(a);
      theirs.insert(b);
      if (a == b) continue;
      ++differing;
      double distance = std::numeric_limits<double>::infinity();
      if (x >= view.Left && x < view.Right && y >= view.Top && y < view.Bottom) {
        distance = rims.Distance((x - view.Left + 0.5) * unitsPerPixel,
                                 (y - view.Top + 0.5) * unitsPerPixel) /
                   unitsPerPixel;
      }
      farthest = std::max(farthest, distance);
      if (distance > kRimPixels && farOff++ == 0) {
        char where[160];
        std::snprintf(where, sizeof where, "(%d, %d): ours %08x, the peer's %08x, %.2f px from a rim", x,
                      y, a, b, distance);
        firstFar = where;
      }
    }
  }
  std::printf("[ peer     ] %-12s %-24s %4d x %-4d %7ld of %8ld pixels differ, farthest %.2f px from a rim\n",
              peer.name, c.name, c.W, c.H, differing, static_cast<long>(c.W) * c.H, farthest);

  EXPECT_EQ(theirs, ours) << "the peer's picture has other colours than the redraw's";
  EXPECT_EQ(farOff, 0) << farOff << " differing pixels lie farther than " << kRimPixels
                       << " px from every disc rim, the first at " << firstFar;
}

INSTANTIATE_TEST_SUITE_P(Settings, PeersAgainstRedraw,
                         testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kPeers)),
                         [](const testing::TestParamInfo<PeersAgainstRedraw::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The per-pixel peer that keeps the fixed sheet through a drag draws the
// plain per-pixel peer's very pixels, step after step: drags of the rotation
// and the ratio over kept pixels, and changes of density, lattice, method
// and size that must make them again.
TEST(PerPixelKeeper, EveryStepOfADragGivesThePlainPeersPicture) {
  struct Step {
    ScrollPositions positions;
    int mode, ColorType, W, H;
  } steps[] = {
      {{10, 0, 80}, kModeHexagonal, kColorMerge, 698, 621},
      {{11, 0, 80}, kModeHexagonal, kColorMerge, 698, 621},
      {{11, 7, 80}, kModeHexagonal, kColorMerge, 698, 621},
      {{11, 7, 79}, kModeHexagonal, kColorMerge, 698, 621},
      {{50, 7, 79}, kModeHexagonal, kColorMerge, 698, 621},
      {{50, 7, 79}, kModeSquare, kColorMerge, 698, 621},
      {{51, 7, 79}, kModeSquare, kColorXor, 698, 621},
      {{52, 9, 79}, kModeSquare, kColorXor, 698, 621},
      {{52, 9, 79}, kModeSquare, kColorXor, 300, 512},
      {{53, 9, 79}, kModeSquare, kColorXor, 300, 512},
      {{53, 9, 79}, kModeSquare, kColorXor, 512, 300},
  };
  peers::PerPixelKeeper keeper;
  QImage kept, plain;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.positions.rotation << " " << s.positions.ratio << " "
                                    << s.positions.density << ", mode " << s.mode << ", ColorType "
                                    << s.ColorType << ", " << s.W << " x " << s.H);
    if (kept.size() != QSize(s.W, s.H)) {
      kept = QImage(s.W, s.H, QImage::Format_RGB32);
      plain = QImage(s.W, s.H, QImage::Format_RGB32);
    }
    kept.fill(0xff123456u);  // every pixel must be written
    const peers::Setting setting = SettingsOf(s.positions, s.mode, s.ColorType);
    keeper.Draw(setting, kept);
    peers::DrawPerPixel(setting, plain);
    EXPECT_TRUE(kept == plain);
  }
}

}  // namespace
}  // namespace velmora
