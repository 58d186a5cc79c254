// The page's files, made in its Web Worker by a second WebAssembly module:
// the view as PNG, the picture as SVG, the holes as CSV and DXF, the view or
// an animation as GIF. A request is a URL query string of `kind` and
// velmora-render's long options without their dashes, with the same
// meanings, defaults and refusals (--animate read by the renderer's own
// code); the bytes come from the writers velmora-render itself links
// (render_writers), so a file is the one velmora-render writes for the same
// options.
//
//   velmora_file("kind=gif&animate=rotation=0:40:2&bounce=1&fps=12") -> 0
//   velmora_file_data(), velmora_file_size()   the file, until the next call
//   velmora_file_error(), velmora_file_error_ja()   why not, when it gave 1
// Module.velmoraProgress(done, total), when the page gives one, hears of
// every frame of an animation.
#include "cli/animation_range.h"
#include "encoders/animation.h"
#include "encoders/gif_writer.h"
#include "encoders/hole_lists.h"
#include "encoders/printed_sheet.h"
#include "encoders/sheet_pdf.h"
#include "encoders/view_png.h"
#include "export/svg.h"
#include "files/render_texts.h"
#include "model/parameters.h"
#include "render/redraw.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

EM_JS(void, ReportProgress, (int done, int total), {
  if (Module["velmoraProgress"]) Module["velmoraProgress"](done, total);
});

// A request refused, in both languages of the renderer's table.
struct Refusal {
  std::string english;
  std::string japanese;
};

[[noreturn]] void Refuse(Say id, const std::vector<std::string>& values = {}) {
  throw Refusal{SayIn(Language::kEnglish, id, values), SayIn(Language::kJapanese, id, values)};
}

// A value quoted as the renderer quotes it in a message: in single quotes,
// what a terminal would act on escaped, cut after 60 characters with the
// length in bytes.
std::string Echo(std::string_view value) {
  std::string shown = "'";
  std::size_t i = 0;
  int characters = 0;
  for (; i < value.size() && characters < 60; ++characters) {
    const auto c = static_cast<unsigned char>(value[i]);
    // A whole UTF-8 sequence stays as it is; a byte that starts none is
    // written as a byte.
    int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    for (int k = 1; k < length; ++k) {
      if (i + k >= value.size() || (static_cast<unsigned char>(value[i + k]) & 0xC0) != 0x80) length = 0;
    }
    char hex[8];
    if (length == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
      ++i;
      continue;
    }
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      case '\\': shown += "\\\\"; break;
      case '\'': shown += "\\'"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          shown += hex;
        } else {
          shown.append(value.substr(i, length));
        }
    }
    i += length;
  }
  if (i < value.size()) return shown + "...' (" + std::to_string(value.size()) + " bytes)";
  return shown + "'";
}

// %XX and '+' as URLSearchParams writes them.
std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The options of a request, each with every value given, in the order first
// given.
class Request {
 public:
  explicit Request(std::string_view query) {
    while (!query.empty()) {
      const std::size_t end = std::min(query.find('&'), query.size());
      const std::string_view pair = query.substr(0, end);
      query.remove_prefix(std::min(end + 1, query.size()));
      if (pair.empty()) continue;
      const std::size_t equals = pair.find('=');
      const std::string key = Decode(pair.substr(0, equals));
      const std::string value = equals == std::string_view::npos ? "" : Decode(pair.substr(equals + 1));
      if (!values_.count(key)) order_.push_back(key);
      values_[key].push_back(value);
    }
  }

  const std::vector<std::string>& Keys() const { return order_; }
  bool IsSet(const std::string& key) const { return values_.count(key) != 0; }
  // The one value of an option given at most once; empty when not given.
  std::string Single(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return {};
    if (found->second.size() > 1) Refuse(Say::kGivenTwice, {key});
    return found->second.front();
  }
  // A flag: given once, and as 1 or without a value.
  bool Flag(const std::string& key) const {
    if (!IsSet(key)) return false;
    const std::string value = Single(key);
    if (!value.empty() && value != "1") Refuse(Say::kTakesNoValue, {key});
    return true;
  }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> order_;
};

