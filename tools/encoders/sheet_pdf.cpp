#include "encoders/sheet_pdf.h"

#include "encoders/truetype_font.h"
#include "numbers/moire.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace velmora {
namespace {

// The page is drawn in units of 1/1200 inch with y down, as the picture's
// logical square is, through one matrix at the start of every page.
constexpr double kResolution = 1200;
constexpr double kMmPerInch = 25.4;
constexpr double kMm = kResolution / kMmPerInch;  // device units to the millimetre

// Whole points, as the PDF has them: A4 and A3 a little less than their
// millimetres.
struct PaperPoints {
  int width, height;
};
PaperPoints PointsOf(Paper paper) {
  switch (paper) {
    case Paper::A3: return {842, 1191};
    case Paper::Letter: return {612, 792};
    case Paper::A4: break;
  }
  return {595, 842};
}

}  // namespace

PrintLayout LayoutOnPaper(Paper paper, int Num, bool marks) {
  const PaperPoints points = PointsOf(paper);
  PrintLayout l;
  l.paper = paper;
  l.pageWidthMm = points.width * kMmPerInch / 72;
  l.pageHeightMm = points.height * kMmPerInch / 72;
  const double reach = kPrintMarginMm + (marks ? kMarksReachMm : 0);
  l.mmPerUnit = (std::min(l.pageWidthMm, l.pageHeightMm) - 2 * reach) / Num;
  return l;
}

PrintLayout LayoutForPitch(double pitchMm, int dd, int Num) {
  PrintLayout l;
  l.custom = true;
  l.mmPerUnit = pitchMm / dd;
  l.pageWidthMm = l.pageHeightMm = l.mmPerUnit * Num + 2 * kPrintMarginMm;
  return l;
}

std::string SheetCaption(const DrawingParameters& v, int rotationPosition, const PrintedSheet& sheet,
                         const PrintLayout& layout) {
  const bool moving = std::string(sheet.name) == "moving";
  const long double red = static_cast<long double>(v.red);
  const OpenAreas open = SheetOpenAreas(v);
  const double scale = layout.mmPerUnit * (moving ? static_cast<double>(red) : 1.0);
  const std::string_view kind = v.kind->title;
  char line[256];
  std::snprintf(line, sizeof line,
                "%s sheet: %s lattice, pitch %.3f mm, holes %.3f mm across; rotation %.1f\u00b0, ratio %.2f; "
                "open area %.1f %%",
                sheet.name, std::string(kind).c_str(), v.dd * scale,
                2 * (moving ? v.rr2 : v.rr) * layout.mmPerUnit, rotationPosition / 2.0,
                static_cast<double>(red), 100 * static_cast<double>(moving ? open.moving : open.fixed));
  return line;
}

std::optional<std::string> LiberationSansFont() {
  for (const char* path : {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) continue;
    return bytes;
  }
  return std::nullopt;
}

std::int64_t PdfCreationTime() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end == '\0' && seconds >= 0) return seconds;
  }
  return static_cast<std::int64_t>(std::time(nullptr));
}

namespace {

constexpr double kNoteTextMm = kNoteTextPt * kMmPerInch / 72;

double LargestSquare() {
  // Under a square this large the caption takes one line; three are
  // allowed for.
  return kMaxPageMm - 2 * (kPrintMarginMm + kCaptionBelowMm + 3 * 1.2 * kNoteTextMm);
}

// Whole points, up: the page as the PDF writes it keeps every margin.
double WholePointsMm(double mm) { return std::ceil(mm * 72 / kMmPerInch - 1e-9) * kMmPerInch / 72; }

// UTF-8 to code points; a broken sequence reads as one replacement character.
std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    const std::size_t extra = b < 0x80 ? 0 : b >= 0xf8 ? 9 : b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 9;
    bool whole = extra < 9 && i + extra < utf8.size();
    for (std::size_t k = 1; whole && k <= extra; ++k) whole = (static_cast<unsigned char>(utf8[i + k]) & 0xc0) == 0x80;
    if (!whole) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : (b & (0x3f >> extra));
    for (std::size_t k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    out += c;
    i += 1 + extra;
  }
  return out;
}

