#include "export/emf.h"

#include "base/error.h"

#include <uemf.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// libUEMF writes the finished stream to a file it opens itself; the bytes are
// taken from its memory buffer instead, so the file it writes is the null
// device.
constexpr const char* kDiscard = "/dev/null";

struct RecordFree {
  void operator()(char* record) const { std::free(record); }
};
using Record = std::unique_ptr<char, RecordFree>;

// The type of the header record, which comes first.
constexpr std::uint32_t kHeaderType = U_EMR_HEADER;

std::uint32_t NativeU32(const std::uint8_t* at) {
  std::uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void ReverseBytes(std::uint8_t* at, std::size_t width) { std::reverse(at, at + width); }

// Turns every 32-bit field in [from, to) of a record around.
void Reverse32(std::uint8_t* record, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at + 4 <= to; at += 4) ReverseBytes(record + at, 4);
}

[[noreturn]] void CannotReorder(std::size_t at, const std::string& why) {
  throw Error<std::runtime_error>(ErrorKind::kEmf, "EMF: cannot turn the record at byte " + std::to_string(at) +
                                                       " into little-endian order: " + why);
}

// Turns the records this writer makes from the processor's byte order into
// little-endian order, field by field: 32-bit fields reversed, the header's
// two 16-bit fields each reversed, the bytes of a colour left as they are.
// Sizes and types are read in the processor's order, before each record is
// turned around.
void RecordsToLittleEndian(std::uint8_t* bytes, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 8) CannotReorder(at, "it is cut short");
    std::uint8_t* r = bytes + at;
    const std::uint32_t type = NativeU32(r);
    const std::uint32_t length = NativeU32(r + 4);
    if (length < 8 || length % 4 != 0 || length > size - at) {
      CannotReorder(at, "its size " + std::to_string(length) + " does not fit the stream");
    }
    switch (type) {
      case U_EMR_HEADER:
        // Neither description (UTF-16) nor pixel format is written: the rest
        // of the header is 32-bit fields. nHandles and sReserved, at byte 56,
        // are 16 bits each.
        if (length < 88 || NativeU32(r + 60) != 0 || (length >= 92 && NativeU32(r + 88) != 0)) {
          CannotReorder(at, "a header with a description or a pixel format");
        }
        Reverse32(r, 0, 56);
        ReverseBytes(r + 56, 2);
        ReverseBytes(r + 58, 2);
        Reverse32(r, 60, length);
        break;
      case U_EMR_CREATEBRUSHINDIRECT:
        // ihBrush, lbStyle, then lbColor (red, green, blue, reserved bytes)
        // at 16, then lbHatch.
        Reverse32(r, 0, 16);
        Reverse32(r, 20, length);
        break;
      case U_EMR_CREATEPEN:
        // ihPen, lopnStyle, lopnWidth (two 32-bit fields), then lopnColor
        // (bytes) at 24.
        Reverse32(r, 0, 24);
        Reverse32(r, 28, length);
        break;
      case U_EMR_EOF:
        // No palette entries: cbPalEntries, offPalEntries and nSizeLast.
        if (NativeU32(r + 8) != 0) CannotReorder(at, "an end-of-file record with palette entries");
        Reverse32(r, 0, length);
        break;
      case U_EMR_SELECTOBJECT:
      case U_EMR_DELETEOBJECT:
      case U_EMR_SETROP2:
      case U_EMR_RECTANGLE:
      case U_EMR_ELLIPSE:
      case U_EMR_EXTSELECTCLIPRGN:  // cbRgnData, iMode, then the region: all 32-bit
        Reverse32(r, 0, length);
        break;
      default:
        CannotReorder(at, "a record of type " + std::to_string(type) + " this writer does not make");
    }
    at += length;
  }
}

struct TrackFree {
  void operator()(EMFTRACK* et) const {
    // Still open when the stream was abandoned before emf_finish.
    if (et->fp != nullptr) std::fclose(et->fp);
    emf_free(&et);
  }
};

struct HandlesFree {
  void operator()(EMFHANDLES* eht) const { emf_htable_free(&eht); }
};

