#include "export/png_writer.h"

#include "threads/worker.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora {
namespace {

// Raw rows a piece holds, about: large enough that the cuts between pieces
// cost nothing worth measuring, small enough that a piece stays in the
// second-level caches. The cuts depend on the rows alone, never on the
// threads, so that a picture is the same file on every machine.
constexpr std::size_t kPieceBytes = std::size_t{512} << 10;
// Pieces compressed together before they are written, shared out among the
// threads: enough to keep many cores busy, few enough to keep memory small.
constexpr std::size_t kPiecesPerBatch = 16;
// deflate looks back this far; each piece is primed with as much.
constexpr std::size_t kWindow = std::size_t{32} << 10;
constexpr int kMostThreads = 64;

void PutBigEndian(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 24);
  out[1] = static_cast<std::uint8_t>(v >> 16);
  out[2] = static_cast<std::uint8_t>(v >> 8);
  out[3] = static_cast<std::uint8_t>(v);
}

// The second byte of the zlib header for a level: only a hint to readers,
// but the one zlib itself writes.
std::uint8_t ZlibFlags(int level) {
  if (level <= 1) return 0x01;
  if (level <= 5) return 0x5e;
  if (level == 6) return 0x9c;
  return 0xda;
}

// Each byte with its bits in the reverse order.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> r{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned v = 0;
    for (int k = 0; k < 8; ++k) v |= ((b >> k) & 1u) << (7 - k);
    r[b] = static_cast<std::uint8_t>(v);
  }
  return r;
}();

int BitsFor(std::size_t colours) {
  if (colours == 0) return 24;
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// What one piece of a batch became.
struct Piece {
  std::vector<std::uint8_t> out;
  std::size_t outSize = 0;
  std::uint32_t adler = 1;
};

// One thread's deflate state, kept from batch to batch; it compresses every
// lanes-th piece of a batch.
struct Lane {
  z_stream z{};
  bool ready = false;
  std::unique_ptr<Worker> worker;  // none for the calling thread's lane

  ~Lane() {
    if (ready) deflateEnd(&z);
  }
};

}  // namespace

struct PngWriter::State {
  PngFormat format;
  PngSink sink;
  int bits = 24;
  std::size_t rowBytes = 0;  // filter byte included
  int rowsAdded = 0;
  bool finished = false;
  bool headerWritten = false;  // the zlib stream's
  std::uint32_t adler = 1;
  // Filtered rows not yet compressed, and the raw bytes just before them.
  std::vector<std::uint8_t> pending;
  std::size_t batchRows = 0;
  std::vector<std::uint8_t> tail;
  std::vector<std::uint8_t> indices;  // one row's, a byte a pixel
  std::vector<std::unique_ptr<Lane>> lanes;  // in place: a z_stream must not move
  std::vector<Piece> pieces = std::vector<Piece>(kPiecesPerBatch);
  std::size_t rowsPerPiece = 1;

  void Chunk(const char* type, const std::uint8_t* data, std::size_t size) const {
    std::uint8_t head[8];
    PutBigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    sink(head, 8);
    if (size > 0) sink(data, size);
    std::uint8_t crc[4];
    uLong sum = crc32(crc32(0, nullptr, 0), head + 4, 4);
    if (size > 0) sum = crc32_z(sum, data, size);
    PutBigEndian(crc, static_cast<std::uint32_t>(sum));
    sink(crc, 4);
  }

  void WriteHeader() {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    sink(kSignature, 8);
    std::uint8_t ihdr[13];
    PutBigEndian(ihdr, static_cast<std::uint32_t>(format.width));
    PutBigEndian(ihdr + 4, static_cast<std::uint32_t>(format.height));
    ihdr[8] = static_cast<std::uint8_t>(bits == 24 ? 8 : bits);
    ihdr[9] = bits == 24 ? 2 : 3;  // RGB, or indexed
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, per-row filters, no interlace
    Chunk("IHDR", ihdr, sizeof ihdr);
    if (!format.palette.empty()) {
      std::vector<std::uint8_t> plte;
      for (const Pixel p : format.palette) {
        const TColor c = ToTColor(p);
        plte.push_back(static_cast<std::uint8_t>(c));
        plte.push_back(static_cast<std::uint8_t>(c >> 8));
        plte.push_back(static_cast<std::uint8_t>(c >> 16));
      }
      Chunk("PLTE", plte.data(), plte.size());
    }
    if (format.pixelsPerMetre > 0) {
      std::uint8_t phys[9];
      PutBigEndian(phys, static_cast<std::uint32_t>(format.pixelsPerMetre));
      PutBigEndian(phys + 4, static_cast<std::uint32_t>(format.pixelsPerMetre));
      phys[8] = 1;  // per metre
      Chunk("pHYs", phys, sizeof phys);
    }
  }