// The text face at the notes' size, in device units, with the metrics a
// font rasteriser gives it at that size in whole pixels: the advances in
// 64ths of a unit, rounded down, the ascent and descent rounded out to
// whole units, so that lines break and stack as they always have.
class NoteFace {
 public:
  explicit NoteFace(const TrueTypeFont& font)
      : font_(font), size_(std::lround(kNoteTextMm * kMm)), scale_(static_cast<double>(size_) / font.UnitsPerEm()) {
    ascent_ = std::ceil(font.Ascender() * scale_);
    descent_ = std::ceil(-font.Descender() * scale_);
    const double height = std::round((font.Ascender() - font.Descender() + font.LineGap()) * scale_);
    leading_ = std::max(0.0, height - ascent_ - descent_);
  }
  long Size() const { return size_; }
  double Ascent() const { return ascent_; }
  // From one baseline to the next.
  double LineStep() const { return ascent_ + descent_ + leading_; }
  // The height of `lines` lines, the first's top to the last's bottom.
  double Height(std::size_t lines) const {
    return static_cast<double>(lines) * (ascent_ + descent_) + static_cast<double>(lines - 1) * leading_;
  }
  double Advance(std::uint16_t glyph) const { return std::floor(font_.Advance(glyph) * scale_ * 64) / 64; }
  double Width(const std::u32string& text) const {
    double w = 0;
    for (const char32_t c : text) w += Advance(font_.Glyph(c));
    return w;
  }
  const TrueTypeFont& Font() const { return font_; }

 private:
  const TrueTypeFont& font_;
  long size_;
  double scale_, ascent_ = 0, descent_ = 0, leading_ = 0;
};

