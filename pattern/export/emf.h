// Writing the recorded picture as an Enhanced Metafile (EMF) byte stream.
#pragma once

#include "picture/metafile.h"

#include <cstdint>
#include <vector>

namespace velmora {

// The device the picture was recorded for: its size in pixels and in
// millimetres. The picture's frame (hundredths of a millimetre) follows from
// it: Num * (millimetres * 100) / pixels, rounded to nearest.
struct ReferenceDevice {
  int widthPx;
  int heightPx;
  int widthMm;
  int heightMm;
};

// 96 pixels per inch, for when there is no screen to ask: 960 px = 254 mm.
inline constexpr ReferenceDevice kDevice96Dpi{960, 960, 254, 254};

// Header, then one record per picture record (clip, pen, brush, raster mode,
// rectangle, ellipse) in order, then EOF.
std::vector<std::uint8_t> WriteEmf(const TMetafile& picture, const ReferenceDevice& device);

}  // namespace velmora
