// The EMF stream read back by a reader written here from the record layouts,
// independent of the library that builds the stream.
#include "error_details.h"
#include "export/emf.h"
#include "model/parameters.h"
#include "picture/metafile.h"
#include "render/redraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// Record types (iType).
constexpr std::uint32_t kHeader = 1;
constexpr std::uint32_t kEof = 14;
constexpr std::uint32_t kSetRop2 = 20;
constexpr std::uint32_t kSelectObject = 37;
constexpr std::uint32_t kCreateBrushIndirect = 39;
constexpr std::uint32_t kDeleteObject = 40;
constexpr std::uint32_t kEllipse = 42;
constexpr std::uint32_t kRectangle = 43;
constexpr std::uint32_t kExtSelectClipRgn = 75;

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// The top bit of a handle field marks a stock object. The two stock handles below carry it, while
// the handle of an object created in the stream leaves it clear.
constexpr std::uint32_t kStockObject = 0x80000000;
constexpr std::uint32_t kNullBrush = 0x80000005;
constexpr std::uint32_t kNullPen = 0x80000008;
constexpr std::uint32_t kRgnCopy = 5;
constexpr std::uint32_t kR2XorPen = 7;
constexpr std::uint32_t kR2MergePen = 15;

// The members stand in the order in which a rectangle's four signed 32-bit fields lie in a record,
// so BoxAt can fill them by position. The stream operator lets a failed comparison print
// coordinates.
struct Box {
  std::int32_t left, top, right, bottom;
  friend bool operator==(const Box&, const Box&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
  }
};

// One record of the stream: its type and where its bytes lie.
struct Rec {
  std::uint32_t type;
  std::uint32_t size;
  std::size_t offset;
};

// Splits the stream into records once, in the constructor, and keeps its own copy of the bytes.
// Each Rec holds an offset into that copy rather than a pointer, so it has meaning only together
// with the reader it came from. The accessors decode fields on demand and throw when asked to read
// past the end.
class EmfReader {
 public:
  explicit EmfReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    std::size_t at = 0;
    while (at < bytes_.size()) {
      const std::uint32_t type = U32(at);
      const std::uint32_t size = U32(at + 4);
      // A record holds at least its type and size, 8 bytes. A size of 0 would also leave the
      // position where it is and loop forever. As no record may reach past the end, the walk can
      // stop only exactly at the last byte; a tail of fewer than 8 bytes makes U32 throw.
      if (size < 8 || at + size > bytes_.size()) {
        throw std::runtime_error("record " + std::to_string(records_.size()) + " at byte " + std::to_string(at) +
                                 " has size " + std::to_string(size));
      }
      // Stored only after the check, so the count in the message above is the index of the record
      // that failed.
      records_.push_back({type, size, at});
      at += size;
    }
  }

  std::size_t Size() const { return bytes_.size(); }
  const std::vector<Rec>& Records() const { return records_; }

  // Built by shifts from single bytes, so the result does not depend on the byte order of the
  // machine running the test: 20 45 4D 46 gives 0x464D4520. Each byte is widened to unsigned 32
  // bits first, as shifting a promoted int by 24 could reach its sign bit.
  std::uint32_t U32(std::size_t at) const {
    if (at + 4 > bytes_.size()) throw std::runtime_error("read past the end at byte " + std::to_string(at));
    return std::uint32_t{bytes_[at]} | std::uint32_t{bytes_[at + 1]} << 8 | std::uint32_t{bytes_[at + 2]} << 16 |
           std::uint32_t{bytes_[at + 3]} << 24;
  }
  // The bounds check is left to at(), which throws std::out_of_range, not the runtime_error of
  // U32.
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_.at(at) | bytes_.at(at + 1) << 8);
  }
  // The same 32 bits read as two's complement, so FF FF FF FF is -1.
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  Box BoxAt(std::size_t at) const { return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)}; }
  // Field at byte `field` of record `r`.
  std::uint32_t Field(const Rec& r, std::size_t field) const { return U32(r.offset + field); }
  // Field offsets count from the start of the record, type and size included, so the first field
  // after those two is at 8.
  Box BoxField(const Rec& r, std::size_t field) const { return BoxAt(r.offset + field); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<Rec> records_;
};