// The caption broken at spaces into lines no wider than `room` device
// units, a word longer than that on a line of its own.
std::vector<std::u32string> BreakLines(const NoteFace& face, const std::u32string& text, double room) {
  std::vector<std::u32string> lines;
  std::u32string line;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(U' ', at);
    if (end == std::u32string::npos) end = text.size();
    const std::u32string word = text.substr(at, end - at);
    const std::u32string longer = line.empty() ? word : line + U' ' + word;
    if (!line.empty() && face.Width(longer) > room) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    at = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// What the notes under a square need, in millimetres, for a caption broken
// into lines `room` wide.
struct NotesExtent {
  double room = 0;   // right of the notes' start that the caption and the bar take
  double depth = 0;  // below the square, to the last line's lowest point
};

NotesExtent MeasureNotes(const NoteFace& face, const std::u32string& caption, double room) {
  NotesExtent e;
  const double label = 1.5 * kMm + face.Width(U"10 mm");
  const std::vector<std::u32string> lines = BreakLines(face, caption, room * kMm);
  double widest = 0;
  for (const std::u32string& line : lines) widest = std::max(widest, face.Width(line));
  e.room = std::max(kScaleBarMm * kMm + label, widest) / kMm;
  e.depth = kCaptionBelowMm + (face.Height(lines.size()) - face.Ascent()) / kMm;
  return e;
}

// Numbers as the content streams write them: three decimals of a device
// unit at most, trailing zeros dropped, the same on every platform.
void Num(std::string& out, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  std::string s = buffer;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  out += s;
}

class Content {
 public:
  Content& operator<<(double v) {
    Num(s_, v);
    s_ += ' ';
    return *this;
  }
  Content& operator<<(const char* op) {
    s_ += op;
    s_ += '\n';
    return *this;
  }
  void Line(double x0, double y0, double x1, double y1) { *this << x0 << y0 << "m" << x1 << y1 << "l"; }
  std::string& Text() { return s_; }

 private:
  std::string s_;
};

// One line of text at a baseline, each glyph placed by its own advance.
void DrawText(Content& c, const NoteFace& face, std::set<std::uint16_t>& used, double x, double y,
              const std::u32string& text) {
  if (text.empty()) return;
  c << "BT";
  c.Text() += "/F1 ";
  c << static_cast<double>(face.Size()) << "Tf";
  c << 1.0 << 0.0 << 0.0 << -1.0 << x << y << "Tm";
  double step = 0;
  for (const char32_t ch : text) {
    const std::uint16_t g = face.Font().Glyph(ch);
    used.insert(g);
    if (step != 0) c << step << 0.0 << "Td";
    char hex[16];
    std::snprintf(hex, sizeof hex, "<%04X> Tj\n", g);
    c.Text() += hex;
    step = face.Advance(g);
  }
  c << "ET";
}

struct Square {
  double left, top, right, bottom;
};

// The crosses, the scale bar and the caption of one page; `square` is the
// sheet on the page, and the caption is broken into lines `room`
// millimetres wide.
void DrawNotes(Content& c, const NoteFace& face, std::set<std::uint16_t>& used, const Square& square,
               const std::u32string& caption, double room) {
  const double arm = kCrossArmMm * kMm;
  c << kMarkLineMm * kMm << "w 0 J 2 j";
  const auto cross = [&](double x, double y) {
    c.Line(x - arm, y, x + arm, y);
    c.Line(x, y - arm, x, y + arm);
  };
  c << "0 G";
  cross(square.left, square.top);
  cross(square.right, square.top);
  cross(square.left, square.bottom);
  cross(square.right, square.bottom);
  c << "S";
  // The centre lies on the sheet: its cross is left clear, as the holes are.
  c << "1 G";
  cross((square.left + square.right) / 2, (square.top + square.bottom) / 2);
  c << "S";

  // The bar: a line with a tick at either end, its length exactly 10 mm.
  c << "0 G";
  const double x0 = square.left + kNotesIndentMm * kMm, x1 = x0 + kScaleBarMm * kMm;
  const double y = square.bottom + kScaleBarBelowMm * kMm, tick = 0.8 * kMm;
  c.Line(x0, y, x1, y);
  c.Line(x0, y - tick, x0, y + tick);
  c.Line(x1, y - tick, x1, y + tick);
  c << "S";
  c << "0 g";
  DrawText(c, face, used, x1 + 1.5 * kMm, y + 0.8 * kMm, U"10 mm");

  // The caption, its first baseline where it always was, broken at spaces
  // where the page is too narrow for one line.
  double baseline = square.bottom + kCaptionBelowMm * kMm;
  for (const std::u32string& line : BreakLines(face, caption, room * kMm)) {
    DrawText(c, face, used, x0, baseline, line);
    baseline += face.LineStep();
  }
}

// The sheet: the square with a hole per disc, filled by the even-odd rule;
// holes of the moving sheet that reach over the edge are cut by the clip.
void DrawSheet(Content& c, const PrintedSheet& sheet, double left, double top, double scale) {
  const double x0 = left + sheet.square.Left * scale, y0 = top + sheet.square.Top * scale;
  const double w = sheet.square.Width() * scale, h = sheet.square.Height() * scale;
  c << "q";
  c << x0 << y0 << w << h << "re W n";
  c << "0 g";
  c << x0 << y0 << w << h << "re";
  // A quarter of a circle as one cubic Bézier arc, its control points this
  // far along the tangents, in radii.
  constexpr double kKappa = 0.5522847498307936;
  for (const TRect& b : sheet.holes) {
    const double rx = b.Width() * scale / 2, ry = b.Height() * scale / 2;
    const double cx = left + b.Left * scale + rx, cy = top + b.Top * scale + ry;
    const double kx = kKappa * rx, ky = kKappa * ry;
    c << cx + rx << cy << "m";
    c << cx + rx << cy + ky << cx + kx << cy + ry << cx << cy + ry << "c";
    c << cx - kx << cy + ry << cx - rx << cy + ky << cx - rx << cy << "c";
    c << cx - rx << cy - ky << cx - kx << cy - ry << cx << cy - ry << "c";
    c << cx + kx << cy - ry << cx + rx << cy - ky << cx + rx << cy << "c";
  }
  c << "f*";
  c << "Q";
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();
  }
  out.resize(size);
  return out;
}