  // Row y of the file, filter byte 0 (none) first, onto the end of pending,
  // from pixels or, with `row` null, from the places in `indices`.
  void AppendRow(const Pixel* row) {
    const std::size_t at = pending.size();
    pending.resize(at + rowBytes);
    std::uint8_t* out = pending.data() + at;
    *out++ = 0;
    const int width = format.width;
    if (bits == 24) {
      for (int x = 0; x < width; ++x) {
        const TColor c = ToTColor(row[x]);
        out[3 * x] = static_cast<std::uint8_t>(c);
        out[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        out[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
      }
      return;
    }
    if (row != nullptr && bits == 1) {
      PackTwoColours(row, out);
      return;
    }
    if (row != nullptr) IndexRow(row);
    const std::uint8_t* in = indices.data();
    if (bits == 8) {
      std::memcpy(out, in, static_cast<std::size_t>(width));
      return;
    }
    // The first pixel in the highest bits of its byte; the unused low bits
    // of a row's last byte stay 0.
    const int perByte = 8 / bits;
    const int whole = width / perByte;
    int i = 0;
    if (bits == 1) {
      // Eight places of 0 or 1 gathered by one multiplication: byte k of v
      // lands at bit 7 - k of the top byte, and the sums below it stay
      // under 256, so nothing carries into it.
      for (; i < whole; ++i) {
        std::uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v |= std::uint64_t{in[8 * i + k]} << (8 * k);
        out[i] = static_cast<std::uint8_t>((v * 0x8040201008040201u) >> 56);
      }
    } else if (bits == 2) {
      // Likewise four places of 0..3 into the top byte of 32 bits.
      for (; i < whole; ++i) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= std::uint32_t{in[4 * i + k]} << (8 * k);
        out[i] = static_cast<std::uint8_t>((v * 0x40100401u) >> 24);
      }
    }
    for (; i < whole; ++i) {
      unsigned byte = 0;
      for (int k = 0; k < perByte; ++k) byte = (byte << bits) | in[i * perByte + k];
      out[i] = static_cast<std::uint8_t>(byte);
    }
    if (whole * perByte < width) {
      unsigned byte = 0;
      for (int k = 0; k < perByte; ++k) {
        const int x = whole * perByte + k;
        byte = (byte << bits) | (x < width ? in[x] : 0u);
      }
      out[whole] = static_cast<std::uint8_t>(byte);
    }
  }

  // A row of a palette of one or two colours, a bit a pixel, straight from
  // the pixels: those of the second colour set theirs. The same bits as
  // IndexRow and the packing below give, without a byte a pixel between:
  // with two colours a picture's PNG is mostly this loop and deflate.
  void PackTwoColours(const Pixel* row, std::uint8_t* out) const {
    const Pixel c0 = format.palette[0];
    const bool two = format.palette.size() > 1;
    const Pixel c1 = two ? format.palette[1] : c0;
    const int width = format.width;
    int x = 0;
    bool missing = false;
#if defined(__SSE2__)
    // Sixteen pixels at a time: compared as four vectors, the comparisons
    // narrowed to a byte each and their top bits gathered, the first pixel
    // in the lowest bit, which the PNG wants in the highest.
    const __m128i first = _mm_set1_epi32(static_cast<int>(c0));
    const __m128i second = _mm_set1_epi32(static_cast<int>(c1));
    const __m128i hasSecond = two ? _mm_set1_epi32(-1) : _mm_setzero_si128();
    __m128i known = _mm_set1_epi32(-1);
    for (; x + 16 <= width; x += 16) {
      __m128i is[4];
      for (int j = 0; j < 4; ++j) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4 * j));
        is[j] = _mm_and_si128(_mm_cmpeq_epi32(p, second), hasSecond);
        known = _mm_and_si128(known, _mm_or_si128(is[j], _mm_cmpeq_epi32(p, first)));
      }
      const __m128i narrowed =
          _mm_packs_epi16(_mm_packs_epi32(is[0], is[1]), _mm_packs_epi32(is[2], is[3]));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(narrowed));
      out[x / 8] = kReversed[mask & 0xffu];
      out[x / 8 + 1] = kReversed[mask >> 8];
    }
    missing = _mm_movemask_epi8(known) != 0xffff;
