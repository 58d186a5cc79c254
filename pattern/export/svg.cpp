#include "export/svg.h"

#include "base/error.h"
#include "export/layers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

void AppendInt(std::string& out, std::int64_t v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

// twice / 2, exactly: a box's centre and radius are whole or half units.
void AppendHalf(std::string& out, std::int64_t twice) {
  if (twice < 0) {
    out += '-';
    twice = -twice;
  }
  AppendInt(out, twice / 2);
  if (twice % 2 != 0) out += ".5";
}

// #rrggbb of a 0x00BBGGRR colour.
std::string Hex(TColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xffu, (c >> 8) & 0xffu, (c >> 16) & 0xffu);
  return buf;
}


// A coordinate counted in hundredths of a unit, far below a pixel at any
// sensible scale, printed without trailing zeros.
void AppendHundredths(std::string& out, std::int64_t q) {
  if (q < 0) {
    out += '-';
    q = -q;
  }
  AppendInt(out, q / 100);
  const auto part = static_cast<int>(q % 100);
  if (part == 0) return;
  out += '.';
  out += static_cast<char>('0' + part / 10);
  if (part % 10 != 0) out += static_cast<char>('0' + part % 10);
}

void AppendPoint(std::string& out, std::int64_t x, std::int64_t y) {
  AppendHundredths(out, x);
  out += ' ';
  AppendHundredths(out, y);
}

// A circular arc of diameter `diameter` to `to`, turning as a disc's outline.
void AppendArc(std::string& d, std::int64_t diameter, bool large, std::int64_t toX, std::int64_t toY) {
  d += 'A';
  AppendHalf(d, diameter);
  d += ' ';
  AppendHalf(d, diameter);
  d += large ? " 0 1 0 " : " 0 0 0 ";
  AppendPoint(d, toX, toY);
}

// The disc inscribed in `box` (a square, logical units) as one closed
// subpath of two half-circle arcs from its leftmost point, exact to the half
// unit.
void AppendSvgDisc(std::string& d, const TRect& b) {
  const std::int64_t size = b.Width();
  d += 'M';
  AppendInt(d, b.Left);
  d += ' ';
  AppendHalf(d, std::int64_t{b.Top} + b.Bottom);
  for (const std::int64_t step : {size, -size}) {
    d += 'a';
    AppendHalf(d, size);
    d += ' ';
    AppendHalf(d, size);
    d += " 0 1 0 ";
    AppendInt(d, step);
    d += " 0";
  }
  d += 'z';
}

// A lens from its corners: along the circle of `box`, then back along that
// of `other`. The corners are irrational in general: rounded exactly, so that
// every processor writes the same numbers.
void AppendSvgLens(std::string& d, const RoundShape& s, const LensCorners& c) {
  d += 'M';
  AppendPoint(d, c.fromX, c.fromY);
  AppendArc(d, s.box.Width(), s.large, c.toX, c.toY);
  AppendArc(d, s.other.Width(), s.otherLarge, c.fromX, c.fromY);
  d += 'z';
}

// A layer's shapes as one path, one closed subpath each.
std::string LayerPath(const PlainLayer& layer) {
  std::string d;
  d.reserve(layer.shapes.size() * 44);
  for (const RoundShape& s : layer.shapes) {
    if (s.kind == RoundShape::Kind::Disc) {
      AppendSvgDisc(d, s.box);
    } else {
      AppendSvgLens(d, s, LensCornersInHundredths(s));
    }
  }
  return d;
}

std::string RectAttributes(const TRect& r) {
  std::string a = "x=\"";
  AppendInt(a, r.Left);
  a += "\" y=\"";
  AppendInt(a, r.Top);
  a += "\" width=\"";
  AppendInt(a, r.Width());
  a += "\" height=\"";
  AppendInt(a, r.Height());
  a += '"';
  return a;
}

// The XML declaration and the root element, the viewBox the picture's size.
void AppendDocumentStart(std::string& svg, const PlainPicture& p) {
  const std::string w = std::to_string(p.width);
  const std::string h = std::to_string(p.height);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
         " " + h + "\">\n";
}

