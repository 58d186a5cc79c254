#include "export/emf_layers.h"

#include "base/error.h"
#include "export/emf_stream.h"
#include "export/layers.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

using namespace emf;

namespace {

// Hundredths to whole units, to nearest, an exact half to the even unit, as
// the corners' hundredths are rounded: every processor writes the same.
std::int32_t NearestUnit(std::int64_t hundredths) {
  std::int64_t q = hundredths / 100;
  std::int64_t r = hundredths % 100;
  if (r < 0) {
    r += 100;
    --q;
  }
  if (r > 50 || (r == 50 && q % 2 != 0)) ++q;
  return static_cast<std::int32_t>(q);
}

U_POINTL Point(std::int64_t xHundredths, std::int64_t yHundredths) {
  return point32_set(NearestUnit(xHundredths), NearestUnit(yHundredths));
}

// A path of lenses: each from its first corner along its circle to the
// second, then along the other circle back, a closed figure. The arc
// direction is counter-clockwise as seen on the page, as the lenses turn.
void AppendLenses(EmfStream& emf, const PlainLayer& layer, const U_RECTL& page) {
  bool open = false;
  for (const RoundShape& shape : layer.shapes) {
    if (shape.kind != RoundShape::Kind::Lens) continue;
    if (!open) {
      emf.Append(U_EMRBEGINPATH_set(), "begin-path");
      open = true;
    }
    const LensCorners c = LensCornersInHundredths(shape);
    const U_POINTL from = Point(c.fromX, c.fromY);
    const U_POINTL to = Point(c.toX, c.toY);
    emf.Append(U_EMRMOVETOEX_set(from), "move-to");
    emf.Append(U_EMRARCTO_set(ToRectl(shape.box), from, to), "arc-to");
    emf.Append(U_EMRARCTO_set(ToRectl(shape.other), to, from), "arc-to");
    emf.Append(U_EMRCLOSEFIGURE_set(), "close-figure");
  }
  if (!open) return;
  emf.Append(U_EMRENDPATH_set(), "end-path");
  emf.Append(U_EMRFILLPATH_set(page), "fill-path");
}

}  // namespace

std::vector<std::uint8_t> WriteLayersEmf(const TMetafile& picture, const TRect& dest, int W, int H,
                                         const ReferenceDevice& device) {
  if (W <= 0 || H <= 0 || dest.IsEmpty()) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, "EMF: a page of " + std::to_string(W) + " x " +
                                                            std::to_string(H) + " pixels with a view of " +
                                                            std::to_string(dest.Width()) + " x " +
                                                            std::to_string(dest.Height()) + " cannot be drawn");
  }
  const PlainPicture plain = FlattenPicture(picture);
  std::size_t shapes = 0;
  for (const PlainLayer& layer : plain.layers) shapes += layer.shapes.size();
  EmfStream emf(512 + 64 * shapes);
  emf.AppendHeader(W, H, device);

  ObjectSlot pen;
  ObjectSlot brush;
  pen.SelectStock(emf, U_NULL_PEN, "null pen");
  const Record rectangle(U_EMRRECTANGLE_set(U_RECTL{}));
  const Record ellipse(U_EMRELLIPSE_set(U_RECTL{}));
  if (!rectangle || !ellipse) throw std::bad_alloc();

  // The white bitmap around the view, in pixels. A rectangle drawn without
  // a pen leaves out its right and bottom edge, so it reaches one further.
  SelectSolidBrush(emf, brush, clWhite);
  emf.AppendBox(rectangle, TRect{0, 0, W + 1, H + 1});

  // From here on the picture's units, mapped onto the view square.
  emf.Append(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC), "map mode");
  emf.Append(U_EMRSETWINDOWEXTEX_set(sizel_set(plain.width, plain.height)), "window extent");
  emf.Append(U_EMRSETVIEWPORTORGEX_set(point32_set(dest.Left, dest.Top)), "viewport origin");
  emf.Append(U_EMRSETVIEWPORTEXTEX_set(sizel_set(dest.Width(), dest.Height())), "viewport extent");
  emf.Append(U_EMRINTERSECTCLIPRECT_set(ToRectl(plain.clip)), "clip");
  emf.Append(U_EMRSETARCDIRECTION_set(U_AD_COUNTERCLOCKWISE), "arc direction");
  emf.Append(U_EMRSETPOLYFILLMODE_set(U_WINDING), "fill mode");

  SelectSolidBrush(emf, brush, plain.sheetColor);
  TRect sheet = plain.sheet;
  ++sheet.Right;
  ++sheet.Bottom;
  emf.AppendBox(rectangle, sheet);
  const U_RECTL page{0, 0, plain.width, plain.height};
  for (const PlainLayer& layer : plain.layers) {
    if (layer.shapes.empty()) continue;
    SelectSolidBrush(emf, brush, layer.color);
    for (const RoundShape& shape : layer.shapes) {
      if (shape.kind == RoundShape::Kind::Disc) emf.AppendBox(ellipse, shape.box);
    }
    AppendLenses(emf, layer, page);
  }
  return emf.Finish();
}

}  // namespace velmora
