#include "printed_sheet.h"

#include <cstdint>
#include <string>

namespace velmora {
namespace {

void AppendInt(std::string& out, std::int64_t v) { out += std::to_string(v); }

// twice / 2, exactly: a box's centre and radius are whole or half units.
void AppendHalf(std::string& out, std::int64_t twice) {
  if (twice < 0) {
    out += '-';
    twice = -twice;
  }
  AppendInt(out, twice / 2);
  if (twice % 2 != 0) out += ".5";
}

}  // namespace

std::vector<PrintedSheet> PrintedSheets(const TMetafile& picture, SheetChoice choice) {
  const PlainPicture plain = FlattenPicture(picture);
  // The first layer is the fixed sheet's holes, the second the moving
  // sheet's, each a disc per hole.
  std::vector<PrintedSheet> sheets;
  const char* names[] = {"fixed", "moving"};
  for (int layer = 0; layer < 2; ++layer) {
    if ((layer == 0 && choice == SheetChoice::Moving) ||
        (layer == 1 && choice == SheetChoice::Fixed)) {
      continue;
    }
    PrintedSheet sheet{names[layer], plain.clip, {}};
    for (const RoundShape& s : plain.layers[layer].shapes) sheet.holes.push_back(s.box);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::string WriteSheetSvg(const PrintedSheet& sheet, int width, int height) {
  const TRect& q = sheet.square;
  std::string d;
  d.reserve(sheet.holes.size() * 48 + 64);
  d += 'M';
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
  // Each hole two half circles from its leftmost point; under the even-odd
  // rule it cuts through the square, and holes never overlap one another.
  for (const TRect& b : sheet.holes) {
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
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  svg += "<title>" + std::string(sheet.name) + " sheet</title>\n";
  // Holes of the moving sheet may reach over the square's edge; the clip
  // keeps the sheet a square.
  svg += "<defs><clipPath id=\"" + std::string(sheet.name) + "-square\"><rect x=\"" +
         std::to_string(q.Left) + "\" y=\"" + std::to_string(q.Top) + "\" width=\"" +
         std::to_string(q.Width()) + "\" height=\"" + std::to_string(q.Height()) +
         "\"/></clipPath></defs>\n";
  svg += "<path clip-path=\"url(#" + std::string(sheet.name) +
         "-square)\" fill=\"#000000\" fill-rule=\"evenodd\" d=\"" + d + "\"/>\n</svg>\n";
  return svg;
}

}  // namespace velmora
