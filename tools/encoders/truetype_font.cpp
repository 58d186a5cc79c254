/*
 * Parses the table directory and metrics once, in the constructor, then answers lookups from those
 * fields and its own copy of the bytes. Reads go through U16, which throws past the end of its
 * view, so a damaged file ends in an exception. Subset gathers the outlines needed and rebuilds
 * glyf and loca; it prepares the table bodies before the directory that holds their checksums, and
 * sets the whole file's checksum last.
 */
#include "encoders/truetype_font.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmora {
namespace {

[[noreturn]] void Bad(const std::string& why) { throw std::runtime_error("the font cannot be read: " + why); }

std::uint32_t U16(std::string_view d, std::size_t at) {
  if (at + 2 > d.size()) Bad("a table ends early");
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at]) << 8 | static_cast<unsigned char>(d[at + 1]));
}
std::int32_t S16(std::string_view d, std::size_t at) { return static_cast<std::int16_t>(U16(d, at)); }
std::uint32_t U32(std::string_view d, std::size_t at) { return U16(d, at) << 16 | U16(d, at + 2); }

void Put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v >> 8 & 0xff);
  s += static_cast<char>(v & 0xff);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xffff);
}
void Set32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xff);
}

// Sums big-endian words modulo 2^32. A short last word is filled with zeros, so a table's padding
// does not change its sum: 00 00 00 01 02 gives 1 + 0x02000000 = 0x02000001.
std::uint32_t Checksum(std::string_view d) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < d.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < d.size() ? static_cast<unsigned char>(d[i + k]) : 0);
    sum += word;
  }
  return sum;
}

// An outline without its hinting instructions: a PDF's text is drawn at
// any size and resolution, and readers draw it unhinted, so the glyphs'
// programs and the font's (fpgm, prep, cvt) are left out of a subset.
std::string WithoutHints(std::string_view o) {
  if (o.size() < 10) return std::string(o);
  const std::int32_t contours = S16(o, 0);
  if (contours >= 0) {
    // The instructions' length follows two bytes per contour: for 2 contours it is at 10 + 4 = 14.
    // It becomes zero, and the flags and coordinates behind the instructions move up.
    const std::size_t at = 10 + 2 * static_cast<std::size_t>(contours);
    const std::size_t length = U16(o, at);
    if (at + 2 + length > o.size()) Bad("an outline ends early");
    return std::string(o.substr(0, at)) + std::string(2, '\0') + std::string(o.substr(at + 2 + length));
  }
  std::string out(o);
  // No count says how many components there are, so each one's flags give its size: word arguments
  // (0x1) and one scale (0x8) make 4 + 4 + 2 = 10 bytes.
  for (std::size_t at = 10;;) {
    const std::uint32_t flags = U16(o, at);
    std::size_t next = at + 4 + ((flags & 0x1) ? 4 : 2);
    if (flags & 0x8) next += 2;
    else if (flags & 0x40) next += 4;
    else if (flags & 0x80) next += 8;
    if (flags & 0x20) {
      at = next;
      continue;
    }
    if (flags & 0x100) {  // instructions follow the last component
      // The bit lies in the flags' high byte, so rewriting one byte is enough; left set, it would
      // send a reader past the shortened end.
      out[at] = static_cast<char>((flags & ~0x100u) >> 8);
      out.resize(next);
    }
    return out;
  }
}

}  // namespace