// The date as PDF writes it, in UTC, from seconds since 1970, within the
// years PDF dates can hold (1970 to 9999).
std::string PdfDate(std::int64_t seconds) {
  seconds = std::clamp<std::int64_t>(seconds, 0, 253402300799);
  const std::int64_t days = seconds / 86400, rest = seconds % 86400;
  // Days to the civil date, the proleptic Gregorian calendar.
  const std::int64_t z = days + 719468, era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1), month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  const int second = static_cast<int>(rest);
  std::string date = "D:";
  for (const auto& [value, digits] : {std::pair{year, 4}, {month, 2}, {day, 2}, {second / 3600, 2},
                                      {second / 60 % 60, 2}, {second % 60, 2}}) {
    const std::string text = std::to_string(value);
    date += std::string(static_cast<std::size_t>(std::max<int>(0, digits - static_cast<int>(text.size()))), '0') + text;
  }
  return date + "Z";
}

// The file: numbered objects and the table of where each starts.
class PdfFile {
 public:
  PdfFile() { out_ = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"; }
  int Reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
  }
  void Object(int number, const std::string& body) {
    offsets_[number - 1] = out_.size();
    out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  // A stream compressed with Flate; `extra` goes into its dictionary.
  void Stream(int number, const std::string& data, const std::string& extra = {}) {
    const std::string packed = Deflate(data);
    Object(number, "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode" + extra +
                       " >>\nstream\n" + packed + "\nendstream");
  }
  std::string Finish(int root, int info) {
    const std::size_t xref = out_.size();
    out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets_) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
      out_ += entry;
    }
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + Ref(root) + " /Info " +
            Ref(info) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::move(out_);
  }
  static std::string Ref(int number) { return std::to_string(number) + " 0 R"; }

 private:
  std::string out_;
  std::vector<std::size_t> offsets_;
};

// The font's five objects: the composite font the pages name, its glyphs by
// their own numbers, its description, the cut-down TrueType file and the
// map from glyphs back to text, so that readers copy and search the words.
void WriteFont(PdfFile& pdf, int type0, const TrueTypeFont& font, const std::set<std::uint16_t>& used,
               const std::map<std::uint16_t, char32_t>& text) {
  const int cid = pdf.Reserve(), descriptor = pdf.Reserve(), file = pdf.Reserve(), toUnicode = pdf.Reserve();
  // A subset's name starts with six capitals, here from the glyphs it has.
  std::uint32_t hash = 2166136261u;
  for (const std::uint16_t g : used) hash = (hash ^ g) * 16777619u, hash = (hash ^ (g >> 8)) * 16777619u;
  std::string name;
  for (int i = 0; i < 6; ++i, hash /= 26) name += static_cast<char>('A' + hash % 26);
  name += "+" + font.PostScriptName();
  const auto em = [&](int units) { return std::to_string(static_cast<long>(std::lround(units * 1000.0 / font.UnitsPerEm()))); };

  pdf.Object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
                        PdfFile::Ref(cid) + "] /ToUnicode " + PdfFile::Ref(toUnicode) + " >>");
  std::string widths;
  for (const std::uint16_t g : used) widths += std::to_string(g) + " [" + em(font.Advance(g)) + "] ";
  pdf.Object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                      PdfFile::Ref(descriptor) + " /DW 0 /W [" + widths + "] /CIDToGIDMap /Identity >>");
  const int* box = font.Box();
  pdf.Object(descriptor, "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" + em(box[0]) +
                             " " + em(box[1]) + " " + em(box[2]) + " " + em(box[3]) + "] /ItalicAngle 0 /Ascent " +
                             em(font.Ascender()) + " /Descent " + em(font.Descender()) + " /CapHeight " +
                             em(font.CapHeight()) + " /StemV 80 /FontFile2 " + PdfFile::Ref(file) + " >>");
  const std::string subset = font.Subset(used);
  pdf.Stream(file, subset, " /Length1 " + std::to_string(subset.size()));

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<std::uint16_t, char32_t>> pairs(text.begin(), text.end());
  for (std::size_t from = 0; from < pairs.size(); from += 100) {
    const std::size_t to = std::min(pairs.size(), from + 100);
    cmap += std::to_string(to - from) + " beginbfchar\n";
    for (std::size_t i = from; i < to; ++i) {
      char line[64];
      const char32_t c = pairs[i].second;
      if (c > 0xffff) {
        const char32_t v = c - 0x10000;
        std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\n", pairs[i].first, static_cast<unsigned>(0xd800 + (v >> 10)),
                      static_cast<unsigned>(0xdc00 + (v & 0x3ff)));
      } else {
        std::snprintf(line, sizeof line, "<%04X> <%04X>\n", pairs[i].first, static_cast<unsigned>(c));
      }
      cmap += line;
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  pdf.Stream(toUnicode, cmap);
}