#endif
    // The rest, and the unused low bits of the last byte left 0.
    for (; x < width; x += 8) {
      unsigned byte = 0;
      for (int k = 0; k < 8 && x + k < width; ++k) {
        const Pixel p = row[x + k];
        const bool isSecond = two && p == c1;
        missing |= !isSecond && p != c0;
        byte |= static_cast<unsigned>(isSecond) << (7 - k);
      }
      out[x / 8] = static_cast<std::uint8_t>(byte);
    }
    if (missing) throw std::invalid_argument("a pixel's colour is not in the PNG's palette");
  }

  // The palette places of a row's pixels into `indices`.
  void IndexRow(const Pixel* row) {
    const std::vector<Pixel>& colours = format.palette;
    const int width = format.width;
    std::uint8_t* out = indices.data();
    if (colours.size() <= 4) {
      // Up to four distinct colours compared without branches, so that the
      // loop runs in vectors: at most one matches. Places past the palette
      // match nothing.
      Pixel c[4];
      unsigned used[4];
      for (std::size_t i = 0; i < 4; ++i) {
        c[i] = i < colours.size() ? colours[i] : 0;
        used[i] = i < colours.size() ? 1u : 0u;
      }
      unsigned missing = 0;
      for (int x = 0; x < width; ++x) {
        const Pixel p = row[x];
        const unsigned m0 = static_cast<unsigned>(p == c[0]) & used[0];
        const unsigned m1 = static_cast<unsigned>(p == c[1]) & used[1];
        const unsigned m2 = static_cast<unsigned>(p == c[2]) & used[2];
        const unsigned m3 = static_cast<unsigned>(p == c[3]) & used[3];
        missing |= (m0 | m1 | m2 | m3) ^ 1u;
        out[x] = static_cast<std::uint8_t>(m1 + 2 * m2 + 3 * m3);
      }
      if (missing != 0) throw std::invalid_argument("a pixel's colour is not in the PNG's palette");
      return;
    }
    std::size_t last = 0;
    for (int x = 0; x < width; ++x) {
      const Pixel p = row[x];
      if (colours[last] != p) {
        const auto found = std::find(colours.begin(), colours.end(), p);
        if (found == colours.end()) throw std::invalid_argument("a pixel's colour is not in the PNG's palette");
        last = static_cast<std::size_t>(found - colours.begin());
      }
      out[x] = static_cast<std::uint8_t>(last);
    }
  }

  // Compresses [data, data + size) as a deflate stream of its own that
  // continues the `dictionary` before it; the last piece of the file ends
  // the stream, every other ends on a byte boundary with an empty stored
  // block, so that the next can follow it.
  static void Compress(Lane& lane, Piece& piece, const std::uint8_t* dictionary, std::size_t dictionarySize,
                       const std::uint8_t* data, std::size_t size, bool last) {
    z_stream& z = lane.z;
    if (deflateReset(&z) != Z_OK) throw std::logic_error("deflateReset failed");
    if (dictionarySize > 0 &&
        deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK) {
      throw std::logic_error("deflateSetDictionary failed");
    }
    piece.adler = static_cast<std::uint32_t>(adler32_z(adler32(0, nullptr, 0), data, size));
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(size)) + 64;
    if (piece.out.size() < bound) piece.out.resize(bound);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = piece.out.data();
    z.avail_out = static_cast<uInt>(piece.out.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_END || (status == Z_OK && !last && z.avail_in == 0 && z.avail_out > 0)) break;
      if (status != Z_OK && status != Z_BUF_ERROR) throw std::logic_error("deflate failed");
      // Out of room (the bound is only an estimate): more.
      const std::size_t used = piece.out.size() - z.avail_out;
      piece.out.resize(piece.out.size() * 2);
      z.next_out = piece.out.data() + used;
      z.avail_out = static_cast<uInt>(piece.out.size() - used);
    }
    piece.outSize = piece.out.size() - z.avail_out;
  }

  // Compresses the pending rows on the lanes and writes them as one IDAT.
  void Flush(bool last) {
    const std::size_t rows = pending.size() / rowBytes;
    const std::size_t count = std::max<std::size_t>((rows + rowsPerPiece - 1) / rowsPerPiece, 1);
    const std::size_t threads = std::min(lanes.size(), count);
    auto piece = [&](std::size_t i, Lane& lane) {
      const std::size_t begin = i * rowsPerPiece * rowBytes;
      const std::size_t end = std::min(rows, (i + 1) * rowsPerPiece) * rowBytes;
      const std::uint8_t* dictionary = nullptr;
      std::size_t dictionarySize = 0;
      if (i == 0) {
        dictionary = tail.data();
        dictionarySize = tail.size();
      } else {
        dictionarySize = std::min(kWindow, begin);
        dictionary = pending.data() + begin - dictionarySize;
      }
      Compress(lane, pieces[i], dictionary, dictionarySize, pending.data() + begin, end - begin,
               last && i + 1 == count);
    };
    auto job = [&](std::size_t lane) {
      for (std::size_t i = lane; i < count; i += threads) piece(i, *lanes[lane]);
    };
    for (std::size_t i = 1; i < threads; ++i) lanes[i]->worker->Start([&job, i] { job(i); });
    std::exception_ptr failure;
    try {
      job(0);
    } catch (...) {
      failure = std::current_exception();
    }
    for (std::size_t i = 1; i < threads; ++i) {
      try {
        lanes[i]->worker->Wait();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);

    // The IDAT: the zlib header before the first piece, the pieces, and
    // after the last the Adler-32 of all the rows.
    // zlib says "fastest" for runs alone, as it does for level 1.
    std::uint8_t head[2] = {0x78, ZlibFlags(format.runsOnly ? 1 : format.level)};
    std::uint8_t check[4];
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t length = std::min(rows, (i + 1) * rowsPerPiece) * rowBytes - i * rowsPerPiece * rowBytes;
      adler = static_cast<std::uint32_t>(adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(length)));
      size += pieces[i].outSize;
    }
    if (!headerWritten) size += 2;
    if (last) {
      PutBigEndian(check, adler);
      size += 4;
    }
    if (size > std::numeric_limits<std::int32_t>::max()) throw std::length_error("an IDAT chunk beyond 2 GiB");
    std::uint8_t lengthAndType[8];
    PutBigEndian(lengthAndType, static_cast<std::uint32_t>(size));
    std::memcpy(lengthAndType + 4, "IDAT", 4);
    sink(lengthAndType, 8);
    uLong crc = crc32(crc32(0, nullptr, 0), lengthAndType + 4, 4);
    auto put = [&](const std::uint8_t* bytes, std::size_t count) {
      if (count == 0) return;
      sink(bytes, count);
      crc = crc32_z(crc, bytes, count);
    };
    if (!headerWritten) put(head, 2);
    headerWritten = true;
    for (std::size_t i = 0; i < count; ++i) put(pieces[i].out.data(), pieces[i].outSize);
    if (last) put(check, 4);
    std::uint8_t crcBytes[4];
    PutBigEndian(crcBytes, static_cast<std::uint32_t>(crc));
    sink(crcBytes, 4);

    // The window the next batch's first piece is primed with.
    if (pending.size() >= kWindow) {
      tail.assign(pending.end() - static_cast<std::ptrdiff_t>(kWindow), pending.end());
    } else {
      tail.insert(tail.end(), pending.begin(), pending.end());
      if (tail.size() > kWindow) tail.erase(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(kWindow));
    }
    pending.clear();
  }
};