TrueTypeFont::TrueTypeFont(std::string_view bytes) : data_(bytes) {
  const std::string_view d = data_;
  const std::uint32_t version = U32(d, 0);
  if (version != 0x00010000 && version != 0x74727565 /* 'true' */) Bad("not a TrueType font");
  const std::uint32_t count = U16(d, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (at + 16 > d.size()) Bad("the table directory ends early");
    Table t{U32(d, at + 8), U32(d, at + 12)};
    // Testing the offset first keeps the subtraction from wrapping. Bytes relies on this check for
    // its views.
    if (t.offset > d.size() || t.length > d.size() - t.offset) Bad("a table lies outside the file");
    tables_.emplace_back(std::string(d.substr(at, 4)), t);
  }
  const std::string_view head = Bytes(Find("head")), hhea = Bytes(Find("hhea")), maxp = Bytes(Find("maxp"));
  unitsPerEm_ = static_cast<int>(U16(head, 18));
  for (int i = 0; i < 4; ++i) box_[i] = S16(head, 36 + 2 * i);
  longLoca_ = S16(head, 50);
  ascender_ = S16(hhea, 4);
  descender_ = S16(hhea, 6);
  lineGap_ = S16(hhea, 8);
  numHMetrics_ = static_cast<int>(U16(hhea, 34));
  numGlyphs_ = static_cast<int>(U16(maxp, 4));
  // Advance needs at least one metric, and the subtraction below no more metrics than glyphs: 3
  // metrics for 5 glyphs take 4 * 3 + 2 * 2 = 16 bytes of hmtx.
  if (unitsPerEm_ == 0 || numHMetrics_ == 0 || numHMetrics_ > numGlyphs_) Bad("its metrics do not add up");
  if (Find("hmtx").length < 4u * numHMetrics_ + 2u * (numGlyphs_ - numHMetrics_)) Bad("hmtx is short");
  // One entry more than there are glyphs, because an outline ends where the next entry begins.
  if (Find("loca").length < (longLoca_ ? 4u : 2u) * (numGlyphs_ + 1)) Bad("loca is short");
  Find("glyf");

  // The capitals' height where OS/2 has it (version 2 on), else the ascender.
  capHeight_ = ascender_;
  for (const auto& [tag, t] : tables_) {
    if (tag == "OS/2" && t.length >= 90 && U16(Bytes(t), 0) >= 2) capHeight_ = S16(Bytes(t), 88);
  }

  // The PostScript name (name ID 6), from the Windows record (UTF-16) or
  // the Macintosh one (bytes).
  for (const auto& [tag, t] : tables_) {
    if (tag != "name") continue;
    const std::string_view n = Bytes(t);
    const std::uint32_t records = U16(n, 2), strings = U16(n, 4);
    for (std::uint32_t i = 0; i < records && psName_.empty(); ++i) {
      const std::size_t r = 6 + 12 * i;
      const std::uint32_t platform = U16(n, r), id = U16(n, r + 6), length = U16(n, r + 8), offset = U16(n, r + 10);
      if (id != 6 || strings + offset + length > n.size()) continue;
      const std::string_view s = n.substr(strings + offset, length);
      if (platform == 3) {
        // The text is big-endian, so the odd bytes are the low halves, enough for an ASCII name.
        for (std::size_t k = 1; k < s.size(); k += 2) psName_ += s[k];
      } else if (platform == 1) {
        psName_ = std::string(s);
      }
    }
  }
  if (psName_.empty()) psName_ = "Font";

  // The Unicode map of the Basic Multilingual Plane, format 4.
  const std::string_view cmap = Bytes(Find("cmap"));
  std::uint32_t sub = 0;
  for (std::uint32_t i = 0, n = U16(cmap, 2); i < n; ++i) {
    const std::uint32_t platform = U16(cmap, 4 + 8 * i), encoding = U16(cmap, 6 + 8 * i);
    const std::uint32_t offset = U32(cmap, 8 + 8 * i);
    if (((platform == 3 && encoding == 1) || platform == 0) && offset < cmap.size() && U16(cmap, offset) == 4) {
      sub = offset;
      if (platform == 3) break;
    }
  }
  if (sub == 0) Bad("it has no Unicode character map of format 4");
  const std::uint32_t segX2 = U16(cmap, sub + 6);
  // The extra 2 steps over a padding word between the end and start codes.
  const std::uint32_t ends = sub + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
  for (std::uint32_t i = 0; i < segX2 / 2; ++i) {
    const std::uint32_t range = U16(cmap, ranges + 2 * i);
    // A range offset counts from its own place, so it is stored as a position in data_: a cmap at
    // 1000, its entry at 60 and an offset of 40 give 1100.
    segments_.push_back({static_cast<std::uint16_t>(U16(cmap, ends + 2 * i)),
                         static_cast<std::uint16_t>(U16(cmap, starts + 2 * i)),
                         static_cast<std::int16_t>(S16(cmap, deltas + 2 * i)),
                         range == 0 ? 0 : Find("cmap").offset + ranges + 2 * i + range});
  }
}

TrueTypeFont::Table TrueTypeFont::Find(const char* tag) const {
  for (const auto& [name, t] : tables_)
    if (name == tag) return t;
  Bad(std::string("it has no ") + tag + " table");
}

std::uint16_t TrueTypeFont::Glyph(char32_t c) const {
  if (c > 0xffff) return 0;
  // Segments are sorted by end code, so the first that reaches c decides: if it starts later, c
  // lies in a gap.
  for (const Segment& s : segments_) {
    if (c > s.end) continue;
    if (c < s.start) return 0;
    // The cast wraps at 65536; 'A' (65) with delta -29 gives glyph 36.
    if (s.rangeAt == 0) return static_cast<std::uint16_t>(c + s.delta);
    const std::size_t at = s.rangeAt + 2 * (c - s.start);
    if (at + 2 > data_.size()) return 0;
    const std::uint32_t g = U16(data_, at);
    return g == 0 ? 0 : static_cast<std::uint16_t>(g + s.delta);
  }
  return 0;
}

std::uint16_t TrueTypeFont::Advance(std::uint16_t glyph) const {
  // Glyphs beyond the last full metric share its advance: with 3 metrics, glyph 4 reads entry 2.
  const int i = std::min<int>(glyph, numHMetrics_ - 1);
  return static_cast<std::uint16_t>(U16(data_, Find("hmtx").offset + 4 * i));
}