// An integer in min..max as the renderer reads one: blanks around it
// allowed, a sign, decimal digits.
int Integer(const Request& r, const std::string& key, int min, int max, int fallback) {
  if (!r.IsSet(key)) return fallback;
  const std::string text = r.Single(key);
  static const std::regex form("^[ \t\n\v\f\r]*([+-]?[0-9]+)[ \t\n\v\f\r]*$");
  std::smatch m;
  long long value = 0;
  bool ok = std::regex_match(text, m, form) && m[1].length() <= 12;
  if (ok) value = std::strtoll(m[1].str().c_str(), nullptr, 10);
  if (!ok || value < min || value > max) {
    Refuse(Say::kNotAnIntegerIn, {key, std::to_string(min), std::to_string(max), Echo(text)});
  }
  return static_cast<int>(value);
}

template <typename Table>
std::vector<std::string> NamesOf(const Table& table) {
  std::vector<std::string> names;
  for (const auto& row : table) names.emplace_back(row.name);
  return names;
}

// Refused with the list of names joined as each language joins them.
[[noreturn]] void RefuseNamed(Say id, const std::vector<std::string>& names, const std::string& value) {
  throw Refusal{SayIn(Language::kEnglish, id, {JoinNamesIn(Language::kEnglish, names), Echo(value)}),
                SayIn(Language::kJapanese, id, {JoinNamesIn(Language::kJapanese, names), Echo(value)})};
}

enum class Kind { Png, Svg, Pdf, Dxf, Csv, Gif };

struct FileOptions {
  Kind kind = Kind::Png;
  Settings settings;
  int width = 698;
  int height = 621;
  bool annotate = false;
  SheetChoice sheet = SheetChoice::Both;
  Paper paper = Paper::A4;
  double pitchMm = 0;
  bool bare = false;
  // The animation: the bar, its positions in order.
  std::optional<AnimationRange> animate;
  bool bounce = false;
  int fps = 25;
};