PngWriter::PngWriter(const PngFormat& format, PngSink sink, int threads) : s_(std::make_unique<State>()) {
  if (format.width < 1 || format.height < 1 || format.width > kMaxSide || format.height > kMaxSide) {
    throw std::invalid_argument("a PNG of " + std::to_string(format.width) + " x " + std::to_string(format.height) +
                                " pixels: each side must be 1.." + std::to_string(kMaxSide));
  }
  if (format.palette.size() > 256) throw std::invalid_argument("a PNG palette holds at most 256 colours");
  for (std::size_t i = 0; i < format.palette.size(); ++i) {
    if (std::find(format.palette.begin(), format.palette.begin() + static_cast<std::ptrdiff_t>(i),
                  format.palette[i]) != format.palette.begin() + static_cast<std::ptrdiff_t>(i)) {
      throw std::invalid_argument("a PNG palette holds a colour twice");
    }
  }
  if (format.level < 1 || format.level > 9) throw std::invalid_argument("zlib's levels are 1..9");
  if (format.pixelsPerMetre < 0) throw std::invalid_argument("a negative pixel density");
  State& s = *s_;
  s.format = format;
  s.sink = std::move(sink);
  s.bits = BitsFor(format.palette.size());
  const int perByte = s.bits == 24 ? 0 : 8 / s.bits;
  s.rowBytes = 1 + (s.bits == 24 ? 3 * static_cast<std::size_t>(format.width)
                                  : (static_cast<std::size_t>(format.width) + perByte - 1) / perByte);
  s.indices.resize(static_cast<std::size_t>(format.width));

  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, kMostThreads);
  for (int i = 0; i < threads; ++i) {
    s.lanes.push_back(std::make_unique<Lane>());
    Lane& lane = *s.lanes.back();
    // Raw deflate: the zlib header and check are the writer's, once for
    // all pieces. Default memory; the default strategy finds both the runs
    // within a row and the row above.
    if (deflateInit2(&lane.z, format.level, Z_DEFLATED, -15, 8, format.runsOnly ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    lane.ready = true;
    if (i == 0) continue;
    try {
      lane.worker = std::make_unique<Worker>();
    } catch (const std::system_error&) {
      // No more threads to be had: the lanes that have one do the work.
      s.lanes.pop_back();
      break;
    }
  }
  s.rowsPerPiece = std::max<std::size_t>(kPieceBytes / s.rowBytes, 1);
  s.batchRows = s.rowsPerPiece * kPiecesPerBatch;
  s.pending.reserve(s.batchRows * s.rowBytes);
  s.WriteHeader();
}

PngWriter::~PngWriter() = default;

int PngWriter::BitsPerPixel() const { return s_->bits; }

void PngWriter::AddRows(const Pixel* first, std::ptrdiff_t stride, int count) {
  State& s = *s_;
  if (s.finished || count < 0 || count > s.format.height - s.rowsAdded) {
    throw std::invalid_argument("rows beyond the PNG's height");
  }
  for (int i = 0; i < count; ++i) {
    s.AppendRow(first + i * stride);
    ++s.rowsAdded;
    // The last batch is left for Finish, which ends the stream with it.
    if (s.pending.size() >= s.batchRows * s.rowBytes && s.rowsAdded < s.format.height) s.Flush(false);
  }
}

void PngWriter::AddIndexedRows(const std::uint8_t* first, std::ptrdiff_t stride, int count) {
  State& s = *s_;
  if (s.bits == 24) throw std::invalid_argument("places in a palette for a PNG without one");
  if (s.finished || count < 0 || count > s.format.height - s.rowsAdded) {
    throw std::invalid_argument("rows beyond the PNG's height");
  }
  const auto width = static_cast<std::size_t>(s.format.width);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* row = first + i * stride;
    std::uint8_t highest = 0;
    for (std::size_t x = 0; x < width; ++x) highest = std::max(highest, row[x]);
    if (highest >= s.format.palette.size()) throw std::invalid_argument("a place beyond the PNG's palette");
    std::memcpy(s.indices.data(), row, width);
    s.AppendRow(nullptr);
    ++s.rowsAdded;
    if (s.pending.size() >= s.batchRows * s.rowBytes && s.rowsAdded < s.format.height) s.Flush(false);
  }
}

void PngWriter::Finish() {
  State& s = *s_;
  if (s.finished) return;
  if (s.rowsAdded != s.format.height) {
    throw std::logic_error("a PNG finished after " + std::to_string(s.rowsAdded) + " of its " +
                           std::to_string(s.format.height) + " rows");
  }
  s.Flush(true);
  s.Chunk("IEND", nullptr, 0);
  s.finished = true;
}

std::vector<std::uint8_t> EncodePng(const PngFormat& format, const Pixel* first, std::ptrdiff_t stride,
                                    int threads) {
  std::vector<std::uint8_t> bytes;
  PngWriter writer(format, [&bytes](const std::uint8_t* b, std::size_t n) { bytes.insert(bytes.end(), b, b + n); },
                   threads);
  writer.AddRows(first, stride, format.height);
  writer.Finish();
  return bytes;
}

}  // namespace velmora
