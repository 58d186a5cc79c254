#include "arith/extended.h"
#include "error_details.h"
#include "model/parameters.h"
#include "render/redraw.h"
#include "support/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct DerivationCase {
  ScrollPositions positions;
  int mode;
  int ColorType;
  int dd;
  int rr;
};

class Derivation : public ::testing::TestWithParam<DerivationCase> {};

// The derivation of the positions with the rows of a mode and a ColorType.
DerivedParameters DeriveParameters(const ScrollPositions& positions, int mode, int ColorType) {
  return velmora::DeriveParameters(SettingsOf(positions, mode, ColorType));
}

TEST_P(Derivation, PitchAndRadius) {
  const DerivationCase& c = GetParam();
  const DerivedParameters p = DeriveParameters(c.positions, c.mode, c.ColorType);
  EXPECT_EQ(p.dd, c.dd);
  EXPECT_EQ(p.rr, c.rr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Derivation,
    ::testing::Values(
        // start state
        DerivationCase{{10, 0, 40}, 6, 2, 100, 33},
        // 4000 / 64 = 62.5: the only pitch tie, to the even 62
        DerivationCase{{10, 0, 64}, 6, 2, 62, 20},
        // radius ties at dd 250: 82.5, 92.5, 112.5 go down; 100 is exact
        DerivationCase{{10, 0, 16}, 6, 2, 250, 82}, DerivationCase{{10, 0, 16}, 4, 2, 250, 92},
        DerivationCase{{10, 0, 16}, 4, 3, 250, 112}, DerivationCase{{10, 0, 16}, 6, 3, 250, 100},
        // at dd 50: 16.5, 18.5, 22.5 down; 20 exact
        DerivationCase{{10, 0, 80}, 6, 2, 50, 16}, DerivationCase{{10, 0, 80}, 4, 2, 50, 18},
        DerivationCase{{10, 0, 80}, 4, 3, 50, 22}, DerivationCase{{10, 0, 80}, 6, 3, 50, 20},
        // ties that go up to the even neighbour
        DerivationCase{{10, 0, 21}, 4, 3, 190, 86}, DerivationCase{{10, 0, 57}, 4, 3, 70, 32},
        // coarsest and odd pitch
        DerivationCase{{0, 30, 10}, 4, 2, 400, 148}, DerivationCase{{0, 0, 70}, 6, 2, 57, 19}));

TEST(Derivation, AngleAndRatio) {
  const DerivedParameters start = DeriveParameters({10, 0, 40}, 6, 2);
  EXPECT_NEAR(static_cast<double>(start.theta), M_PI / 36, 1e-15);
  EXPECT_EQ(start.red, Extended(1));

  // A full bar is half a turn, and exactly the extended pi.
  EXPECT_EQ(DeriveParameters({360, 0, 40}, 6, 2).theta, Extended::Pi());
  EXPECT_EQ(DeriveParameters({0, 0, 40}, 6, 2).theta, Extended(0));

  const DerivedParameters shrunk = DeriveParameters({10, 30, 40}, 6, 2);
  EXPECT_NEAR(static_cast<double>(shrunk.red), 0.7, 1e-18);
  EXPECT_EQ(Round(Extended(start.rr) * shrunk.red), 23);  // Round(23.1)
}

struct BadInput {
  ScrollPositions positions;
  int mode;
  int ColorType;
  const char* mentions;
};

TEST(Derivation, RejectsInputOutsideItsRange) {
  const BadInput cases[] = {
      {{-1, 0, 40}, 6, 2, "rotation"}, {{361, 0, 40}, 6, 2, "rotation"},
      {{10, -1, 40}, 6, 2, "ratio"},   {{10, 31, 40}, 6, 2, "ratio"},
      {{10, 0, 9}, 6, 2, "density"},   {{10, 0, 81}, 6, 2, "density"},
      {{10, 0, 0}, 6, 2, "density"},   {{10, 0, 40}, 5, 2, "mode"},
      {{10, 0, 40}, 6, 1, "ColorType"}, {{10, 0, 40}, 6, 99, "ColorType"},
  };
  for (const auto& c : cases) {
    try {
      DeriveParameters(c.positions, c.mode, c.ColorType);
      ADD_FAILURE() << "accepted input meant to name " << c.mentions;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

TEST(DrawingMethods, DoubleHolesGetAColourOfTheirOwn) {
  const DrawingMethod& merge = DrawingMethodOf(2);
  EXPECT_EQ(merge.c1, 0xF70000u);
  EXPECT_EQ(merge.c2, 0xF80000u);
  EXPECT_EQ(merge.c3, 0x790000u);
  EXPECT_EQ(merge.penMode, pmMerge);
  EXPECT_EQ(merge.c1 | merge.c2, clBlue);
  EXPECT_NE(merge.c1, clBlue);
  EXPECT_NE(merge.c2, clBlue);
  EXPECT_NE(merge.c3 | merge.c2, clBlue);

  const DrawingMethod& x = DrawingMethodOf(3);
  EXPECT_EQ(x.c1, clBlue);
  EXPECT_EQ(x.c2, clYellow);
  EXPECT_EQ(x.c3, clWhite);
  EXPECT_EQ(x.penMode, pmXor);
  // One hole is blue on either sheet, both holes give back the sheet.
  EXPECT_EQ(x.c3 ^ x.c2, clBlue);
  EXPECT_EQ(x.c1 ^ x.c2, clWhite);

  EXPECT_THROW(DrawingMethodOf(1), std::invalid_argument);
}

TEST(DrawingMethods, PenModesKeepTheirOrdinals) {
  EXPECT_EQ(static_cast<int>(pmCopy), 4);
  EXPECT_EQ(static_cast<int>(pmMerge), 10);
  EXPECT_EQ(static_cast<int>(pmXor), 14);
  EXPECT_EQ(sizeof(TPenMode), 1u);
}

// Pixels are what the screen takes without a copy: 0xAARRGGBB for QImage,
// and in WebAssembly the bytes R, G, B, A of a canvas's image data.
TEST(Color, PixelsAreInTheScreensOrder) {
  const struct {
    TColor color;
    Pixel qimage, canvas;
  } cases[] = {
      {clBlue, 0xff0000ffu, 0xffff0000u},
      {clYellow, 0xffffff00u, 0xff00ffffu},
      {0x123456, 0xff563412u, 0xff123456u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToPixel(c.color), kPixelsAreRgbaBytes ? c.canvas : c.qimage) << std::hex << c.color;
    EXPECT_EQ(ToTColor(ToPixel(c.color)), c.color);
  }
  if (kPixelsAreRgbaBytes) {
    const Pixel p = ToPixel(0x123456);  // red 0x56, green 0x34, blue 0x12
    unsigned char bytes[4];
    std::memcpy(bytes, &p, 4);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xff);
  }
}

// Each refused input names its kind and numbers, so that the window can word
// the message itself; the English text stays for the command-line renderer.
TEST(Errors, RefusedInputCarriesItsKindAndNumbers) {
  struct Case {
    const char* name;
    ScrollPositions positions;
    int mode, ColorType;
    ErrorKind kind;
    std::vector<long long> values;
    const char* text;
  } cases[] = {
      {"rotation", {361, 0, 40}, 6, 2, ErrorKind::kPosition, {0, 361, 0, 360}, "rotation position 361"},
      {"ratio", {10, -1, 40}, 6, 2, ErrorKind::kPosition, {1, -1, 0, 30}, "ratio position -1"},
      {"density", {10, 0, 9}, 4, 3, ErrorKind::kPosition, {2, 9, 10, 80}, "density position 9"},
      {"lattice kind", {10, 0, 40}, 5, 2, ErrorKind::kLatticeKind, {5}, "mode 5"},
      {"method", {10, 0, 40}, 6, 1, ErrorKind::kColorType, {1}, "ColorType 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DeriveParameters(c.positions, c.mode, c.ColorType);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
      const ErrorDetails* d = DetailsOf(e);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->Kind(), c.kind);
      EXPECT_EQ(Values(*d, c.values.size()), c.values);
    }
  }
  const auto round = ThrownDetails([] { Round(Extended(1 << 30) * Extended(1 << 30)); });
  ASSERT_TRUE(round);
  EXPECT_EQ(round->Kind(), ErrorKind::kRoundRange);
}

// A setting's rows are the tables' own: no row, or a copy made elsewhere
// (whose radius factors or colours need not be the table's), is refused,
// and the redraw keeps what it had; every row of the tables is taken.
TEST(Settings, RowsMustBeTheTablesOwn) {
  const LatticeKind copiedKind = kLatticeKinds[0];
  const DrawingMethod copiedMethod = kDrawingMethods[0];
  const struct {
    const char* name;
    Settings settings;
    ErrorKind kind;
  } cases[] = {
      // Other positions than the good redraw's, so that a setting taken in
      // part would show in the parameters.
      {"no kind", {{90, 20, 20}, nullptr, kStartMethod}, ErrorKind::kLatticeKind},
      {"a copied kind", {{90, 20, 20}, &copiedKind, kStartMethod}, ErrorKind::kLatticeKind},
      {"no method", {{90, 20, 20}, kStartKind, nullptr}, ErrorKind::kColorType},
      {"a copied method", {{90, 20, 20}, kStartKind, &copiedMethod}, ErrorKind::kColorType},
  };
  Velmora v;
  const DrawingParameters drawn = v.DrawVelmora({}, 40, 30);
  const TBitmap shown = v.wbm;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = ThrownDetails([&] { v.DrawVelmora(c.settings, 50, 50); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), c.kind);
    EXPECT_EQ(v.Parameters().dd, drawn.dd);
    EXPECT_EQ(v.Parameters().theta, drawn.theta);
    EXPECT_EQ(v.Parameters().kind, drawn.kind);
    EXPECT_EQ(v.Parameters().method, drawn.method);
    EXPECT_TRUE(v.wbm == shown);
  }
  for (const LatticeKind& kind : kLatticeKinds) {
    for (const DrawingMethod& method : kDrawingMethods) {
      const DrawingParameters p = v.DrawVelmora({{}, &kind, &method}, 40, 30);
      EXPECT_EQ(p.kind, &kind);
      EXPECT_EQ(p.method, &method);
      EXPECT_EQ(p.penMode(), method.penMode);
    }
  }
}

}  // namespace
}  // namespace velmora
