// The PNG writer against a reader of its own here: every chunk's CRC, the
// zlib stream inflated with its check, every filter undone, every pixel
// looked up in the palette.
#include "export/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Reads the four-byte, high-byte-first integers PNG uses for lengths, sizes and CRCs. Each of the
// top three bytes is widened before its shift, since a byte of 0x80 or more shifted by 24 as a
// plain int would reach the sign bit. The caller must have checked that four bytes are there.
std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What Decode gathers from one file. The palette stays empty for an RGB file, and pixels are held
// in the screen's own format so that tests can compare them directly with what they handed to the
// writer.
struct Decoded {
  int width = 0, height = 0, depth = 0, colourType = 0;
  std::vector<Pixel> palette;
  long pixelsPerMetre = -1;  // none
  int idatCount = 0;
  std::vector<Pixel> pixels;  // row after row
};

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. The order on
// ties is part of the format: a before b before c. With a = 20, b = 5, c = 15 the estimate is 10
// and the distances are 10, 5 and 5, so b wins over c.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Fails the test on anything a strict reader would refuse.
Decoded Decode(const std::vector<std::uint8_t>& file) {
  Decoded d;
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) throw std::runtime_error("no signature");
  std::vector<std::uint8_t> zdata;
  std::size_t at = 8;
  bool ended = false;
  std::vector<std::string> order;
  while (!ended) {
    // The smallest chunk takes 12 bytes: length, type and CRC, four each. This must hold before
    // the length is read, and the check below then covers the data that length promises.
    if (at + 12 > file.size()) throw std::runtime_error("cut short");
    const std::uint32_t length = BigEndian(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (at + 12 + length > file.size()) throw std::runtime_error("chunk beyond the end");
    const std::uint8_t* data = &file[at + 8];
    // The CRC runs over the type and the data but not the length field, hence the start at at + 4
    // and the count of length + 4.
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), &file[at + 4], length + 4));
    if (crc != BigEndian(data + length)) throw std::runtime_error("bad CRC in " + type);
    if (type == "IHDR") {
      d.width = static_cast<int>(BigEndian(data));
      d.height = static_cast<int>(BigEndian(data + 4));
      d.depth = data[8];
      d.colourType = data[9];
      // The compression method, the filter method and the interlace byte; the decoding below
      // handles plain top-to-bottom rows only.
      if (data[10] != 0 || data[11] != 0 || data[12] != 0) throw std::runtime_error("unknown method");
    } else if (type == "PLTE") {
      for (std::uint32_t i = 0; i + 2 < length; i += 3) {
        // A TColor keeps red in its lowest byte, so file bytes 0x56, 0x34, 0x12 become 0x123456.
        d.palette.push_back(ToPixel(TColor{data[i]} | TColor{data[i + 1]} << 8 | TColor{data[i + 2]} << 16));
      }
    } else if (type == "pHYs") {
      if (BigEndian(data) != BigEndian(data + 4) || data[8] != 1) throw std::runtime_error("uneven density");
      d.pixelsPerMetre = BigEndian(data);
    } else if (type == "IDAT") {
      // Refuses an IDAT when the chunk just before it is of another type but an earlier one was
      // IDAT: IDAT, pHYs, IDAT fails at the third.
      if (!order.empty() && order.back() != "IDAT" &&
          std::find(order.begin(), order.end(), "IDAT") != order.end()) {
        throw std::runtime_error("IDAT chunks apart");
      }
      // The chunks cut one zlib stream at arbitrary places, so they are joined first and inflated
      // together after the loop.
      zdata.insert(zdata.end(), data, data + length);
      ++d.idatCount;
    } else if (type == "IEND") {
      ended = true;
    } else {
      throw std::runtime_error("unexpected chunk " + type);
    }
    order.push_back(type);
    at += 12 + length;
  }
  if (at != file.size()) throw std::runtime_error("bytes after IEND");
  if (order.front() != "IHDR") throw std::runtime_error("IHDR not first");

  const int channels = d.colourType == 2 ? 3 : 1;
  // Rounds up to whole bytes: 9 pixels of 1 bit take (9 + 7) / 8 = 2 bytes. The filter byte in
  // front of each row is counted separately, as rowBytes + 1.
  const std::size_t rowBytes = (static_cast<std::size_t>(d.width) * d.depth * channels + 7) / 8;
  // The one byte to spare lets a stream that holds too much show itself: it makes more than the
  // expected count, or cannot finish at all, instead of stopping exactly at a full buffer.
  std::vector<std::uint8_t> raw((rowBytes + 1) * d.height + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  z.next_in = zdata.data();
  z.avail_in = static_cast<uInt>(zdata.size());
  z.next_out = raw.data();
  z.avail_out = static_cast<uInt>(raw.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t made = raw.size() - z.avail_out;
  // Input left over after the end of the stream means stray bytes in the IDAT data.
  const bool rest = z.avail_in != 0;
  inflateEnd(&z);
  // Z_STREAM_END only once the Adler-32 at the end has matched.
  if (status != Z_STREAM_END) throw std::runtime_error("zlib stream: " + std::to_string(status));
  if (made != (rowBytes + 1) * d.height || rest) throw std::runtime_error("wrong amount of image data");

  const int bpp = d.colourType == 2 ? 3 : 1;  // bytes a filter steps back
  // The row above the first counts as all zeros, which is what the filters that look upwards
  // expect there.
  std::vector<std::uint8_t> previous(rowBytes, 0), row(rowBytes);
  for (int y = 0; y < d.height; ++y) {
    const std::uint8_t* in = &raw[y * (rowBytes + 1)];
    const int filter = in[0];
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // The neighbours are bytes already restored, not the filtered ones, so a row has to be
      // undone from left to right and the rows from top to bottom. Left of the first pixel they
      // count as 0.
      const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0, b = previous[i];
      const int c = i >= static_cast<std::size_t>(bpp) ? previous[i - bpp] : 0;
      // Worked out in int, so that a + b in the average filter keeps its ninth bit; only the final
      // sum is cut to a byte, as filtering is modulo 256.
      const int predictor = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                            : filter == 4                  ? Paeth(a, b, c)
                                                           : throw std::runtime_error("bad filter");
      row[i] = static_cast<std::uint8_t>(in[1 + i] + predictor);
    }
    for (int x = 0; x < d.width; ++x) {
      if (d.colourType == 2) {
        d.pixels.push_back(ToPixel(TColor{row[3 * x]} | TColor{row[3 * x + 1]} << 8 | TColor{row[3 * x + 2]} << 16));
        continue;
      }
      const int perByte = 8 / d.depth;
      // The leftmost pixel sits in the highest bits. At depth 2, x = 5 lies in byte 1 as its
      // second pixel: the shift is 8 - 2 * 2 = 4 and the mask 3.
      const unsigned index = (row[x / perByte] >> (8 - d.depth * (x % perByte + 1))) & ((1u << d.depth) - 1);
      if (index >= d.palette.size()) throw std::runtime_error("index beyond the palette");
      d.pixels.push_back(d.palette[index]);
    }
    // The padding bits of a row's last byte are 0.
    const int usedBits = (d.width * d.depth * channels) % 8;
    // For 9 pixels of 1 bit one bit of the last byte is used, and the mask 0x7f covers the seven
    // others.
    if (usedBits != 0 && (row[rowBytes - 1] & ((1u << (8 - usedBits)) - 1)) != 0) {
      throw std::runtime_error("padding bits set");
    }
    // The row just restored becomes the one above. The old bytes now in row do no harm, since each
    // is written before the next pixels read it.
    previous.swap(row);
  }
  return d;
}