const char* PaperName(Paper paper) {
  switch (paper) {
    case Paper::A3: return "A3";
    case Paper::Letter: return "Letter";
    case Paper::A4: break;
  }
  return "A4";
}

std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

}  // namespace

double LargestSquareForPitchMm() { return LargestSquare(); }

std::string SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num,
                      const PageNotes& notes, std::int64_t created) {
  const double sideMm = layout.mmPerUnit * Num;
  const bool marks = !notes.bare;
  std::unique_ptr<TrueTypeFont> font;
  std::unique_ptr<NoteFace> face;
  if (marks) {
    if (notes.font.empty()) {
      throw std::runtime_error("the PDF's scale bar and caption are set in Liberation Sans, which is not "
                               "installed (fonts-liberation); --bare leaves them off");
    }
    font = std::make_unique<TrueTypeFont>(notes.font);
    face = std::make_unique<NoteFace>(*font);
  }
  std::vector<std::u32string> captions;
  for (std::size_t i = 0; i < sheets.size(); ++i)
    captions.push_back(marks && i < notes.captions.size() ? Decode(notes.captions[i]) : std::u32string());

  // The page: a paper's, or for a pitch the square and its margins, grown
  // to what the marks and the notes need, every page of the file alike.
  double pageWidthMm = layout.pageWidthMm, pageHeightMm = layout.pageHeightMm;
  const auto roomOn = [&](double width) { return (width + sideMm) / 2 - kNotesIndentMm - kPrintMarginMm; };
  if (layout.custom) {
    const double reach = kPrintMarginMm + (marks ? kMarksReachMm : 0);
    pageWidthMm = sideMm + 2 * reach;
    pageHeightMm = pageWidthMm;
    if (marks) {
      double needed = 0, depth = 0;
      const double widest = std::max(roomOn(pageWidthMm), kCaptionRoomMm);
      for (const std::u32string& caption : captions)
        needed = std::max(needed, MeasureNotes(*face, caption, widest).room);
      // Wide enough for the bar and a caption of a few lines at most.
      pageWidthMm = std::max(pageWidthMm, 2 * (needed + kNotesIndentMm + kPrintMarginMm) - sideMm);
      for (const std::u32string& caption : captions)
        depth = std::max(depth, MeasureNotes(*face, caption, roomOn(pageWidthMm)).depth);
      pageHeightMm = sideMm + 2 * std::max(reach, depth + kPrintMarginMm);
    }
    pageWidthMm = WholePointsMm(pageWidthMm);
    pageHeightMm = WholePointsMm(pageHeightMm);
    if (std::max(pageWidthMm, pageHeightMm) > kMaxPageMm) {
      throw std::runtime_error("the page would be " + Fixed(pageWidthMm, 1) + " x " + Fixed(pageHeightMm, 1) +
                               " mm, larger than the " + std::to_string(static_cast<int>(kMaxPageMm)) +
                               " mm PDF readers show; a smaller --pitch-mm makes it fit");
    }
  } else if (marks) {
    const double below = (pageHeightMm - sideMm) / 2;
    for (const std::u32string& caption : captions) {
      const NotesExtent e = MeasureNotes(*face, caption, roomOn(pageWidthMm));
      if (e.room > roomOn(pageWidthMm) + 1e-9 || e.depth + kPrintMarginMm > below) {
        throw std::runtime_error(std::string("the scale bar and the caption do not fit on the ") +
                                 PaperName(layout.paper) +
                                 " page; --bare leaves them off, --pitch-mm sizes the page to them");
      }
    }
  }
  const double room = roomOn(pageWidthMm);

  // The page in whole points; the picture is centred on the page as
  // written, at exactly its scale.
  const long widthPt = std::lround(pageWidthMm * 72 / kMmPerInch);
  const long heightPt = std::lround(pageHeightMm * 72 / kMmPerInch);
  const double unitsPerPoint = kResolution / 72;
  const double side = sideMm * kMm;
  const double left = (static_cast<double>(widthPt) * unitsPerPoint - side) / 2;
  const double top = (static_cast<double>(heightPt) * unitsPerPoint - side) / 2;
  const double scale = side / Num;

  std::set<std::uint16_t> used;
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    Content c;
    // Device units to points, y down from the page's top.
    c << 72 / kResolution << 0.0 << 0.0 << -72 / kResolution << 0.0 << static_cast<double>(heightPt) << "cm";
    DrawSheet(c, sheets[i], left, top, scale);
    if (marks) {
      const TRect& s = sheets[i].square;
      DrawNotes(c, *face, used, {left + s.Left * scale, top + s.Top * scale, left + s.Right * scale,
                                 top + s.Bottom * scale},
                captions[i], room);
    }
    contents.push_back(std::move(c.Text()));
  }

  PdfFile pdf;
  const int catalog = pdf.Reserve(), pages = pdf.Reserve(), info = pdf.Reserve();
  const int fontObject = marks ? pdf.Reserve() : 0;
  std::string kids;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const int page = pdf.Reserve(), content = pdf.Reserve();
    kids += PdfFile::Ref(page) + " ";
    pdf.Object(page, "<< /Type /Page /Parent " + PdfFile::Ref(pages) + " /MediaBox [0 0 " + std::to_string(widthPt) +
                         " " + std::to_string(heightPt) + "] /Resources << " +
                         (marks ? "/Font << /F1 " + PdfFile::Ref(fontObject) + " >> " : std::string()) +
                         ">> /Contents " + PdfFile::Ref(content) + " >>");
    pdf.Stream(content, contents[i]);
  }
  pdf.Object(catalog, "<< /Type /Catalog /Pages " + PdfFile::Ref(pages) + " >>");
  pdf.Object(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sheets.size()) + " >>");
  pdf.Object(info, "<< /Title (VelmoraSimulator sheets) /Creator (velmora-render) /Producer (VelmoraSimulator) "
                   "/CreationDate (" + PdfDate(created) + ") >>");
  if (marks) {
    std::map<std::uint16_t, char32_t> text;
    for (const std::u32string& caption : captions)
      for (const char32_t c : caption) text.emplace(font->Glyph(c), c);
    for (const char32_t c : std::u32string(U"10 mm")) text.emplace(font->Glyph(c), c);
    text.erase(0);
    WriteFont(pdf, fontObject, *font, used, text);
  }
  return pdf.Finish(catalog, info);
}

}  // namespace velmora
