// The PDF's own TrueType reader on the system's Liberation Sans: the
// metrics that set the caption, and a subset that is still a whole font
// (checksums, glyph numbers, the parts of composite glyphs) for every
// reader that opens it. Broken bytes are refused, never read past.
#include "encoders/sheet_pdf.h"
#include "encoders/truetype_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

std::uint32_t Be(const std::string& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(d.at(at + i));
  return v;
}

std::uint32_t Sum(const std::string& d, std::size_t from, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? static_cast<unsigned char>(d[from + i + k]) : 0);
    sum += word;
  }
  return sum;
}

class LiberationSans : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = LiberationSansFont();
    ASSERT_TRUE(bytes_.has_value()) << "Liberation Sans Regular is needed; scripts/deps.sh installs fonts-liberation";
  }
  std::optional<std::string> bytes_;
};

// The advances of Arial's metrics, which Liberation Sans keeps in every
// version, so fonts-liberation and fonts-liberation2 set captions alike.
TEST_F(LiberationSans, MapsCharactersToTheirAdvances) {
  const TrueTypeFont font(*bytes_);
  EXPECT_EQ(font.UnitsPerEm(), 2048);
  EXPECT_EQ(font.PostScriptName(), "LiberationSans");
  EXPECT_EQ(font.Ascender(), 1854);
  EXPECT_EQ(font.Descender(), -434);
  EXPECT_EQ(font.LineGap(), 67);
  struct Case {
    char32_t c;
    int advance;
  };
  for (const Case& c : {Case{U' ', 569}, Case{U'1', 1139}, Case{U'm', 1706}, Case{U'i', 455}, Case{U'x', 1024},
                        Case{U'%', 1821}, Case{U'\u00b0', 819}, Case{U';', 569}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    const std::uint16_t g = font.Glyph(c.c);
    EXPECT_NE(g, 0);
    EXPECT_EQ(font.Advance(g), c.advance);
  }
  EXPECT_EQ(font.Glyph(U'\u4e00'), 0) << "a character the font lacks is .notdef";
  EXPECT_EQ(font.Glyph(U'\U0001F600'), 0);
}

TEST_F(LiberationSans, SubsetIsAWholeFontWithTheGlyphsAskedFor) {
  const TrueTypeFont font(*bytes_);
  // 'm' is a simple outline; 'é' is built of others, which come along.
  const std::uint16_t m = font.Glyph(U'm'), e = font.Glyph(U'\u00e9'), x = font.Glyph(U'x');
  const std::string sub = font.Subset({m, e});
  const TrueTypeFont again(sub);
  EXPECT_EQ(again.NumGlyphs(), font.NumGlyphs());
  EXPECT_EQ(again.Glyph(U'm'), m);
  EXPECT_EQ(again.Advance(x), font.Advance(x)) << "every advance stays";

  // The checksums: each table's, and the whole file's through head.
  const std::uint32_t tables = Be(sub, 4, 2);
  std::size_t glyf = 0, loca = 0, glyfLength = 0;
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t at = 12 + 16 * i;
    const std::string tag = sub.substr(at, 4);
    const std::uint32_t offset = Be(sub, at + 8, 4), length = Be(sub, at + 12, 4);
    ASSERT_LE(offset + length, sub.size()) << tag;
    EXPECT_EQ(offset % 4, 0u) << tag;
    std::uint32_t sum = Sum(sub, offset, length);
    if (tag == "head") sum -= Be(sub, offset + 8, 4);
    EXPECT_EQ(sum, Be(sub, at + 4, 4)) << tag;
    EXPECT_TRUE(tag != "GPOS" && tag != "kern" && tag != "fpgm") << tag << " is not left out";
    if (tag == "glyf") glyf = offset, glyfLength = length;
    if (tag == "loca") loca = offset;
  }
  EXPECT_EQ(Sum(sub, 0, sub.size()), 0xB1B0AFBAu);
  ASSERT_NE(glyf, 0u);
  ASSERT_NE(loca, 0u);

  // Outlines: .notdef, those asked for and the parts of 'é'; no other.
  const auto length = [&](std::uint32_t g) { return Be(sub, loca + 4 * (g + 1), 4) - Be(sub, loca + 4 * g, 4); };
  EXPECT_EQ(Be(sub, loca + 4 * static_cast<std::size_t>(font.NumGlyphs()), 4), glyfLength);
  EXPECT_GT(length(0), 0u);
  EXPECT_GT(length(m), 0u);
  ASSERT_GT(length(e), 0u);
  EXPECT_EQ(length(x), 0u);
  const std::size_t at = glyf + Be(sub, loca + 4 * e, 4);
  ASSERT_EQ(static_cast<std::int16_t>(Be(sub, at, 2)), -1) << "'é' is a composite";
  int parts = 0;
  for (std::size_t c = at + 10;; ++parts) {
    const std::uint32_t flags = Be(sub, c, 2), part = Be(sub, c + 2, 2);
    EXPECT_GT(length(part), 0u) << "part " << part << " of 'é' is empty";
    EXPECT_EQ(flags & 0x100, 0u) << "hinting left in";
    c += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
    if (!(flags & 0x20)) break;
  }
  EXPECT_EQ(parts + 1, 2);
}

TEST(TrueTypeFont, RefusesWhatIsNotAWholeTrueTypeFont) {
  const std::optional<std::string> bytes = LiberationSansFont();
  ASSERT_TRUE(bytes.has_value());
  std::string badTable = *bytes;
  badTable[12 + 8] = '\x7f';  // the first table's offset far past the end
  for (const std::string& broken : {std::string(), std::string("OTTO\0\0\0\0", 8), bytes->substr(0, 100),
                                    bytes->substr(0, bytes->size() / 2), badTable}) {
    EXPECT_THROW(TrueTypeFont font(broken), std::runtime_error) << broken.size() << " bytes";
  }
}

}  // namespace
}  // namespace velmora