// Draws until there are count different colours, because a palette with a repeated colour is
// refused by the writer. The fixed seeds of the callers make the same colours on each run.
std::vector<Pixel> Colours(std::size_t count, std::mt19937& random) {
  std::vector<Pixel> colours;
  while (colours.size() < count) {
    const Pixel p = ToPixel(random() & 0xffffffu);
    if (std::find(colours.begin(), colours.end(), p) == colours.end()) colours.push_back(p);
  }
  return colours;
}

// Pixels of the colours in runs, as the view has them, with a stride wider
// than the rows.
std::vector<Pixel> Picture(int width, int height, int stride, const std::vector<Pixel>& colours,
                           std::mt19937& random) {
  // The filler has 0x12 where ToPixel's colours have 0xff, so a writer that reads beyond the width
  // into the stride meets a pixel that belongs to no picture.
  std::vector<Pixel> pixels(static_cast<std::size_t>(stride) * height, 0x12345678u);
  for (int y = 0; y < height; ++y) {
    Pixel colour = colours[random() % colours.size()];
    for (int x = 0; x < width; ++x) {
      if (random() % 9 == 0) colour = colours[random() % colours.size()];
      pixels[static_cast<std::size_t>(y) * stride + x] = colour;
    }
  }
  return pixels;
}

