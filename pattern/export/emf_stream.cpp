#include "export/emf_stream.h"

#include "base/error.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace velmora::emf {
namespace {

// libUEMF writes the finished stream to a file it opens itself; the bytes are
// taken from its memory buffer instead, so the file it writes is the null
// device.
constexpr const char* kDiscard = "/dev/null";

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
      case U_EMR_SETMAPMODE:        // the records of the plain layers: all 32-bit
      case U_EMR_SETWINDOWEXTEX:
      case U_EMR_SETVIEWPORTEXTEX:
      case U_EMR_SETVIEWPORTORGEX:
      case U_EMR_INTERSECTCLIPRECT:
      case U_EMR_SETARCDIRECTION:
      case U_EMR_SETPOLYFILLMODE:
      case U_EMR_BEGINPATH:
      case U_EMR_ENDPATH:
      case U_EMR_CLOSEFIGURE:
      case U_EMR_FILLPATH:
      case U_EMR_MOVETOEX:
      case U_EMR_ARCTO:
        Reverse32(r, 0, length);
        break;
      default:
        CannotReorder(at, "a record of type " + std::to_string(type) + " this writer does not make");
    }
    at += length;
  }
}

static_assert(sizeof(U_EMRRECTANGLE) == sizeof(U_EMRELLIPSE) &&
              offsetof(U_EMRRECTANGLE, rclBox) == offsetof(U_EMRELLIPSE, rclBox));

}  // namespace

void EmfStream::AppendHeader(std::int32_t width, std::int32_t height, const ReferenceDevice& device) {
  if (device.widthPx <= 0 || device.heightPx <= 0 || device.widthMm <= 0 || device.heightMm <= 0) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, "EMF: the reference device " + std::to_string(device.widthPx) +
                                                            " x " + std::to_string(device.heightPx) + " px, " +
                                                            std::to_string(device.widthMm) + " x " +
                                                            std::to_string(device.heightMm) +
                                                            " mm needs a positive size in both units");
  }
  const U_RECTL bounds{0, 0, width - 1, height - 1};
  const U_RECTL frame{0, 0, MulDivRound(width, device.widthMm * 100LL, device.widthPx, "width"),
                      MulDivRound(height, device.heightMm * 100LL, device.heightPx, "height")};
  Append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(device.widthPx, device.heightPx),
                         sizel_set(device.widthMm, device.heightMm), 0),
         "header");
}

std::int32_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c, const char* what) {
  const std::int64_t q = (2 * a * b + c) / (2 * c);
  if (q > std::numeric_limits<std::int32_t>::max()) {
    throw Error<std::invalid_argument>(ErrorKind::kEmf, std::string("EMF: the frame's ") + what + " " +
                                                             std::to_string(q) + " does not fit a 32-bit coordinate");
  }
  return static_cast<std::int32_t>(q);
}

U_RECTL ToRectl(const TRect& r) { return U_RECTL{r.Left, r.Top, r.Right, r.Bottom}; }

U_COLORREF ToColorref(TColor c) {
  return colorref3_set(static_cast<std::uint8_t>(c & 0xffu), static_cast<std::uint8_t>((c >> 8) & 0xffu),
                       static_cast<std::uint8_t>((c >> 16) & 0xffu));
}

void EmfStream::TrackFree::operator()(EMFTRACK* et) const {
  // Still open when the stream was abandoned before emf_finish.
  if (et->fp != nullptr) std::fclose(et->fp);
  emf_free(&et);
}

void EmfStream::HandlesFree::operator()(EMFHANDLES* eht) const { emf_htable_free(&eht); }

EmfStream::EmfStream(std::size_t sizeHint) {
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

void EmfStream::Append(char* built, const char* what) {
  Record record(built);
  if (!record) {
    throw Error<std::runtime_error>(ErrorKind::kEmf, std::string("EMF: libUEMF cannot build the ") + what + " record");
  }
  AppendCopy(record.get());
}

// A rectangle record is written through the ellipse record's type because
// both are the same record: the common record header (type, size) followed
// by the one field rclBox, at the same offset, as the format defines
// EMR_RECTANGLE and EMR_ELLIPSE alike; the static_assert above holds
// libUEMF's structures to it.
void EmfStream::AppendBox(const Record& built, const TRect& box) {
  reinterpret_cast<U_EMRELLIPSE*>(built.get())->rclBox = ToRectl(box);
  AppendCopy(built.get());
}

std::vector<std::uint8_t> EmfStream::Finish() {
  // libUEMF puts the length of the whole stream into the EOF record's last
  // field; it is the record's own size, which readers walking the records
  // backwards from the end rely on. It is written in the processor's byte
  // order, as every field until the stream is finished.
  char* eof = U_EMREOF_set(0, nullptr, track_.get());
  if (eof != nullptr) {
    std::uint32_t size = 0;
    std::memcpy(&size, eof + 4, sizeof size);
    std::memcpy(eof + size - sizeof size, &size, sizeof size);
  }
  Append(eof, "end-of-file");
  if (emf_finish(track_.get(), handles_.get()) != 0) {
    throw Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF cannot finish the stream");
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(track_->buf);
  std::vector<std::uint8_t> stream(bytes, bytes + track_->used);
  ToLittleEndian(stream);
  return stream;
}

// EMF is little-endian. libUEMF builds records in the processor's byte
// order and turns the stream around in emf_finish only when it was built
// knowing the processor is big-endian (WORDS_BIGENDIAN); Debian's s390x
// build is not. The header's record type, 1, tells which order came out.
void EmfStream::ToLittleEndian(std::vector<std::uint8_t>& stream) {
  if (stream.size() >= 4 && stream[0] == kHeaderType && stream[1] == 0 && stream[2] == 0 && stream[3] == 0) return;
  if constexpr (std::endian::native == std::endian::big) {
    if (stream.size() >= 4 && NativeU32(stream.data()) == kHeaderType) {
      RecordsToLittleEndian(stream.data(), stream.size());
      return;
    }
  }
  throw Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF's stream does not begin with a header record");
}

void EmfStream::AppendCopy(char* record) {
  if (emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), track_.get(), U_REC_KEEP) != 0) {
    throw std::bad_alloc();
  }
}

void ObjectSlot::SelectStock(EmfStream& emf, std::uint32_t stock, const char* what) {
  emf.Append(selectobject_set(stock, emf.Handles()), what);
  ReleasePrevious(emf, 0);
}

void ObjectSlot::SelectCreated(EmfStream& emf, char* created, std::uint32_t handle, const char* what) {
  emf.Append(created, what);
  emf.Append(selectobject_set(handle, emf.Handles()), what);
  ReleasePrevious(emf, handle);
}

void ObjectSlot::ReleasePrevious(EmfStream& emf, std::uint32_t now) {
  if (handle_ != 0) emf.Append(deleteobject_set(&handle_, emf.Handles()), "delete-object");
  handle_ = now;
}

void SelectSolidBrush(EmfStream& emf, ObjectSlot& brush, TColor color) {
  std::uint32_t handle = 0;
  char* created = createbrushindirect_set(&handle, emf.Handles(), logbrush_set(U_BS_SOLID, ToColorref(color), 0));
  brush.SelectCreated(emf, created, handle, "brush");
}

}  // namespace velmora::emf
