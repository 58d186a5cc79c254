// A TrueType font read from its bytes, as far as a PDF needs it: the glyph
// of a character, its advance, the face's vertical metrics, and the font cut
// down to the glyphs a document uses. Plain C++ without a font library, so
// that the web edition, which has none, measures and embeds text exactly as
// the renderer does.
//
// Use:
//   const TrueTypeFont font(bytes);            // throws std::runtime_error if unreadable
//   const std::uint16_t g = font.Glyph(U'm');  // 0 where the font has none
//   double em = font.Advance(g) / double(font.UnitsPerEm());
//   std::string sub = font.Subset({g, ...});   // same glyph numbers, the rest empty
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TrueTypeFont {
 public:
  // The bytes are copied; a collection (ttc) or an OpenType font with CFF
  // outlines is refused.
  explicit TrueTypeFont(std::string_view bytes);

  std::uint16_t Glyph(char32_t c) const;         // through the Windows Unicode cmap
  std::uint16_t Advance(std::uint16_t glyph) const;  // font units
  int UnitsPerEm() const { return unitsPerEm_; }
  int NumGlyphs() const { return numGlyphs_; }
  // hhea's, in font units; the descender is negative.
  int Ascender() const { return ascender_; }
  int Descender() const { return descender_; }
  int LineGap() const { return lineGap_; }
  // head's box of all glyphs, font units: xMin, yMin, xMax, yMax.
  const int* Box() const { return box_; }
  int CapHeight() const { return capHeight_; }
  // The PostScript name, from the name table ("LiberationSans").
  const std::string& PostScriptName() const { return psName_; }

  // A valid TrueType font with every glyph number kept, those not in
  // `glyphs` (nor parts of their composites, nor .notdef) left without an
  // outline, and without what a PDF reader does not use: kerning, layout,
  // glyph names and hinting.
  std::string Subset(const std::set<std::uint16_t>& glyphs) const;

 private:
  struct Table {
    std::uint32_t offset = 0, length = 0;
  };
  Table Find(const char* tag) const;
  std::string_view Bytes(const Table& t) const { return std::string_view(data_).substr(t.offset, t.length); }
  std::uint32_t GlyphOffset(std::uint16_t glyph) const;

  std::string data_;
  std::vector<std::pair<std::string, Table>> tables_;
  int unitsPerEm_ = 0, numGlyphs_ = 0, numHMetrics_ = 0, longLoca_ = 0;
  int ascender_ = 0, descender_ = 0, lineGap_ = 0, capHeight_ = 0;
  int box_[4] = {};
  std::string psName_;
  // The cmap's format 4 segments: end, start, delta, range offset's place.
  struct Segment {
    std::uint16_t end, start;
    std::int16_t delta;
    std::uint32_t rangeAt;  // 0 when the delta alone maps
  };
  std::vector<Segment> segments_;
};

}  // namespace velmora
