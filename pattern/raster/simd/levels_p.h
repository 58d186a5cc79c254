// The entries of every level, private to raster/simd: dispatch.cpp puts them
// into the tables, the files that define them compile each with its level's
// instruction set. The tests' fillers of recorded shapes (tests/support/)
// are compiled per level with the same attributes.
#pragma once

#include "raster/band_plan.h"
#include "raster/bitmap.h"

// GCC on x86-64 compiles a function for a higher level than the build's
// through a target attribute. Clang names the levels otherwise, and builds
// for other processors have the one level their flags give.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_X86_LEVELS 1
#define VELMORA_TARGET_AVX2 [[gnu::target("arch=x86-64-v3")]]
#define VELMORA_TARGET_AVX512 [[gnu::target("arch=x86-64-v4")]]
#else
#define VELMORA_X86_LEVELS 0
#endif
// WebAssembly built with its 128-bit vector instructions (-msimd128).
#if defined(__wasm_simd128__)
#define VELMORA_WASM_SIMD 1
#else
#define VELMORA_WASM_SIMD 0
#endif

namespace velmora {

// Masks pay only with wide vectors: with x86-64's baseline 128-bit ones and
// no 64-bit compare, walking the span ends is faster. Elsewhere the
// baseline's own vectors carry them. In WebAssembly the masks are the
// simd128 level, and the baseline walks the span ends.
inline constexpr bool kBaselineMasks = !VELMORA_X86_LEVELS && !VELMORA_WASM_SIMD;

void PaintBandBaseline(const BandPlan& plan, TBitmap& bitmap, int band);
#if VELMORA_X86_LEVELS
void PaintBandAvx2(const BandPlan& plan, TBitmap& bitmap, int band);
void PaintBandAvx512(const BandPlan& plan, TBitmap& bitmap, int band);
#endif
#if VELMORA_WASM_SIMD
void PaintBandSimd128(const BandPlan& plan, TBitmap& bitmap, int band);
#endif

}  // namespace velmora