// The request checked in the renderer's order, so that what it refuses is
// refused with its words; what the page alone cannot make is refused last.
FileOptions Parse(const Request& r) {
  static const char* const kOptions[] = {"kind",  "rotation", "ratio", "density",  "pattern", "method",
                                         "size",  "annotate", "sheet", "page",     "pitch-mm", "bare",
                                         "animate", "bounce", "fps"};
  for (const std::string& key : r.Keys()) {
    if (std::none_of(std::begin(kOptions), std::end(kOptions), [&](const char* o) { return key == o; })) {
      Refuse(Say::kUnknownOption, {Echo("--" + key)});
    }
  }
  // A flag given a value is refused before any value is read, as the
  // renderer's parser does.
  for (const char* flag : {"annotate", "bare", "bounce"}) r.Flag(flag);
  FileOptions o;
  const std::string kind = r.Single("kind");
  static const std::pair<const char*, Kind> kKinds[] = {{"png", Kind::Png}, {"svg", Kind::Svg}, {"pdf", Kind::Pdf},
                                                        {"dxf", Kind::Dxf}, {"csv", Kind::Csv}, {"gif", Kind::Gif}};
  const auto found = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return kind == k.first; });
  if (found == std::end(kKinds)) Refuse(Say::kKindValue, {Echo(kind)});
  o.kind = found->second;
  const bool png = o.kind == Kind::Png, gif = o.kind == Kind::Gif, svg = o.kind == Kind::Svg;
  const bool printed = o.kind == Kind::Pdf || o.kind == Kind::Csv || o.kind == Kind::Dxf;

  ScrollPositions& positions = o.settings.positions;
  positions.rotation = Integer(r, "rotation", kRotationRange.Min, kRotationRange.Max, positions.rotation);
  positions.ratio = Integer(r, "ratio", kRatioRange.Min, kRatioRange.Max, positions.ratio);
  positions.density = Integer(r, "density", kDensityRange.Min, kDensityRange.Max, positions.density);
  if (r.IsSet("pattern")) {
    const std::string v = r.Single("pattern");
    o.settings.kind = FindLatticeKind(std::string_view(v));
    if (!o.settings.kind) RefuseNamed(Say::kPatternValue, NamesOf(kLatticeKinds), v);
  }
  if (r.IsSet("method")) {
    const std::string v = r.Single("method");
    o.settings.method = FindDrawingMethod(std::string_view(v));
    if (!o.settings.method) RefuseNamed(Say::kMethodValue, NamesOf(kDrawingMethods), v);
  }
  if (r.IsSet("size")) {
    const std::string v = r.Single("size");
    static const std::regex form("^([0-9]{1,9})x([0-9]{1,9})$");
    std::smatch m;
    const bool ok = std::regex_match(v, m, form);
    const int w = ok ? std::stoi(m[1].str()) : 0, h = ok ? std::stoi(m[2].str()) : 0;
    if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide) {
      Refuse(Say::kSizeValue, {std::to_string(kMaxRenderSide), Echo(v)});
    }
    o.width = w;
    o.height = h;
  }
  o.annotate = r.Flag("annotate");
  if (o.annotate && !png) Refuse(Say::kAnnotateNeedsPng);

  // The sheets, and the printed scale.
  if (r.IsSet("sheet")) {
    const std::string v = r.Single("sheet");
    if (v == "fixed") o.sheet = SheetChoice::Fixed;
    else if (v == "moving") o.sheet = SheetChoice::Moving;
    else if (v == "both") o.sheet = SheetChoice::Both;
    else Refuse(Say::kSheetValue, {Echo(v)});
    if (!svg && !printed) Refuse(Say::kSheetNeedsOutput);
  }
  if (r.IsSet("page") && r.IsSet("pitch-mm")) Refuse(Say::kPageAndPitch);
  o.bare = r.Flag("bare");
  for (const char* sizing : {"page", "pitch-mm"}) {
    if (r.IsSet(sizing) && !printed) Refuse(Say::kSizingNeedsOutput, {sizing});
  }
  if (o.bare && o.kind != Kind::Pdf) Refuse(Say::kBareNeedsPdf);
  if (r.IsSet("page")) {
    std::string v = r.Single("page"), lower = v;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "a4") o.paper = Paper::A4;
    else if (lower == "a3") o.paper = Paper::A3;
    else if (lower == "letter") o.paper = Paper::Letter;
    else Refuse(Say::kPageValue, {Echo(v)});
  }
  if (r.IsSet("pitch-mm")) {
    const std::string v = r.Single("pitch-mm");
    static const std::regex decimal("^[0-9]{1,6}(\\.[0-9]{1,6})?$");
    const int dd = DrawingParametersOf(o.settings).dd;
    const double most = LargestSquareForPitchMm() * dd / DrawingParameters{}.Num;
    const double mm = std::regex_match(v, decimal) ? std::strtod(v.c_str(), nullptr) : 0;
    if (mm < 0.1 || mm > most) {
      char largest[32], page[32];
      std::snprintf(largest, sizeof largest, "%.1f", std::floor(most * 10) / 10);
      std::snprintf(page, sizeof page, "%g", kMaxPageMm);
      Refuse(Say::kPitchValue, {largest, page, Echo(v)});
    }
    o.pitchMm = mm;
  }

  // The animation.
  o.bounce = r.Flag("bounce");
  o.fps = Integer(r, "fps", 1, 50, o.fps);
  if (r.IsSet("fps") && !gif) Refuse(Say::kFpsNeedsGif);
  if (!r.IsSet("animate")) {
    if (o.bounce) Refuse(Say::kBounceNeedsAnimate);
  } else {
    const std::string range = r.Single("animate");
    try {
      o.animate = ParseAnimationRange(range, Echo(range));
    } catch (const AnimationRangeError& e) {
      Refuse(e.id, e.values);
    }
    if (r.IsSet(o.animate->Name())) Refuse(Say::kAnimatedBarSetTwice, {o.animate->Name()});
    if (!gif && !png) Refuse(Say::kAnimateNeedsOutput);
  }
  if ((o.width > kMaxWholeBitmapSide || o.height > kMaxWholeBitmapSide) && (o.animate || o.annotate || gif)) {
    Refuse(Say::kWholeBitmapSize,
           {std::to_string(o.width), std::to_string(o.height), std::to_string(kMaxWholeBitmapSide)});
  }

  // What velmora-render makes and the page's files do not: the beat is
  // drawn with Qt's painter (the page draws it over its picture), and PNG
  // frames are many files.
  if (o.annotate) Refuse(Say::kNoAnnotateOnPage);
  if (png && o.animate) Refuse(Say::kNoFramesOnPage);
  return o;
}