struct Shape {
  int width, height;
  std::size_t colours;  // 0: RGB
  int threads;
};

// Every depth, widths that fill the last byte of a row or not, rows wide
// enough that a batch holds a few (pieces of few rows, the windows primed
// across batches) and a picture that fits in one piece; one thread to
// three.
TEST(PngWriter, PixelsReadBackAtEveryDepthAndShape) {
  const Shape shapes[] = {
      {1, 1, 1, 1},     {9, 3, 2, 2},     {33, 17, 3, 2},    {8, 8, 4, 3},     {1000, 70, 5, 2},
      {7, 40, 16, 1},   {301, 90, 17, 3}, {257, 60, 256, 2}, {100, 50, 0, 2},  {4000, 300, 0, 2},
      {20001, 90, 200, 3}, {65536, 2, 2, 2}, {40000, 60, 4, 2}, {3, 700, 0, 1},
  };
  std::mt19937 random(39);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << ", " << s.colours << " colours, "
                                    << s.threads << " threads");
    const std::vector<Pixel> palette = s.colours == 0 ? std::vector<Pixel>{} : Colours(s.colours, random);
    // An RGB picture draws on 300 colours, more than a palette of 256 could hold.
    const std::vector<Pixel> source = s.colours == 0 ? Colours(300, random) : palette;
    const int stride = s.width + 3;
    const std::vector<Pixel> pixels = Picture(s.width, s.height, stride, source, random);
    const PngFormat format{s.width, s.height, palette, 2835, 3};
    const std::vector<std::uint8_t> file = EncodePng(format, pixels.data(), stride, s.threads);
    const Decoded d = Decode(file);
    EXPECT_EQ(d.width, s.width);
    EXPECT_EQ(d.height, s.height);
    // The smallest depth that can number the palette: 4 colours fit in 2 bits, 5 need 4, and 17
    // already need 8.
    const int expectedDepth = s.colours == 0    ? 8
                              : s.colours <= 2  ? 1
                              : s.colours <= 4  ? 2
                              : s.colours <= 16 ? 4
                                                : 8;
    EXPECT_EQ(d.depth, expectedDepth);
    EXPECT_EQ(d.colourType, s.colours == 0 ? 2 : 3);
    EXPECT_EQ(d.palette, palette);
    EXPECT_EQ(d.pixelsPerMetre, 2835);
    ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(s.width) * s.height);
    bool same = true;
    // Stops at the first row that differs, so one mistake does not report every row after it.
    for (int y = 0; y < s.height && same; ++y) {
      same = std::equal(d.pixels.begin() + static_cast<std::ptrdiff_t>(y) * s.width,
                        d.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * s.width,
                        pixels.begin() + static_cast<std::ptrdiff_t>(y) * stride);
      EXPECT_TRUE(same) << "row " << y;
    }
  }
}

