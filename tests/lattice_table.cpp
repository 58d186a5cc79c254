// Writes the golden lattice table that the core tests check on every
// platform: for a seeded set of settings, the derived values and a digest of
// every disc of both sheets, as the x87 path draws them, and for every
// rotation the sine and cosine the x87 instructions give.
//
// It is run once, on x86-64, and its output kept in tests/data:
//   build/bin/velmora-lattice-table > tests/data/lattice_golden.txt
#include "arith/extended.h"
#include "golden.h"
#include "model/parameters.h"
#include "picture/drawing.h"
#include "picture/metafile.h"
#include "support/drawing.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if !VELMORA_HAS_X87
#error "the golden table is written from the x87 path"
#endif

namespace velmora {
namespace {

static_assert(kExtendedIsX87, "the drawing must run on the x87 path here");

struct Setting {
  ScrollPositions positions;
  int mode;
  int ColorType;
};

// A fixed generator, so the same settings come out wherever this is built.
std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

int Pick(std::uint64_t& state, int lo, int hi) {
  return lo + static_cast<int>(SplitMix(state) % static_cast<std::uint64_t>(hi - lo + 1));
}

std::vector<Setting> TableSettings() {
  std::vector<Setting> s = {
      // Ties of the pitch, the radius and the moving sheet's centres, the
      // turns by a quarter and a half, the coarsest and the densest.
      {{10, 0, 40}, 6, 2},  {{0, 30, 80}, 6, 2},  {{0, 30, 80}, 6, 3},  {{10, 0, 64}, 6, 2},
      {{10, 0, 16}, 6, 2},  {{10, 0, 16}, 4, 2},  {{10, 0, 16}, 4, 3},  {{10, 0, 16}, 6, 3},
      {{10, 0, 21}, 4, 3},  {{10, 0, 57}, 4, 3},  {{0, 0, 70}, 6, 2},   {{90, 0, 16}, 6, 2},
      {{180, 0, 80}, 4, 2}, {{360, 0, 80}, 6, 3}, {{360, 30, 10}, 4, 2}, {{0, 0, 10}, 6, 2},
      {{0, 0, 80}, 6, 2},   {{0, 15, 33}, 4, 3},
  };
  std::uint64_t state = 13;
  while (s.size() < 420) {
    Setting t;
    t.positions.rotation = Pick(state, kRotationRange.Min, kRotationRange.Max);
    t.positions.ratio = Pick(state, kRatioRange.Min, kRatioRange.Max);
    t.positions.density = Pick(state, kDensityRange.Min, kDensityRange.Max);
    // Rows of the tables, so that every kind and method meets the table.
    // The methods are counted from the table's end, which keeps the
    // settings of the table as it was first written.
    const int kinds = static_cast<int>(std::size(kLatticeKinds));
    const int methods = static_cast<int>(std::size(kDrawingMethods));
    t.mode = kLatticeKinds[Pick(state, 0, kinds - 1)].mode;
    t.ColorType = kDrawingMethods[methods - 1 - Pick(state, 0, methods - 1)].ColorType;
    s.push_back(t);
  }
  return s;
}

void Run() {
  const ExtendedPrecisionScope extended;
  std::printf("%s", kGoldenHeader);
  for (int rotation = kRotationRange.Min; rotation <= kRotationRange.Max; ++rotation) {
    const X87Extended theta = DeriveIn<X87Extended>(Settings{{rotation, 0, 40}}).theta;
    std::printf("theta %d %s %s %s\n", rotation, PartsText(theta.Parts()).c_str(),
                PartsText(Cos(theta).Parts()).c_str(), PartsText(Sin(theta).Parts()).c_str());
  }
  for (int ratio = kRatioRange.Min; ratio <= kRatioRange.Max; ++ratio) {
    const X87Extended red = DeriveIn<X87Extended>(Settings{{0, ratio, 40}}).red;
    std::printf("red %d %s\n", ratio, PartsText(red.Parts()).c_str());
  }
  for (const Setting& s : TableSettings()) {
    DrawingParameters p = ParametersFor(SettingsOf(s.positions, s.mode, s.ColorType));
    const DrawingMethod& triple = DrawingMethodOf(s.ColorType);
    TMetafile picture;
    picture.SetWidth(p.Num);
    picture.SetHeight(p.Num);
    {
      TMetafileCanvas canvas(picture);
      DrawvelmoraMeta(p, canvas, p.Num, triple.c1, triple.c2, triple.c3);
    }
    SheetDigest fixed, moving;
    bool afterMode = false;
    for (const MetaRecord& r : picture.Records()) {
      if (r.kind == RecordKind::SetRop2) afterMode = true;
      if (r.kind != RecordKind::Ellipse) continue;
      (afterMode ? moving : fixed)
          .Add((r.rect.Left + r.rect.Right) / 2, (r.rect.Top + r.rect.Bottom) / 2,
               (r.rect.Right - r.rect.Left) / 2);
    }
    std::printf("setting %d %d %d %d %d %d %d %d %s %s\n", s.positions.rotation,
                s.positions.ratio, s.positions.density, s.mode, s.ColorType, p.dd, p.rr, p.rr2,
                fixed.Text().c_str(), moving.Text().c_str());
  }
}

}  // namespace
}  // namespace velmora

int main() {
  velmora::Run();
  return 0;
}
