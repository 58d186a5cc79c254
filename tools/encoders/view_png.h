// The view as a PNG at the view's density, its pixels stored as places in
// the drawing method's colours: velmora-render's --png and the page's PNG
// file, made by the same code so that they are the same bytes.
//
// Use:
//   Velmora v;
//   DrawViewPng(v, settings, W, H, sink);   // drawn in strips, never held whole
//   WriteViewPng(sink, v.wbm, method);      // a view already drawn whole
#pragma once

#include "export/png_writer.h"
#include "render/redraw.h"

namespace velmora {

// The largest sides of a view: drawn in strips, a side may reach the PNG
// writer's limit; what needs the whole bitmap at once (a GIF, an animation,
// the beat drawn over the view, the numbers) stops at a side whose bitmap
// (1 GiB) a machine can still be expected to have.
inline constexpr int kMaxRenderSide = 65536;
inline constexpr int kMaxWholeBitmapSide = 16384;

// The PNG's format for a view of `width` x `height` of the drawing method.
PngFormat ViewPngFormat(int width, int height, const DrawingMethod& method);

// Draws the view in strips, each straight into the PNG; gives what the
// redraw derived.
DrawingParameters DrawViewPng(Velmora& v, const Settings& settings, int width, int height, const PngSink& sink);

// A view drawn whole, as PNG.
void WriteViewPng(const PngSink& sink, const TBitmap& bitmap, const DrawingMethod& method);

}  // namespace velmora