// Letters, digits, '-' and '_', starting with a letter; throws
// std::invalid_argument for anything else.
void CheckId(std::string_view id) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isIdChar = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; };
  if (id.empty() || !isLetter(id.front()) || !std::all_of(id.begin(), id.end(), isIdChar)) {
    throw Error<std::invalid_argument>(ErrorKind::kSvgId, "SVG: '" + std::string(id) + "' is not a clip path id");
  }
}

}  // namespace

std::string WriteSvg(const TMetafile& picture, std::string_view clipId) {
  CheckId(clipId);
  // Each layer, one path, paints over the last; the paths are spelled
  // straight into the document as the shapes come.
  class Writer final : public PlainShapeSink {
   public:
    Writer(std::string& svg, std::string_view clipId) : svg_(svg), clipId_(clipId) {}
    void Frame(const PlainPicture& p, std::size_t discs) override {
      // Some 44 bytes a disc and 80 a lens, about as many lenses as discs.
      svg_.reserve(1024 + 128 * discs);
      AppendDocumentStart(svg_, p);
      svg_ += "<defs><clipPath id=\"";
      svg_ += clipId_;
      svg_ += "\"><rect " + RectAttributes(p.clip) + "/></clipPath></defs>\n";
      svg_ += "<g clip-path=\"url(#";
      svg_ += clipId_;
      svg_ += ")\" shape-rendering=\"crispEdges\">\n";
      svg_ += "<rect " + RectAttributes(p.sheet) + " fill=\"" + Hex(p.sheetColor) + "\"/>\n";
      for (const PlainLayer& layer : p.layers) colors_.push_back(layer.color);
    }
    void Disc(std::size_t layer, const TRect& box) override { AppendSvgDisc(PathOf(layer), box); }
    void Lens(std::size_t layer, const RoundShape& lens, const LensCorners& corners) override {
      AppendSvgLens(PathOf(layer), lens, corners);
    }
    void Finish() {
      PathOf(colors_.size());
      svg_ += "</g>\n</svg>\n";
    }

   private:
    // The document, its paths open up to `layer`'s.
    std::string& PathOf(std::size_t layer) {
      for (; open_ < layer + 1 && open_ <= colors_.size(); ++open_) {
        if (open_ > 0) svg_ += "\"/>\n";
        if (open_ < colors_.size()) {
          svg_ += "<path fill=\"";
          svg_ += Hex(colors_[open_]);
          svg_ += "\" d=\"";
        }
      }
      return svg_;
    }
    std::string& svg_;
    std::string_view clipId_;
    std::vector<TColor> colors_;
    std::size_t open_ = 0;  // paths begun
  };
  std::string svg;
  Writer writer(svg, clipId);
  FlattenPictureShapes(picture, writer);
  writer.Finish();
  return svg;
}

std::string WriteSheetSvg(const TMetafile& picture, std::size_t layer, std::string_view name) {
  CheckId(name);
  const PlainPicture p = FlattenPicture(picture);
  if (layer >= p.layers.size()) {
    throw Error<std::invalid_argument>(ErrorKind::kPlainLayers,
                                       "SVG: the picture has no layer " + std::to_string(layer),
                                       {static_cast<long long>(layer)});
  }
  const TRect& q = p.clip;
  std::string d = "M";
  AppendInt(d, q.Left);
  d += ' ';
  AppendInt(d, q.Top);
  d += 'H';
  AppendInt(d, q.Right);
  d += 'V';
  AppendInt(d, q.Bottom);
  d += 'H';
  AppendInt(d, q.Left);
  d += 'z';
  d += LayerPath(p.layers[layer]);
  const std::string clipId = std::string(name) + "-square";
  std::string svg;
  svg.reserve(d.size() + 512);
  AppendDocumentStart(svg, p);
  svg += "<title>";
  svg += name;
  svg += " sheet</title>\n";
  // Holes of the moving sheet may reach over the clip's edge; the clip keeps
  // the sheet a square.
  svg += "<defs><clipPath id=\"" + clipId + "\"><rect " + RectAttributes(q) + "/></clipPath></defs>\n";
  svg += "<path clip-path=\"url(#" + clipId + ")\" fill=\"#000000\" fill-rule=\"evenodd\" d=\"" + d + "\"/>\n";
  svg += "</svg>\n";
  return svg;
}


}  // namespace velmora
