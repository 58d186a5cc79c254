// Raster operations: how a filled shape combines its colour with the pixel
// beneath it. TPenMode is the one type for them, from the drawing parameters
// through the recorded picture and the shapes in pixel space down to the
// pixel loops. WithRop below is the one switch over them; everything else
// that depends on the operation (the colour two shapes make, what a second
// disc of the same colour does, the code a metafile stores) is a function
// of its own here, reached through it.
//
// To add an operation: its ordinal, its pixel function with the formula,
// its branches in Rop, OverlapOf and WithRop, and its metafile code.
//
// Each operation is one small function named after it, with its formula.
// They work on one pixel or on a vector of pixels alike, and a filler picks
// one through Rop<mode> once per span, never per pixel. Pixels are
// 0xffRRGGBB (color.h); the alpha byte stays 0xff, as in Qt's own raster
// operations.
#pragma once

#include "base/color.h"

#include <cstdint>

namespace velmora {

// The ordinals are the toolkit's.
enum TPenMode : std::uint8_t {
  pmCopy = 4,
  pmMerge = 10,
  pmXor = 14,
};

// dst = src
template <class P>
[[gnu::always_inline]] constexpr P CopyPen(P src, P /*dst*/) {
  return src;
}

// dst = src | dst
template <class P>
[[gnu::always_inline]] constexpr P MergePen(P src, P dst) {
  return src | dst;
}

// dst = (src ^ dst) | 0xff000000
template <class P>
[[gnu::always_inline]] constexpr P XorPen(P src, P dst) {
  return (src ^ dst) | kOpaque;
}

template <TPenMode mode, class P>
[[gnu::always_inline]] constexpr P Rop(P src, P dst) {
  if constexpr (mode == pmCopy) {
    return CopyPen(src, dst);
  } else if constexpr (mode == pmMerge) {
    return MergePen(src, dst);
  } else {
    static_assert(mode == pmXor);
    return XorPen(src, dst);
  }
}

// What a second shape of the same colour does where it overlaps the first.
// Either way the discs of one sheet, all of one colour, can be painted into
// one bit a pixel and every pixel written once from it, as one disc or none;
// the band painter needs one of the two of every operation.
enum class Overlap : std::uint8_t {
  // The pixel under one however many cover it: a disc sets its bits.
  kIdempotent,
  // Two give the opaque pixel beneath back: a disc flips its bits, which then
  // count the discs that cover a pixel modulo two.
  kSelfInverting,
};

template <TPenMode mode>
[[gnu::always_inline]] constexpr Overlap OverlapOf() {
  if constexpr (mode == pmCopy || mode == pmMerge) {
    return Overlap::kIdempotent;
  } else {
    static_assert(mode == pmXor);
    return Overlap::kSelfInverting;
  }
}

// A lambda given to WithRop from a pixel loop that is compiled for a higher
// instruction set than the build's is inlined into it; otherwise GCC
// compiles the lambda's body apart, for the baseline.
#if defined(__GNUC__)
#define VELMORA_INLINE_LAMBDA __attribute__((always_inline))
#else
#define VELMORA_INLINE_LAMBDA
#endif

// Calls f.template operator()<mode>() for the mode known only at run time:
// the one switch over the operations.
template <class F>
[[gnu::always_inline]] constexpr decltype(auto) WithRop(TPenMode mode, F&& f) {
  switch (mode) {
    case pmMerge: return f.template operator()<pmMerge>();
    case pmXor: return f.template operator()<pmXor>();
    case pmCopy: break;
  }
  return f.template operator()<pmCopy>();
}

// The binary raster-operation code of `mode` as metafiles store it (the
// R2_ codes: 13 copy pen, 15 merge pen, 7 exclusive-or pen).
template <TPenMode mode>
constexpr std::uint32_t kRop2Code = mode == pmCopy ? 13 : mode == pmMerge ? 15 : 7;

constexpr std::uint32_t Rop2Code(TPenMode mode) {
  return WithRop(mode, []<TPenMode m>() { return kRop2Code<m>; });
}

constexpr Overlap OverlapOf(TPenMode mode) {
  return WithRop(mode, []<TPenMode m>() { return OverlapOf<m>(); });
}

// The colour `src` drawn under `mode` over `below` makes, both 0x00BBGGRR.
constexpr TColor CombineColors(TPenMode mode, TColor below, TColor src) {
  return WithRop(mode, [&]<TPenMode m>() { return Rop<m>(src, below) & 0xFFFFFFu; });
}

}  // namespace velmora
