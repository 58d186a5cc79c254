#include "encoders/printed_sheet.h"

#include "export/svg.h"

#include <cstdint>
#include <string>

namespace velmora {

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
  d += 'M' + std::to_string(q.Left) + ' ' + std::to_string(q.Top) + 'H' + std::to_string(q.Right) +
       'V' + std::to_string(q.Bottom) + 'H' + std::to_string(q.Left) + 'z';
  // Each hole a closed subpath of its own; under the even-odd rule it cuts
  // through the square, and holes never overlap one another.
  for (const TRect& b : sheet.holes) AppendSvgDisc(d, b);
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