// The file does not depend on how the rows are handed over, nor on the
// threads that compress it (a picture is one file on every machine); places
// in the palette give the file the pixels give.
TEST(PngWriter, RowsHandedOverInAnyPortionsOnAnyThreadsMakeTheSameFile) {
  std::mt19937 random(7);
  // Eight bits a pixel, 128 rows a piece: two batches, the second of 52
  // rows, its last piece short.
  const std::vector<Pixel> palette = Colours(17, random);
  // 2100 rows are 16 pieces of 128, which is 2048, and 52 more. The thread counts below include 16
  // and 17, as many as a full batch has pieces and one more.
  const int width = 4095, height = 2100;
  const std::vector<Pixel> pixels = Picture(width, height, width, palette, random);
  const PngFormat format{width, height, palette};
  const std::vector<std::uint8_t> whole = EncodePng(format, pixels.data(), width, 2);
  EXPECT_GT(Decode(whole).idatCount, 1);  // in batches
  for (const int threads : {1, 3, 5, 16, 17}) {
    EXPECT_EQ(EncodePng(format, pixels.data(), width, threads), whole) << "on " << threads << " threads";
  }

  // Portions of 7 rows straddle the 128-row pieces, 1024 ends on their borders, and 2099 leaves a
  // single row for the last call.
  for (const int portion : {1, 7, 1024, 2099}) {
    std::vector<std::uint8_t> file;
    PngWriter png(format, [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); }, 2);
    for (int y = 0; y < height; y += portion) png.AddRows(&pixels[y * width], width, std::min(portion, height - y));
    png.Finish();
    EXPECT_EQ(file, whole) << "in portions of " << portion;
  }

  std::vector<std::uint8_t> indices(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The palette's colours are distinct and the picture uses no others, so the search finds
    // exactly one place for each pixel.
    indices[i] = static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), pixels[i]) - palette.begin());
  }
  std::vector<std::uint8_t> file;
  PngWriter png(format, [&](const std::uint8_t* b, std::size_t n) { file.insert(file.end(), b, b + n); }, 2);
  png.AddIndexedRows(indices.data(), width, height);
  png.Finish();
  EXPECT_EQ(file, whole);
}

// Rows of one or two colours are packed straight from the pixels, sixteen
// at a time where the processor can: the same file as from the places, at
// widths around the groups, and a pixel of another colour is refused
// wherever it lies in the row.
TEST(PngWriter, TwoColoursPackedFromThePixelsAsFromThePlaces) {
  std::mt19937 random(11);
  const Pixel a = ToPixel(clWhite), b = ToPixel(clBlue), other = ToPixel(clYellow);
  // Both orders of the same two colours show that a bit stands for the place in the palette and
  // not for the colour itself.
  const std::vector<Pixel> palettes[] = {{a, b}, {b, a}, {a}};
  for (const std::vector<Pixel>& palette : palettes) {
    for (const int width : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 2000}) {
      const int height = 3;
      std::vector<Pixel> pixels(static_cast<std::size_t>(width) * height);
      std::vector<std::uint8_t> places(pixels.size());
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        places[i] = static_cast<std::uint8_t>(random() % palette.size());
        pixels[i] = palette[places[i]];
      }
      const PngFormat format{width, height, palette};
      std::vector<std::uint8_t> fromPlaces;
      const auto sink = [&](const std::uint8_t* p, std::size_t n) { fromPlaces.insert(fromPlaces.end(), p, p + n); };
      PngWriter png(format, sink, 1);
      png.AddIndexedRows(places.data(), width, height);
      png.Finish();
      const std::vector<std::uint8_t> fromPixels = EncodePng(format, pixels.data(), width, 1);
      EXPECT_EQ(fromPixels, fromPlaces) << palette.size() << " colours, " << width << " wide";
      EXPECT_EQ(Decode(fromPixels).pixels, pixels) << palette.size() << " colours, " << width << " wide";

      // The first, middle and last pixel: at width 17 these are 0, 8 and 16, the last one outside
      // the first group of sixteen. At width 1 all three are the same pixel.
      for (const int x : {0, width / 2, width - 1}) {
        std::vector<Pixel> row(pixels.begin(), pixels.begin() + width);
        row[static_cast<std::size_t>(x)] = other;
        // A new writer for each position, so that no refusal can depend on the one before.
        PngWriter refusing(format, [](const std::uint8_t*, std::size_t) {}, 1);
        EXPECT_THROW(refusing.AddRows(row.data(), width, 1), std::invalid_argument)
            << "another colour at " << x << " of " << width;
      }
    }
  }
}

