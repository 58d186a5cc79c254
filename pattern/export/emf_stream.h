// The EMF byte stream the writers build record by record with libUEMF, in
// little-endian order on every processor, and the selection of pens and
// brushes in it. Only the writers of export/ include this.
#pragma once

#include "base/color.h"
#include "base/geometry.h"
#include "export/emf.h"

#include <uemf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::emf {

struct RecordFree {
  void operator()(char* record) const { std::free(record); }
};
using Record = std::unique_ptr<char, RecordFree>;

// a * b / c rounded to nearest, an exact half upward (as MulDiv does); all
// three are positive. Throws when the result does not fit 32 bits, naming
// `what`.
std::int32_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c, const char* what);

U_RECTL ToRectl(const TRect& r);
// TColor and COLORREF share the layout 0x00BBGGRR.
U_COLORREF ToColorref(TColor c);

class EmfStream {
 public:
  explicit EmfStream(std::size_t sizeHint);

  EMFHANDLES* Handles() { return handles_.get(); }
  EMFTRACK* Track() { return track_.get(); }

  // The header of a picture of width x height device pixels: its bounds in
  // inclusive pixels, its frame the same area in hundredths of a millimetre
  // of the reference device. Throws when the device has no size.
  void AppendHeader(std::int32_t width, std::int32_t height, const ReferenceDevice& device);

  // Takes the record a libUEMF builder returned; a null one means the builder
  // failed (out of memory or a handle it did not know).
  void Append(char* built, const char* what);

  // Appends a copy of a rectangle or ellipse record built once, with its box
  // set to `box`: a picture holds thousands of them, and building each anew
  // would cost an allocation apiece.
  void AppendBox(const Record& built, const TRect& box);

  // The end-of-file record, then the header's byte, record and handle
  // counts filled in; hands out the bytes.
  std::vector<std::uint8_t> Finish();

 private:
  struct TrackFree {
    void operator()(EMFTRACK* et) const;
  };
  struct HandlesFree {
    void operator()(EMFHANDLES* eht) const;
  };

  static void ToLittleEndian(std::vector<std::uint8_t>& stream);
  // The stream keeps a copy; the record stays the caller's.
  void AppendCopy(char* record);

  std::unique_ptr<EMFTRACK, TrackFree> track_;
  std::unique_ptr<EMFHANDLES, HandlesFree> handles_;
};

// The pen or the brush currently selected. A created object is replaced by
// creating the new one, selecting it and only then deleting the old one, as
// a selected object cannot be deleted; so at most two handles of a kind
// exist at any time.
class ObjectSlot {
 public:
  void SelectStock(EmfStream& emf, std::uint32_t stock, const char* what);
  // `created` is the record a create*_set builder returned for `handle`.
  void SelectCreated(EmfStream& emf, char* created, std::uint32_t handle, const char* what);

 private:
  void ReleasePrevious(EmfStream& emf, std::uint32_t now);

  std::uint32_t handle_ = 0;  // 0: nothing created is selected
};

// Selects a solid brush of `color`, or the null brush for none.
void SelectSolidBrush(EmfStream& emf, ObjectSlot& brush, TColor color);

}  // namespace velmora::emf