// Counts from the start of glyf. Short entries hold half the offset, so 50 means byte 100; glyph
// may be numGlyphs_, whose entry ends the last outline.
std::uint32_t TrueTypeFont::GlyphOffset(std::uint16_t glyph) const {
  const std::uint32_t loca = Find("loca").offset;
  return longLoca_ ? U32(data_, loca + 4 * glyph) : 2 * U16(data_, loca + 2 * glyph);
}

std::string TrueTypeFont::Subset(const std::set<std::uint16_t>& glyphs) const {
  const Table glyf = Find("glyf");
  const auto outline = [&](std::uint16_t g) {
    const std::uint32_t from = GlyphOffset(g), to = GlyphOffset(g + 1);
    if (from > to || to > glyf.length) Bad("loca points outside glyf");
    return std::string_view(data_).substr(glyf.offset + from, to - from);
  };
  // The glyphs asked for, .notdef, and every part of a composite among them.
  std::set<std::uint16_t> kept{0};
  std::vector<std::uint16_t> todo(glyphs.begin(), glyphs.end());
  while (!todo.empty()) {
    const std::uint16_t g = todo.back();
    todo.pop_back();
    // A failed insert means the glyph is already in, which also ends the walk when composites
    // refer to each other.
    if (g >= numGlyphs_ || !kept.insert(g).second) continue;
    const std::string_view o = outline(g);
    if (o.size() < 10 || S16(o, 0) >= 0) continue;
    for (std::size_t at = 10;;) {
      const std::uint32_t flags = U16(o, at);
      todo.push_back(static_cast<std::uint16_t>(U16(o, at + 2)));
      at += 4 + ((flags & 0x1) ? 4 : 2);        // the arguments, words or bytes
      if (flags & 0x8) at += 2;                 // one scale
      else if (flags & 0x40) at += 4;           // x and y scales
      else if (flags & 0x80) at += 8;           // a 2 x 2 matrix
      if (!(flags & 0x20)) break;               // no more components
    }
  }

  // The new glyf and its loca, long offsets, each outline on four bytes.
  std::string newGlyf, newLoca;
  // Dropped glyphs still get an entry, equal to the next one, which marks them as empty and keeps
  // the numbering that the copied cmap and hmtx rely on.
  for (int g = 0; g < numGlyphs_; ++g) {
    Put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
    if (kept.count(static_cast<std::uint16_t>(g)) == 0) continue;
    newGlyf += WithoutHints(outline(static_cast<std::uint16_t>(g)));
    newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
  }
  Put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));

  // What stays, in the tags' order as a font's directory lists them.
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* tag : {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"}) {
    const auto it = std::find_if(tables_.begin(), tables_.end(), [&](const auto& t) { return t.first == tag; });
    if (it == tables_.end()) continue;
    std::string body(Bytes(it->second));
    if (std::strcmp(tag, "glyf") == 0) body = newGlyf;
    if (std::strcmp(tag, "maxp") == 0 && body.size() >= 28) body[26] = body[27] = 0;  // no glyph has instructions
    if (std::strcmp(tag, "loca") == 0) body = newLoca;
    // Both checksums that cover head are taken with its checksum field at 0. The constructor has
    // read byte 51, so these writes are in range.
    if (std::strcmp(tag, "head") == 0) {
      Set32(body, 8, 0);            // the whole file's checksum, set below
      body[50] = 0, body[51] = 1;   // long loca
    }
    // Version 3 keeps the metrics of PostScript printing and drops the names.
    if (std::strcmp(tag, "post") == 0 && body.size() >= 32) body = std::string("\0\3\0\0", 4) + body.substr(4, 28);
    out.emplace_back(tag, std::move(body));
  }

  std::string font;
  const std::uint32_t n = static_cast<std::uint32_t>(out.size());
  // For the directory's binary search fields: 10 tables give power 8 and log2 3, so 128, 3 and 32
  // are written.
  std::uint32_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  Put32(font, 0x00010000);
  Put16(font, n);
  Put16(font, 16 * power);
  Put16(font, log2);
  Put16(font, 16 * n - 16 * power);
  std::uint32_t offset = 12 + 16 * n, headAt = 0;
  for (const auto& [tag, body] : out) {
    font += tag;
    Put32(font, Checksum(body));
    Put32(font, offset);
    Put32(font, static_cast<std::uint32_t>(body.size()));
    if (tag == "head") headAt = offset;
    // The directory states the true length while offsets advance by the padded one, 12 for 10
    // bytes; the loop below must pad alike.
    offset += static_cast<std::uint32_t>((body.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, body] : out) {
    font += body;
    font.append((4 - body.size() % 4) % 4, '\0');
  }
  // head's field is still 0 here, and setting it makes the whole file sum to 0xB1B0AFBA; any later
  // change to the bytes would break that.
  Set32(font, headAt + 8, 0xB1B0AFBAu - Checksum(font));
  return font;
}

}  // namespace velmora