TEST(PngWriter, WritesTheDensityGivenAndNoneForZero) {
  const Pixel white = ToPixel(clWhite);
  for (const int density : {0, 1, 3937, 100000}) {
    // The temporary pixels live until the whole statement ends, which is long enough for the
    // encoder to read them.
    const Decoded d = Decode(EncodePng({2, 2, {white}, density}, std::vector<Pixel>(4, white).data(), 2));
    EXPECT_EQ(d.pixelsPerMetre, density == 0 ? -1 : density);
  }
}

TEST(PngWriter, RefusesWhatItCannotWrite) {
  const Pixel a = ToPixel(clWhite), b = ToPixel(clBlue);
  const auto sink = [](const std::uint8_t*, std::size_t) {};
  // In turn: sides of zero or one above the limit, a colour listed twice, a negative density, and
  // a last field just outside 1 to 9.
  const PngFormat bad[] = {
      {0, 5, {a}},       {5, 0, {a}},          {PngWriter::kMaxSide + 1, 1, {a}}, {1, PngWriter::kMaxSide + 1, {a}},
      {5, 5, {a, b, a}}, {5, 5, {a}, -1},      {5, 5, {a}, 3937, 0},              {5, 5, {a}, 3937, 10},
  };
  for (const PngFormat& f : bad) {
    EXPECT_THROW(PngWriter(f, sink), std::invalid_argument) << f.width << " x " << f.height;
  }
  std::mt19937 random(1);
  // One colour more than a byte can number; Colours makes them all different, so the count alone
  // is the reason.
  EXPECT_THROW(PngWriter({5, 5, Colours(257, random)}, sink), std::invalid_argument);

  const std::vector<Pixel> row{a, a, b, a};
  PngWriter png({4, 2, {a}}, sink, 1);
  EXPECT_THROW(png.AddRows(row.data(), 4, 1), std::invalid_argument);  // b is not in the palette
  PngWriter three({4, 2, {a, b, ToPixel(clYellow)}}, sink, 1);
  const std::vector<Pixel> other{a, ToPixel(0x123456), a, a};
  EXPECT_THROW(three.AddRows(other.data(), 4, 1), std::invalid_argument);
  // A stride of 0 reads the same four pixels for both rows. That both are taken also shows that
  // the row refused above was not counted towards the height of 2.
  three.AddRows(row.data(), 0, 2);
  EXPECT_THROW(three.AddRows(row.data(), 0, 1), std::invalid_argument);  // a third row of two
  // With three colours the places are 0 to 2, so the 3 is the first one beyond them.
  const std::uint8_t beyond[4] = {0, 1, 3, 0};
  PngWriter places({4, 1, {a, b, ToPixel(clYellow)}}, sink, 1);
  EXPECT_THROW(places.AddIndexedRows(beyond, 4, 1), std::invalid_argument);
  // An empty palette asks for RGB, where a place has no colour to refer to.
  PngWriter rgb({4, 1, {}}, sink, 1);
  EXPECT_THROW(rgb.AddIndexedRows(beyond, 4, 1), std::invalid_argument);
  PngWriter early({4, 2, {a, b}}, sink, 1);
  early.AddRows(row.data(), 4, 1);
  EXPECT_THROW(early.Finish(), std::logic_error);
}

}  // namespace
}  // namespace velmora
