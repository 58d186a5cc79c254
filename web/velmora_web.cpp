// The core as the web page calls it: one redraw at a time into a view
// bitmap handed over as the RGBA bytes of a canvas (which its pixels are in
// WebAssembly), and the picture's numbers as velmora-render --json has
// them (the files are the worker's module, velmora_files.cpp). Every call
// catches what the core throws and keeps its message for the page, so a
// failure reaches the user as text instead of ending the module.
#include "base/drawing_method.h"
#include "model/lattice_kind.h"
#include "model/parameters.h"
#include "numbers/render_info.h"
#include "raster/simd/dispatch.h"
#include "render/redraw.h"

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Page {
  velmora::Velmora core;
  std::vector<std::uint8_t> packed;  // rows without their padding, where needed
  const std::uint8_t* rgba = nullptr;  // the last result's pixels
  std::vector<std::int32_t> shapes;  // the picture's shapes, for the benchmark's peers
  std::string text;                // the last numbers' JSON, or the last failure
  int width = 0, height = 0;
};

Page& ThePage() {
  static Page page;
  return page;
}

static_assert(velmora::kPixelsAreRgbaBytes, "the bitmap's pixels are a canvas's bytes here");

// The bitmap's rows, `stride` apart, as image data: rows of exactly `width`.
// Where they already are, the bitmap itself is handed over.
const std::uint8_t* ImageData(const velmora::TBitmap& bitmap, std::vector<std::uint8_t>& packed) {
  const int W = bitmap.Width(), H = bitmap.Height();
  if (bitmap.Stride() == W) return reinterpret_cast<const std::uint8_t*>(bitmap.Bits());
  const std::size_t row = static_cast<std::size_t>(W) * 4;
  packed.resize(row * static_cast<std::size_t>(H));
  for (int y = 0; y < H; ++y) std::memcpy(packed.data() + row * y, bitmap.ScanLine(y), row);
  return packed.data();
}

template <class Act>
int Guarded(Act act) {
  Page& page = ThePage();
  try {
    act(page);
    return 0;
  } catch (const std::exception& e) {
    page.text = e.what();
  } catch (...) {
    page.text = "unknown failure";
  }
  page.rgba = nullptr;
  page.width = page.height = 0;
  return 1;
}

// Row i of a table, or null.
template <class T, std::size_t n>
const T* Row(const T (&table)[n], int i) {
  return i >= 0 && static_cast<std::size_t>(i) < n ? &table[i] : nullptr;
}

// get(row i of a table), or `none` past its ends.
template <class T, std::size_t n, class Get, class Value>
Value Field(const T (&table)[n], int i, Get get, Value none) {
  const T* row = Row(table, i);
  return row ? static_cast<Value>(get(*row)) : none;
}

const velmora::ScrollRange* BarRange(int bar) {
  static constexpr const velmora::ScrollRange* ranges[] = {&velmora::kRotationRange, &velmora::kRatioRange,
                                                           &velmora::kDensityRange};
  const velmora::ScrollRange* const* range = Row(ranges, bar);
  return range ? *range : nullptr;
}

using velmora::DrawingMethod;
using velmora::LatticeKind;

}  // namespace

