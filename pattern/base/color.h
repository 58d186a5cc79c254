// Colour values as the drawing knows them, and their conversion to pixels.
//
// A TColor is 0x00BBGGRR: red in the low byte, blue in bits 16..23.
// Pixels in a TBitmap are 0xAARRGGBB with alpha always 0xff, the order
// QImage::Format_RGB32 uses, so the screen can take them without a copy. In
// WebAssembly they are 0xAABBGGRR instead, the bytes R, G, B, A of a
// canvas's image data, for the same reason. Merge and exclusive-or are
// bitwise, so they give the same result in either order; the conversion
// happens once, when a colour is selected.
#pragma once

#include <cstdint>

namespace velmora {

using TColor = std::uint32_t;  // 0x00BBGGRR

inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;

using Pixel = std::uint32_t;  // 0xAARRGGBB (0xAABBGGRR in WebAssembly), alpha 0xff
inline constexpr Pixel kOpaque = 0xff000000u;

#if defined(__EMSCRIPTEN__)
inline constexpr bool kPixelsAreRgbaBytes = true;

constexpr Pixel ToPixel(TColor c) { return kOpaque | (c & 0xffffffu); }

constexpr TColor ToTColor(Pixel p) { return p & 0xffffffu; }
#else
inline constexpr bool kPixelsAreRgbaBytes = false;

constexpr Pixel ToPixel(TColor c) {
  return kOpaque | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}

constexpr TColor ToTColor(Pixel p) {
  return ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16);
}
#endif

}  // namespace velmora