// a * b / c rounded to nearest, an exact half upward (as MulDiv does); all
// three are positive.
std::int32_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c, const char* what) {
  const std::int64_t q = (2 * a * b + c) / (2 * c);
  if (q > std::numeric_limits<std::int32_t>::max()) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, std::string("EMF: the frame's ") + what + " " +
                                                             std::to_string(q) + " does not fit a 32-bit coordinate");
  }
  return static_cast<std::int32_t>(q);
}

U_RECTL ToRectl(const TRect& r) { return U_RECTL{r.Left, r.Top, r.Right, r.Bottom}; }

// TColor and COLORREF share the layout 0x00BBGGRR.
U_COLORREF ToColorref(TColor c) {
  return colorref3_set(static_cast<std::uint8_t>(c & 0xffu), static_cast<std::uint8_t>((c >> 8) & 0xffu),
                       static_cast<std::uint8_t>((c >> 16) & 0xffu));
}

static_assert(Rop2Code(pmCopy) == U_R2_COPYPEN && Rop2Code(pmMerge) == U_R2_MERGEPEN &&
              Rop2Code(pmXor) == U_R2_XORPEN);

static_assert(sizeof(U_EMRRECTANGLE) == sizeof(U_EMRELLIPSE) &&
              offsetof(U_EMRRECTANGLE, rclBox) == offsetof(U_EMRELLIPSE, rclBox));

class EmfStream {
 public:
  explicit EmfStream(std::size_t sizeHint) {
    EMFTRACK* et = nullptr;
    const int started = emf_start(kDiscard, static_cast<std::uint32_t>(sizeHint), 64 * 1024, &et);
    if (started != 0) {
      throw Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF cannot start a stream (emf_start failed with " +
                                                           std::to_string(started) + ")");
    }
    track_.reset(et);
    EMFHANDLES* eht = nullptr;
    if (emf_htable_create(16, 16, &eht) != 0) throw std::bad_alloc();
    handles_.reset(eht);
  }

  EMFHANDLES* Handles() { return handles_.get(); }
  EMFTRACK* Track() { return track_.get(); }

  // Takes the record a libUEMF builder returned; a null one means the builder
  // failed (out of memory or a handle it did not know).
  void Append(char* built, const char* what) {
    Record record(built);
    if (!record) {
      throw Error<std::runtime_error>(ErrorKind::kEmf, std::string("EMF: libUEMF cannot build the ") + what + " record");
    }
    AppendCopy(record.get());
  }

  // Appends a copy of a rectangle or ellipse record built once, with its box
  // set to `box`: a picture holds thousands of them, and building each anew
  // would cost an allocation apiece. A rectangle record is written through
  // the ellipse record's type because both are the same record: the common
  // record header (type, size) followed by the one field rclBox, at the same
  // offset, as the format defines EMR_RECTANGLE and EMR_ELLIPSE alike; the
  // static_assert above the class holds libUEMF's structures to it.
  void AppendBox(const Record& built, const TRect& box) {
    reinterpret_cast<U_EMRELLIPSE*>(built.get())->rclBox = ToRectl(box);
    AppendCopy(built.get());
  }

  // Fills in the header's byte, record and handle counts and hands out the bytes.
  std::vector<std::uint8_t> Finish() {
    if (emf_finish(track_.get(), handles_.get()) != 0) {
      throw Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF cannot finish the stream");
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(track_->buf);
    std::vector<std::uint8_t> stream(bytes, bytes + track_->used);
    ToLittleEndian(stream);
    return stream;
  }

 private:
  // EMF is little-endian. libUEMF builds records in the processor's byte
  // order and turns the stream around in emf_finish only when it was built
  // knowing the processor is big-endian (WORDS_BIGENDIAN); Debian's s390x
  // build is not. The header's record type, 1, tells which order came out.
  static void ToLittleEndian(std::vector<std::uint8_t>& stream) {
    if (stream.size() >= 4 && stream[0] == kHeaderType && stream[1] == 0 && stream[2] == 0 && stream[3] == 0) return;
    if constexpr (std::endian::native == std::endian::big) {
      if (stream.size() >= 4 && NativeU32(stream.data()) == kHeaderType) {
        RecordsToLittleEndian(stream.data(), stream.size());
        return;
      }
    }
    throw Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF's stream does not begin with a header record");
  }

  // The stream keeps a copy; the record stays the caller's.
  void AppendCopy(char* record) {
    if (emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), track_.get(), U_REC_KEEP) != 0) {
      throw std::bad_alloc();
    }
  }

  std::unique_ptr<EMFTRACK, TrackFree> track_;
  std::unique_ptr<EMFHANDLES, HandlesFree> handles_;
};