extern "C" {

// One full redraw at W x H device pixels; 0 when it succeeded, 1 when it
// failed (velmora_text() then says why).
EMSCRIPTEN_KEEPALIVE int velmora_draw(int rotation, int ratio, int density, int mode, int colorType, int W,
                                      int H) {
  return Guarded([&](Page& page) {
    page.core.DrawVelmora(velmora::SettingsOf({rotation, ratio, density}, mode, colorType), W, H);
    page.rgba = ImageData(page.core.wbm, page.packed);
    page.width = page.core.wbm.Width();
    page.height = page.core.wbm.Height();
  });
}

// The next redraw reuses nothing of the last, as after a change of the
// density: for the benchmark's cold redraws.
EMSCRIPTEN_KEEPALIVE void velmora_forget_kept() { ThePage().core.ForgetKept(); }

// The last redraw's shapes in drawing order, seven numbers each: 0 for a
// rectangle or 1 for a disc, left, top, right, bottom in logical units, the
// colour (0x00BBGGRR) and the raster mode (pmCopy, pmMerge, pmXor).
EMSCRIPTEN_KEEPALIVE int velmora_picture_shapes() {
  return Guarded([&](Page& page) {
    page.shapes.clear();
    velmora::TColor color = 0;
    velmora::TPenMode mode = velmora::pmCopy;
    for (const velmora::MetaRecord& r : page.core.Mfile->Records()) {
      if (r.kind == velmora::RecordKind::SelectBrush) color = r.color;
      if (r.kind == velmora::RecordKind::SetRop2) mode = r.mode;
      if (!r.IsShape()) continue;
      page.shapes.insert(page.shapes.end(), {r.kind == velmora::RecordKind::Ellipse ? 1 : 0, r.rect.Left, r.rect.Top,
                                             r.rect.Right, r.rect.Bottom, static_cast<std::int32_t>(color),
                                             static_cast<std::int32_t>(mode)});
    }
  });
}
EMSCRIPTEN_KEEPALIVE const std::int32_t* velmora_shapes() { return ThePage().shapes.data(); }
EMSCRIPTEN_KEEPALIVE int velmora_shape_count() { return static_cast<int>(ThePage().shapes.size() / 7); }

EMSCRIPTEN_KEEPALIVE const std::uint8_t* velmora_pixels() { return ThePage().rgba; }
EMSCRIPTEN_KEEPALIVE int velmora_width() { return ThePage().width; }
EMSCRIPTEN_KEEPALIVE int velmora_height() { return ThePage().height; }
EMSCRIPTEN_KEEPALIVE const char* velmora_text() { return ThePage().text.c_str(); }
EMSCRIPTEN_KEEPALIVE int velmora_text_length() { return static_cast<int>(ThePage().text.size()); }
EMSCRIPTEN_KEEPALIVE const char* velmora_level() { return velmora::LevelName(velmora::Paths().level); }

// The core's tables, row by row, so that the page knows the lattice kinds
// and drawing methods (their codes, names and what the page shows of them)
// from the core alone. An index outside a table gives -1 or null.
EMSCRIPTEN_KEEPALIVE int velmora_kind_count() { return static_cast<int>(std::size(velmora::kLatticeKinds)); }
EMSCRIPTEN_KEEPALIVE int velmora_kind_mode(int i) {
  return Field(velmora::kLatticeKinds, i, [](const LatticeKind& k) { return k.mode; }, -1);
}
EMSCRIPTEN_KEEPALIVE const char* velmora_kind_name(int i) {
  return Field(velmora::kLatticeKinds, i, [](const LatticeKind& k) { return k.name.data(); }, static_cast<const char*>(nullptr));
}
EMSCRIPTEN_KEEPALIVE int velmora_kind_name_length(int i) {
  return Field(velmora::kLatticeKinds, i, [](const LatticeKind& k) { return k.name.size(); }, -1);
}
// The radius of a kind's holes under a method, in hundredths of the pitch;
// 0 for no such method, -1 for no such kind.
EMSCRIPTEN_KEEPALIVE int velmora_kind_radius_hundredths(int i, int colorType) {
  return Field(velmora::kLatticeKinds, i, [=](const LatticeKind& k) { return k.RadiusHundredths(colorType); }, -1);
}
EMSCRIPTEN_KEEPALIVE int velmora_method_count() { return static_cast<int>(std::size(velmora::kDrawingMethods)); }
EMSCRIPTEN_KEEPALIVE int velmora_method_color_type(int i) {
  return Field(velmora::kDrawingMethods, i, [](const DrawingMethod& m) { return m.ColorType; }, -1);
}
EMSCRIPTEN_KEEPALIVE const char* velmora_method_name(int i) {
  return Field(velmora::kDrawingMethods, i, [](const DrawingMethod& m) { return m.name.data(); }, static_cast<const char*>(nullptr));
}
EMSCRIPTEN_KEEPALIVE int velmora_method_name_length(int i) {
  return Field(velmora::kDrawingMethods, i, [](const DrawingMethod& m) { return m.name.size(); }, -1);
}
// The vector picture keeps the double holes' colour that such a method's
// view turns white, so the page offers the vector copy only for a method
// that whitens nothing, where the picture looks as the view does.
EMSCRIPTEN_KEEPALIVE int velmora_method_whitens_double_holes(int i) {
  return Field(velmora::kDrawingMethods, i, [](const DrawingMethod& m) { return m.whitensDoubleHoles; }, -1);
}
// The raster mode of the moving sheet's discs (as velmora_picture_shapes
// reports it), for the benchmark's peers that imitate it.
EMSCRIPTEN_KEEPALIVE int velmora_method_pen_mode(int i) {
  return Field(velmora::kDrawingMethods, i, [](const DrawingMethod& m) { return m.penMode; }, -1);
}

// The scroll bars' ranges and start positions (0 rotation, 1 ratio, 2
// density), and the kind and method at start, as the window has them.
EMSCRIPTEN_KEEPALIVE int velmora_bar_min(int bar) {
  const velmora::ScrollRange* r = BarRange(bar);
  return r ? r->Min : -1;
}
EMSCRIPTEN_KEEPALIVE int velmora_bar_max(int bar) {
  const velmora::ScrollRange* r = BarRange(bar);
  return r ? r->Max : -1;
}
EMSCRIPTEN_KEEPALIVE int velmora_bar_start(int bar) {
  constexpr velmora::ScrollPositions start;
  switch (bar) {
    case 0: return start.rotation;
    case 1: return start.ratio;
    case 2: return start.density;
    default: return -1;
  }
}
// The numbers of the last redraw, which drew this setting at W x H, as the
// JSON object velmora-render --json prints, into velmora_text().
EMSCRIPTEN_KEEPALIVE int velmora_numbers(int rotation, int ratio, int density, int mode, int colorType, int W,
                                         int H) {
  return Guarded([&](Page& page) {
    const velmora::Settings settings = velmora::SettingsOf({rotation, ratio, density}, mode, colorType);
    page.text = velmora::InfoJson(velmora::DescribeRender(page.core, settings, W, H));
  });
}

EMSCRIPTEN_KEEPALIVE int velmora_start_mode() { return velmora::kStartKind->mode; }
EMSCRIPTEN_KEEPALIVE int velmora_start_color_type() { return velmora::kStartMethod->ColorType; }

}  // extern "C"