// Consecutive records of one type collapsed into (type, count).
std::vector<std::pair<std::uint32_t, std::size_t>> Runs(const std::vector<Rec>& records) {
  // Only neighbours merge: a type that comes back after another one starts a new run, so the order
  // of the stream survives. Ellipse, Ellipse, Rectangle, Ellipse gives (42, 2), (43, 1), (42, 1).
  std::vector<std::pair<std::uint32_t, std::size_t>> runs;
  for (const Rec& r : records) {
    if (!runs.empty() && runs.back().first == r.type) {
      ++runs.back().second;
    } else {
      runs.emplace_back(r.type, 1);
    }
  }
  return runs;
}

// Header fields: rclBounds at 8, rclFrame at 24, dSignature 40, nBytes 48,
// nRecords 52, nHandles 56 (16 bits), nDescription 60, szlDevice 72,
// szlMillimeters 80.
void ExpectHeader(const EmfReader& emf, Box bounds, Box frame, const ReferenceDevice& device) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the calling test goes
  // on with its own checks.
  ASSERT_FALSE(emf.Records().empty());
  const Rec& h = emf.Records().front();
  ASSERT_EQ(h.type, kHeader);
  // The last field read here starts at 84 and takes 4 bytes, hence 88. A longer header with
  // extension fields passes too.
  ASSERT_GE(h.size, 88u);
  EXPECT_EQ(emf.Field(h, 40), kSignature);
  // Both totals are compared with what the reader found by walking the stream; the record count
  // includes the header and the end-of-file record.
  EXPECT_EQ(emf.Field(h, 48), emf.Size()) << "nBytes";
  EXPECT_EQ(emf.Field(h, 52), emf.Records().size()) << "nRecords";
  // Bounds are inclusive device pixels, so a 4000 pixel picture ends at 3999. The frame is in
  // hundredths of a millimetre.
  EXPECT_EQ(emf.BoxField(h, 8), bounds) << "rclBounds";
  EXPECT_EQ(emf.BoxField(h, 24), frame) << "rclFrame";
  EXPECT_EQ(emf.Field(h, 60), 0u) << "no description";
  EXPECT_EQ(emf.I32(h.offset + 72), device.widthPx);
  EXPECT_EQ(emf.I32(h.offset + 76), device.heightPx);
  EXPECT_EQ(emf.I32(h.offset + 80), device.widthMm);
  EXPECT_EQ(emf.I32(h.offset + 84), device.heightMm);
}

// One method and lattice with what its stream must hold: c3 fills the background, c1 the first
// sheet of discs, and c2 the second sheet, drawn after the change to rop2.
struct LatticeCase {
  const char* name;
  int mode;
  int ColorType;
  TPenMode penMode;
  std::uint32_t rop2;
  TColor c3, c1, c2;  // COLORREFs of the brushes, in the order they are created
  // Expected once before the raster mode change and once after it, so a stream holds twice this
  // many ellipses.
  std::size_t discsPerSheet;
  Box firstDisc;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LatticeCase& c, std::ostream* os) { *os << c.name; }

class EmfTwinLattice : public ::testing::TestWithParam<LatticeCase> {
 protected:
  // The tests expect a picture of 4000 by 4000 logical units although the view asked for here is
  // 698 by 621.
  static Velmora Redraw(const LatticeCase& c, ScrollPositions positions) {
    Velmora v;
    v.DrawVelmora(SettingsOf(positions, c.mode, c.ColorType), 698, 621);
    return v;
  }
};