std::vector<std::uint8_t> file;
Refusal error;
// Liberation Sans, as the site serves it: the PDF's notes are set in it.
std::string font;

std::vector<std::uint8_t> Make(const FileOptions& o) {
  std::vector<std::uint8_t> bytes;
  const auto sink = [&bytes](const std::uint8_t* b, std::size_t n) { bytes.insert(bytes.end(), b, b + n); };
  const auto text = [&bytes](const std::string& s) { bytes.assign(s.begin(), s.end()); };
  Velmora v;
  switch (o.kind) {
    case Kind::Png:
      DrawViewPng(v, o.settings, o.width, o.height, sink);
      break;
    case Kind::Gif:
      if (o.animate) {
        AnimationFrames frames;
        frames.frames = o.animate->Frames(o.settings, o.bounce);
        frames.width = o.width;
        frames.height = o.height;
        frames.fps = o.fps;
        AnimationOutputs outputs;
        outputs.gif = sink;
        outputs.progress = [](int done, int total) { ReportProgress(done, total); };
        RenderAnimation(frames, outputs);
      } else {
        const DrawingParameters drawn = v.DrawVelmora(o.settings, o.width, o.height);
        WriteGif(sink, v.wbm, *drawn.method);
      }
      break;
    case Kind::Svg:
      // The picture does not depend on the paint box.
      v.DrawVelmora(o.settings, 0, 0);
      // Both sheets are the view; one sheet alone is that sheet as printed.
      text(o.sheet == SheetChoice::Both ? WriteSvg(*v.Mfile) : PrintedSheetSvg(*v.Mfile, o.sheet));
      break;
    case Kind::Csv:
    case Kind::Dxf:
    case Kind::Pdf: {
      // The printed outputs share the page's scale, as velmora-render's do.
      const DrawingParameters drawn = v.DrawVelmora(o.settings, 0, 0);
      const PrintLayout layout = o.pitchMm > 0 ? LayoutForPitch(o.pitchMm, drawn.dd, drawn.Num)
                                               : LayoutOnPaper(o.paper, drawn.Num, !o.bare);
      const std::vector<PrintedSheet> sheets = PrintedSheets(*v.Mfile, o.sheet);
      if (o.kind == Kind::Pdf) {
        PageNotes notes;
        notes.bare = o.bare;
        for (const PrintedSheet& sheet : sheets) {
          notes.captions.push_back(SheetCaption(drawn, o.settings.positions.rotation, sheet, layout));
        }
        if (!o.bare) notes.font = font;
        text(SheetsPdf(sheets, layout, drawn.Num, notes));
      } else {
        text(o.kind == Kind::Csv ? HolesCsv(sheets, layout.mmPerUnit) : HolesDxf(sheets, layout.mmPerUnit, drawn.Num));
      }
      break;
    }
  }
  return bytes;
}


}  // namespace
}  // namespace velmora

extern "C" {

EMSCRIPTEN_KEEPALIVE int velmora_file(const char* request) {
  using namespace velmora;
  file.clear();
  file.shrink_to_fit();
  error = {};
  try {
    file = Make(Parse(Request(request)));
    return 0;
  } catch (const Refusal& refusal) {
    error = refusal;
  } catch (const std::bad_alloc&) {
    error = {"Cannot allocate memory", "メモリが足りません"};
  } catch (const std::exception& e) {
    error = {e.what(), e.what()};
  }
  return 1;
}

// The TrueType bytes of Liberation Sans Regular for the PDF's scale bar and
// caption; the worker hands over the copy the site serves, once.
EMSCRIPTEN_KEEPALIVE void velmora_file_font(const std::uint8_t* bytes, int size) {
  velmora::font.assign(reinterpret_cast<const char*>(bytes), size > 0 ? static_cast<std::size_t>(size) : 0);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* velmora_file_data() { return velmora::file.data(); }
EMSCRIPTEN_KEEPALIVE int velmora_file_size() { return static_cast<int>(velmora::file.size()); }
EMSCRIPTEN_KEEPALIVE const char* velmora_file_error() { return velmora::error.english.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* velmora_file_error_ja() { return velmora::error.japanese.c_str(); }

}  // extern "C"