// The pen or the brush currently selected. A created object is replaced by
// creating the new one, selecting it and only then deleting the old one, as
// a selected object cannot be deleted; so at most two handles of a kind
// exist at any time.
class ObjectSlot {
 public:
  void SelectStock(EmfStream& emf, std::uint32_t stock, const char* what) {
    emf.Append(selectobject_set(stock, emf.Handles()), what);
    ReleasePrevious(emf, 0);
  }

  // `created` is the record a create*_set builder returned for `handle`.
  void SelectCreated(EmfStream& emf, char* created, std::uint32_t handle, const char* what) {
    emf.Append(created, what);
    emf.Append(selectobject_set(handle, emf.Handles()), what);
    ReleasePrevious(emf, handle);
  }

 private:
  void ReleasePrevious(EmfStream& emf, std::uint32_t now) {
    if (handle_ != 0) emf.Append(deleteobject_set(&handle_, emf.Handles()), "delete-object");
    handle_ = now;
  }

  std::uint32_t handle_ = 0;  // 0: nothing created is selected
};

}  // namespace

std::vector<std::uint8_t> WriteEmf(const TMetafile& picture, const ReferenceDevice& device) {
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, "EMF: the picture's size " + std::to_string(picture.Width()) + " x " +
                                std::to_string(picture.Height()) + " is empty");
  }
  if (device.widthPx <= 0 || device.heightPx <= 0 || device.widthMm <= 0 || device.heightMm <= 0) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, "EMF: the reference device " + std::to_string(device.widthPx) + " x " +
                                std::to_string(device.heightPx) + " px, " + std::to_string(device.widthMm) +
                                " x " + std::to_string(device.heightMm) +
                                " mm needs a positive size in both units");
  }

  // Bounds are inclusive device pixels; the frame is the same area in
  // hundredths of a millimetre of the reference device.
  const U_RECTL bounds{0, 0, picture.Width() - 1, picture.Height() - 1};
  const U_RECTL frame{0, 0, MulDivRound(picture.Width(), device.widthMm * 100LL, device.widthPx, "width"),
                      MulDivRound(picture.Height(), device.heightMm * 100LL, device.heightPx, "height")};

  EmfStream emf(256 + 24 * picture.Records().size());
  emf.Append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(device.widthPx, device.heightPx),
                             sizel_set(device.widthMm, device.heightMm), 0),
             "header");

  ObjectSlot pen;
  ObjectSlot brush;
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
          char* created = createpen_set(&handle, emf.Handles(),
                                        logpen_set(U_PS_SOLID, point32_set(0, 0), ToColorref(r.color)));
          pen.SelectCreated(emf, created, handle, "pen");
        }
        break;
      case RecordKind::SelectBrush:
        if (r.brushStyle == bsClear) {
          brush.SelectStock(emf, U_NULL_BRUSH, "null brush");
        } else {
          std::uint32_t handle = 0;
          char* created = createbrushindirect_set(&handle, emf.Handles(),
                                                  logbrush_set(U_BS_SOLID, ToColorref(r.color), 0));
          brush.SelectCreated(emf, created, handle, "brush");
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

  // libUEMF puts the length of the whole stream into the EOF record's last
  // field; it is the record's own size, which readers walking the records
  // backwards from the end rely on. It is written in the processor's byte
  // order, as every field until the stream is finished.
  char* eof = U_EMREOF_set(0, nullptr, emf.Track());
  if (eof != nullptr) {
    std::uint32_t size = 0;
    std::memcpy(&size, eof + 4, sizeof size);
    std::memcpy(eof + size - sizeof size, &size, sizeof size);
  }
  emf.Append(eof, "end-of-file");
  return emf.Finish();
}

}  // namespace velmora