TEST_P(EmfTwinLattice, StartStateRecordsInOrder) {
  const LatticeCase& c = GetParam();
  const Velmora v = Redraw(c, {10, 0, 40});
  const EmfReader emf(WriteEmf(*v.Mfile, kDevice96Dpi));

  // 4000 px * 254 mm * 100 / 960 px = 105833.33
  ExpectHeader(emf, {0, 0, 3999, 3999}, {0, 0, 105833, 105833}, kDevice96Dpi);
  // EMF records are aligned to 32 bits, so each size must be a multiple of 4.
  for (const Rec& r : emf.Records()) {
    EXPECT_EQ(r.size % 4, 0u) << "record of type " << r.type << " at byte " << r.offset;
  }

  // Apart from the ellipses there are 14 records, so 1512 discs a sheet make 14 + 2 * 1512 = 3038
  // in all. The first brush has no delete after it because no created brush was selected before.
  const std::vector<std::pair<std::uint32_t, std::size_t>> expected{
      {kHeader, 1},
      {kExtSelectClipRgn, 1},
      {kSelectObject, 1},  // null pen
      {kCreateBrushIndirect, 1}, {kSelectObject, 1},  // c3
      {kRectangle, 1},
      {kCreateBrushIndirect, 1}, {kSelectObject, 1}, {kDeleteObject, 1},  // c1
      {kEllipse, c.discsPerSheet},
      {kCreateBrushIndirect, 1}, {kSelectObject, 1}, {kDeleteObject, 1},  // c2
      {kSetRop2, 1},
      {kEllipse, c.discsPerSheet},
      {kEof, 1},
  };
  EXPECT_EQ(Runs(emf.Records()), expected);

  const std::vector<Rec>& recs = emf.Records();
  // The comparison above does not stop the test when it fails, so the fixed indexes below need
  // their own guard.
  ASSERT_GE(recs.size(), 6u);

  // The clip: RGN_COPY with one rectangle, the logical square.
  const Rec& clip = recs[1];
  ASSERT_EQ(clip.type, kExtSelectClipRgn);
  EXPECT_EQ(emf.Field(clip, 12), kRgnCopy);
  // The region data starts at 16: a 32-byte header, with the rectangle count 8 bytes into it, then
  // 16 bytes for each rectangle. One rectangle makes 48.
  EXPECT_EQ(emf.Field(clip, 8), 32u + 16u) << "cbRgnData: header and one rectangle";
  EXPECT_EQ(emf.Field(clip, 16 + 8), 1u) << "nCount";
  EXPECT_EQ(emf.BoxField(clip, 16 + 32), (Box{0, 0, 4000, 4000}));

  EXPECT_EQ(emf.Field(recs[2], 8), kNullPen);

  // Brushes: solid, in the order c3, c1, c2; each selected right after it is
  // created, and the one it replaces deleted only then.
  std::vector<TColor> colours;
  // Zero stands for no created brush yet. Slot 0 of the handle table is reserved, so no brush can
  // have that handle.
  std::uint32_t selected = 0;
  // Zero stands for no mode change seen so far; the binary raster modes are numbered from 1.
  std::uint32_t rop2 = 0;
  std::size_t ellipsesBeforeRop = 0;
  std::size_t ellipsesAfterRop = 0;
  std::vector<Box> rectangles;
  Box firstEllipse{};
  std::uint32_t highestHandle = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const Rec& r = recs[i];
    switch (r.type) {
      // Looks ahead to the one or two records that must follow. The loop still visits those
      // afterwards, where they fall through to the default.
      case kCreateBrushIndirect: {
        const std::uint32_t handle = emf.Field(r, 8);
        EXPECT_EQ(emf.Field(r, 12), 0u) << "BS_SOLID";
        colours.push_back(emf.Field(r, 16));
        ASSERT_LT(i + 1, recs.size());
        EXPECT_EQ(recs[i + 1].type, kSelectObject);
        EXPECT_EQ(emf.Field(recs[i + 1], 8), handle) << "the new brush is selected";
        // Skipped for c3. At c1 the record after the select must delete c3's handle, and at c2 it
        // must delete c1's.
        if (selected != 0) {
          ASSERT_LT(i + 2, recs.size());
          EXPECT_EQ(recs[i + 2].type, kDeleteObject);
          EXPECT_EQ(emf.Field(recs[i + 2], 8), selected) << "the replaced brush is deleted";
          // The old brush is still alive when the new one is created, as GDI objects must not be
          // deleted while selected. The two therefore need different slots.
          EXPECT_NE(handle, selected);
        }
        selected = handle;
        highestHandle = std::max(highestHandle, handle);
        break;
      }
      case kSetRop2:
        EXPECT_EQ(rop2, 0u) << "one raster mode change";
        rop2 = emf.Field(r, 8);
        break;
      case kRectangle:
        rectangles.push_back(emf.BoxField(r, 8));
        break;
      case kEllipse:
        // The mode change separates the sheets: ellipses before it count for the first, those
        // after it for the second. The post-increment stores only the very first box.
        if (rop2 == 0) {
          if (ellipsesBeforeRop++ == 0) firstEllipse = emf.BoxField(r, 8);
        } else {
          ++ellipsesAfterRop;
        }
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(colours, (std::vector<TColor>{c.c3, c.c1, c.c2}));
  EXPECT_EQ(rop2, c.rop2);
  EXPECT_EQ(rectangles, (std::vector<Box>{{0, 0, 4000, 4000}}));
  EXPECT_EQ(ellipsesBeforeRop, c.discsPerSheet);
  EXPECT_EQ(ellipsesAfterRop, c.discsPerSheet);
  EXPECT_EQ(firstEllipse, c.firstDisc);
  // Every handle used must have a slot in the player's handle table.
  EXPECT_GT(emf.U16(recs.front().offset + 56), highestHandle) << "nHandles";

  const Rec& eof = recs.back();
  ASSERT_EQ(eof.type, kEof);
  EXPECT_EQ(emf.Field(eof, 8), 0u) << "no palette";
  // The size is repeated in the last four bytes of the record, so its place is found from the end,
  // whatever lies before it.
  EXPECT_EQ(emf.Field(eof, eof.size - 4), eof.size) << "nSizeLast";
}

// Every shape and state change of the picture, whatever the setting, comes
// out as its own record in the same order, with the same coordinates.
TEST_P(EmfTwinLattice, RecordsMapOneToOne) {
  const LatticeCase& c = GetParam();
  for (const ScrollPositions positions : {ScrollPositions{90, 30, 20}, ScrollPositions{0, 0, 80}}) {
    SCOPED_TRACE("positions " + std::to_string(positions.rotation) + ", " + std::to_string(positions.ratio) +
                 ", " + std::to_string(positions.density));
    const Velmora v = Redraw(c, positions);
    const EmfReader emf(WriteEmf(*v.Mfile, kDevice96Dpi));
    ExpectHeader(emf, {0, 0, 3999, 3999}, {0, 0, 105833, 105833}, kDevice96Dpi);

    // The expected values come from the picture's own record list, not from constants, so other
    // settings need no counted discs. Rectangles and ellipses share one list, which makes a change
    // of order between them fail as well.
    std::vector<Box> expectedShapes;
    std::size_t brushes = 0;
    std::size_t rops = 0;
    for (const MetaRecord& r : v.Mfile->Records()) {
      if (r.kind == RecordKind::Rectangle || r.kind == RecordKind::Ellipse) {
        expectedShapes.push_back({r.rect.Left, r.rect.Top, r.rect.Right, r.rect.Bottom});
      }
      if (r.kind == RecordKind::SelectBrush) ++brushes;
      if (r.kind == RecordKind::SetRop2) ++rops;
    }
    std::vector<Box> shapes;
    std::size_t created = 0;
    std::size_t ropRecords = 0;
    for (const Rec& r : emf.Records()) {
      if (r.type == kRectangle || r.type == kEllipse) shapes.push_back(emf.BoxField(r, 8));
      if (r.type == kCreateBrushIndirect) ++created;
      if (r.type == kSetRop2) ++ropRecords;
    }
    EXPECT_EQ(shapes, expectedShapes);
    EXPECT_EQ(created, brushes);
    EXPECT_EQ(ropRecords, rops);
    EXPECT_EQ(emf.Records().back().type, kEof);
  }
}

// Merge and xor share the lattice and differ in the radius. The first hexagonal disc is centred on
// (181, 250) in both, 66 wide for merge and 80 for xor; the first square one on (200, 200), 74 and
// 90 wide.
INSTANTIATE_TEST_SUITE_P(
    Methods, EmfTwinLattice,
    ::testing::Values(
        LatticeCase{"HexagonalMerge", kModeHexagonal, kColorMerge, pmMerge, kR2MergePen, 0x790000, 0xF70000,
                    0xF80000, 1512, {148, 217, 214, 283}},
        LatticeCase{"HexagonalXor", kModeHexagonal, kColorXor, pmXor, kR2XorPen, 0xFFFFFF, 0xFF0000, 0x00FFFF,
                    1512, {141, 210, 221, 290}},
        LatticeCase{"SquareMerge", kModeSquare, kColorMerge, pmMerge, kR2MergePen, 0x790000, 0xF70000, 0xF80000,
                    1296, {163, 163, 237, 237}},
        LatticeCase{"SquareXor", kModeSquare, kColorXor, pmXor, kR2XorPen, 0xFFFFFF, 0xFF0000, 0x00FFFF, 1296,
                    {155, 155, 245, 245}}),
    [](const ::testing::TestParamInfo<LatticeCase>& info) { return std::string(info.param.name); });

// A small picture of the given size: clip, background, one disc.
TMetafile SmallPicture(int width, int height) {
  TMetafile picture;
  picture.SetHeight(height);
  picture.SetWidth(width);
  TMetafileCanvas canvas(picture);
  canvas.Pen.Style = psClear;
  canvas.SelectClipRect({0, 0, width, height});
  // Three different non-zero bytes, so a colour written in the wrong byte order cannot pass for
  // the right one.
  canvas.Brush.Color = 0x123456;
  canvas.Rectangle(0, 0, width, height);
  canvas.Ellipse(10, 10, 30, 30);
  return picture;
}

// The frame is each side in pixels * millimetres * 100 / device pixels, rounded to the nearest
// whole number, with each axis using its own device figures.
struct FrameCase {
  const char* name;
  int width, height;  // of the picture, reference-device pixels
  ReferenceDevice device;
  Box frame;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class EmfFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(EmfFrame, FrameFollowsTheReferenceDevice) {
  const FrameCase& c = GetParam();
  const EmfReader emf(WriteEmf(SmallPicture(c.width, c.height), c.device));
  // The bounds follow the picture's size alone, {0, 0, 2999, 1999} for the oblong one; only the
  // frame depends on the device's millimetres.
  ExpectHeader(emf, {0, 0, c.width - 1, c.height - 1}, c.frame, c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, EmfFrame,
    ::testing::Values(
        // 4000 * 25400 / 960 = 105833.33
        FrameCase{"NinetySixDpi", 4000, 4000, kDevice96Dpi, {0, 0, 105833, 105833}},
        // 4000 * 50800 / 1920 = 105833.33, 4000 * 28600 / 1080 = 105925.93
        FrameCase{"WideScreen", 4000, 4000, {1920, 1080, 508, 286}, {0, 0, 105833, 105926}},
        // 3000 * 25400 / 960 = 79375, 2000 * 25400 / 960 = 52916.67: width and height kept apart
        FrameCase{"OblongPicture", 3000, 2000, kDevice96Dpi, {0, 0, 79375, 52917}},
        // 4000 * 100 / 256 = 1562.5: an exact half rounds up
        FrameCase{"ExactHalf", 4000, 4000, {256, 256, 1, 1}, {0, 0, 1563, 1563}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(EmfInput, RejectedWhereItEnters) {
  struct Bad {
    const char* name;
    int width, height;
    ReferenceDevice device;
  };
  // Device pixels divide in the frame formula, so zero has no result there; zero millimetres or an
  // empty side would give a frame without extent.
  for (const Bad& b : {Bad{"empty picture", 0, 0, kDevice96Dpi}, Bad{"no height", 4000, 0, kDevice96Dpi},
                       Bad{"no pixels", 4000, 4000, {0, 960, 254, 254}},
                       Bad{"no millimetres", 4000, 4000, {960, 960, 254, 0}}}) {
    SCOPED_TRACE(b.name);
    TMetafile picture;
    picture.SetWidth(b.width);
    picture.SetHeight(b.height);
    EXPECT_THROW(WriteEmf(picture, b.device), std::invalid_argument);
    // Written a second time because EXPECT_THROW consumes the exception it catches; this call
    // looks at the details attached to it.
    const auto details = ThrownDetails([&] { WriteEmf(picture, b.device); });
    ASSERT_TRUE(details);
    EXPECT_EQ(details->Kind(), ErrorKind::kEmf);
  }
}

// A clear brush selects the stock null brush; the created brush it replaces
// is deleted, and the next created brush has nothing to delete.
TEST(EmfObjects, StockAndCreatedBrushesAlternate) {
  TMetafile picture;
  picture.SetHeight(100);
  picture.SetWidth(100);
  {
    TMetafileCanvas canvas(picture);
    canvas.Pen.Style = psClear;
    canvas.SelectClipRect({0, 0, 100, 100});
    canvas.Brush.Color = 0x0000FF;
    canvas.Rectangle(0, 0, 100, 100);
    canvas.Brush.Style = bsClear;
    canvas.Ellipse(10, 10, 20, 20);
    // Style and colour change in two steps, yet the stream below must hold a single new brush. A
    // record for each assignment would first create the red brush again.
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = 0x00FF00;
    canvas.Pen.Mode = pmXor;
    canvas.Ellipse(30, 30, 50, 50);
  }
  const EmfReader emf(WriteEmf(picture, kDevice96Dpi));
  const std::vector<std::pair<std::uint32_t, std::size_t>> expected{
      {kHeader, 1},      {kExtSelectClipRgn, 1},
      {kSelectObject, 1},  // null pen
      {kCreateBrushIndirect, 1}, {kSelectObject, 1}, {kRectangle, 1},
      {kSelectObject, 1}, {kDeleteObject, 1},  // null brush, red one deleted
      {kEllipse, 1},
      {kCreateBrushIndirect, 1}, {kSelectObject, 1},  // green, nothing to delete
      {kSetRop2, 1},     {kEllipse, 1},
      {kEof, 1},
  };
  // Must stop the test on failure: every run has length 1, so a position in this list is also the
  // record index used below, from 3 for the red brush to 12 for the last ellipse.
  ASSERT_EQ(Runs(emf.Records()), expected);
  const std::vector<Rec>& recs = emf.Records();
  EXPECT_EQ(emf.Field(recs[3], 16), 0x0000FFu);
  EXPECT_EQ(emf.Field(recs[6], 8), kNullBrush);
  EXPECT_EQ(emf.Field(recs[7], 8), emf.Field(recs[3], 8)) << "the red brush is deleted";
  EXPECT_EQ(emf.Field(recs[9], 16), 0x00FF00u);
  // Only the kind of handle is checked, not its number, so the green brush may take the slot the
  // red one gave up.
  EXPECT_EQ(emf.Field(recs[10], 8) & kStockObject, 0u);
  EXPECT_EQ(emf.Field(recs[11], 8), kR2XorPen);
  EXPECT_EQ(emf.BoxField(recs[8], 8), (Box{10, 10, 20, 20}));
  EXPECT_EQ(emf.BoxField(recs[12], 8), (Box{30, 30, 50, 50}));
}

// EMF is little-endian whatever the processor writing it: fields of each
// width read byte by byte where they lie in the file. libUEMF builds its
// records in the processor's byte order, so on a big-endian processor each
// of these would come out reversed, or a 16-bit field in the other half of
// its word, without the writer turning them around.
TEST(EmfBytes, LittleEndianOnEveryProcessor) {
  const std::vector<std::uint8_t> bytes = WriteEmf(SmallPicture(100, 50), kDevice96Dpi);
  const EmfReader emf(bytes);
  // Zero can mean not found, as offset 0 belongs to the header record.
  std::size_t brush = 0;
  std::size_t ellipse = 0;
  for (const Rec& r : emf.Records()) {
    if (r.type == kCreateBrushIndirect) brush = r.offset;
    if (r.type == kEllipse) ellipse = r.offset;
  }
  ASSERT_NE(brush, 0u);
  ASSERT_NE(ellipse, 0u);
  const Rec& eof = emf.Records().back();
  ASSERT_EQ(eof.type, kEof);
  // Expected raw bytes at an absolute offset in the stream, compared without the reader's
  // decoding. For example 960 is 0x03C0 and must lie there as C0 03 00 00.
  struct Span {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Span> spans{
      {"header record type 1", 0, {1, 0, 0, 0}},
      {"rclBounds.right 99, a signed 32-bit field", 16, {99, 0, 0, 0}},
      {"signature ' EMF'", 40, {0x20, 0x45, 0x4D, 0x46}},
      {"version 0x10000", 44, {0x00, 0x00, 0x01, 0x00}},
      {"sReserved, the 16 bits after nHandles", 58, {0, 0}},
      {"szlDevice.cx 960", 72, {0xC0, 0x03, 0, 0}},
      {"brush record type 39", brush, {39, 0, 0, 0}},
      {"brush colour 0x123456 as red, green, blue, reserved bytes", brush + 16, {0x56, 0x34, 0x12, 0x00}},
      {"ellipse box (10, 10, 30, 30)", ellipse + 8, {10, 0, 0, 0, 10, 0, 0, 0, 30, 0, 0, 0, 30, 0, 0, 0}},
      {"end-of-file nSizeLast, its own size 20", eof.offset + eof.size - 4, {20, 0, 0, 0}},
  };
  for (const Span& span : spans) {
    // Checked before the iterators are formed, since moving one past the end of the vector is
    // undefined.
    ASSERT_LE(span.at + span.bytes.size(), bytes.size()) << span.what;
    const std::vector<std::uint8_t> got(bytes.begin() + static_cast<std::ptrdiff_t>(span.at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(span.at + span.bytes.size()));
    EXPECT_EQ(got, span.bytes) << span.what;
  }
  // nHandles, 16 bits at 56: slot 0, which is reserved, and the brush's make
  // at least 2, and this picture needs far fewer than 256.
  EXPECT_GT(bytes.at(56), 1u);
  // With the two bytes swapped, the count would stand here and the zero at 56, and both checks
  // would fail.
  EXPECT_EQ(bytes.at(57), 0u);
}

}  // namespace
}  // namespace velmora
