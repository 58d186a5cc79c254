/*
 * Translates a recorded picture into EMF bytes in one pass, switching on the kind of each record.
 * Clip, pen, brush and raster mode are state that later shapes are drawn under, so records are
 * written strictly in the picture's order. The header goes in before the loop, and Finish hands
 * over the bytes after it.
 */
#include "export/emf.h"

#include "base/error.h"
#include "export/emf_stream.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace velmora {

using namespace emf;

// Ties the literal codes in base/rop.h to the EMF library's constants, so a mismatch stops the
// build.
static_assert(Rop2Code(pmCopy) == U_R2_COPYPEN && Rop2Code(pmMerge) == U_R2_MERGEPEN &&
              Rop2Code(pmXor) == U_R2_XORPEN);

// Either side at zero or below throws before a stream exists, so 0 x 600 is refused; a picture
// with positive sides but no records passes.
std::vector<std::uint8_t> WriteEmf(const TMetafile& picture, const ReferenceDevice& device) {
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, "EMF: the picture's size " + std::to_string(picture.Width()) + " x " +
                                std::to_string(picture.Height()) + " is empty");
  }

  EmfStream emf(256 + 24 * picture.Records().size());
  emf.AppendHeader(picture.Width(), picture.Height(), device);

  ObjectSlot pen;
  ObjectSlot brush;
  // Built once with an empty box and reused: AppendBox gets the real box from each shape's record.
  const Record rectangle(U_EMRRECTANGLE_set(U_RECTL{}));
  const Record ellipse(U_EMRELLIPSE_set(U_RECTL{}));
  if (!rectangle || !ellipse) throw std::bad_alloc();
  for (const MetaRecord& r : picture.Records()) {
    switch (r.kind) {
      case RecordKind::ClipRect: {
        // A one-rectangle region replacing the clip, as selecting a
        // rectangular region records it. Region rectangles exclude their
        // right and bottom edge like TRect.
        U_RECTL rect = ToRectl(r.rect);
        // The region is only input to the clip record and stays owned here, released with free
        // even if Append throws.
        std::unique_ptr<U_RGNDATA, void (*)(void*)> region(rgndata_set(rgndataheader_set(1, rect), &rect),
                                                             std::free);
        if (!region) throw std::bad_alloc();
        emf.Append(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, region.get()), "clip region");
        break;
      }
      case RecordKind::SelectPen:
        if (r.penStyle == psClear) {
          pen.SelectStock(emf, U_NULL_PEN, "null pen");
        } else {
          std::uint32_t handle = 0;
          // Must be a statement of its own: it fills in handle, which the next call passes by
          // value. Width 0 gives a line one pixel wide at any scale.
          char* created = createpen_set(&handle, emf.Handles(),
                                        logpen_set(U_PS_SOLID, point32_set(0, 0), ToColorref(r.color)));
          pen.SelectCreated(emf, created, handle, "pen");
        }
        break;
      case RecordKind::SelectBrush:
        if (r.brushStyle == bsClear) {
          brush.SelectStock(emf, U_NULL_BRUSH, "null brush");
        } else {
          SelectSolidBrush(emf, brush, r.color);
        }
        break;
      case RecordKind::SetRop2:
        emf.Append(U_EMRSETROP2_set(Rop2Code(r.mode)), "raster operation");
        break;
      case RecordKind::Rectangle:
        emf.AppendBox(rectangle, r.rect);
        break;
      case RecordKind::Ellipse:
        emf.AppendBox(ellipse, r.rect);
        break;
    }
  }

  return emf.Finish();
}

}  // namespace velmora
