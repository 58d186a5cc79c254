#include "encoders/printed_sheet.h"

#include "export/svg.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace velmora {

namespace {

// By their plain layers: the first is the fixed sheet's holes, the second
// the moving sheet's, each a disc per hole.
const char* const kSheetNames[] = {"fixed", "moving"};

}  // namespace

std::vector<PrintedSheet> PrintedSheets(const TMetafile& picture, SheetChoice choice) {
  const PlainPicture plain = FlattenPicture(picture);
  std::vector<PrintedSheet> sheets;
  for (int layer = 0; layer < 2; ++layer) {
    if ((layer == 0 && choice == SheetChoice::Moving) ||
        (layer == 1 && choice == SheetChoice::Fixed)) {
      continue;
    }
    PrintedSheet sheet{kSheetNames[layer], plain.clip, {}};
    for (const RoundShape& s : plain.layers[layer].shapes) sheet.holes.push_back(s.box);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::string PrintedSheetSvg(const TMetafile& picture, SheetChoice choice) {
  if (choice == SheetChoice::Both) throw std::invalid_argument("an SVG holds one printed sheet");
  const std::size_t layer = choice == SheetChoice::Fixed ? 0 : 1;
  return WriteSheetSvg(picture, layer, kSheetNames[layer]);
}

}  // namespace velmora
