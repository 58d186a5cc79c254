// The one place that asks the processor which vector paths it runs.
//
// Every pixel loop of the product that is compiled for more than one
// instruction set has an entry in VectorPaths. The table of the best level
// the processor has is filled once, the first time Paths() is called; the
// environment variable VELMORA_CPU=baseline|avx2|avx512|simd128 forces a
// lower level, so that one machine runs every path natively. A level the
// processor lacks, or a name that is no level of this build, is refused
// before anything is drawn: the window and the renderer check the variable
// at start (RefusedLevel) and end in their own form and status, anything
// else (the tests, the benchmark) with one line and status 2.
//
// Every level gives the pixels of the reference filler (raster/shapes.h);
// the tests compare each with it, and fold seeded random paintings at every
// level into hashes that must be equal.
//
// Use:
//   Paths().paintBand(plan, bitmap, band);
//   for (CpuLevel l : AvailableLevels()) PathsFor(l) ...   // tests
#pragma once

#include "raster/band_plan.h"
#include "raster/bitmap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Instruction-set levels. On x86-64 built by GCC: the baseline (SSE2),
// x86-64-v3 (AVX2) and x86-64-v4 (AVX-512), each above the one before. In
// WebAssembly built with its 128-bit vectors: the baseline, which walks the
// span ends, and simd128 above it, which writes through vector masks.
// Elsewhere there is one level, the baseline, whose vector types the
// compiler maps onto the processor's own (NEON and the like).
enum class CpuLevel : std::uint8_t { kBaseline, kAvx2, kAvx512, kSimd128 };

// The name VELMORA_CPU takes: "baseline", "avx2", "avx512", "simd128".
const char* LevelName(CpuLevel level);

struct VectorPaths {
  CpuLevel level = CpuLevel::kBaseline;
  // Writes every pixel of band `band` of the plan.
  void (*paintBand)(const BandPlan& plan, TBitmap& bitmap, int band) = nullptr;
};

// The levels this build has and this processor runs, lowest first.
std::vector<CpuLevel> AvailableLevels();

// The table of one of AvailableLevels().
const VectorPaths& PathsFor(CpuLevel level);

// The table of the highest available level, or of the one VELMORA_CPU names.
const VectorPaths& Paths();

// The levels this build has, lowest first, whether the processor runs them
// or not; and the highest it runs.
std::vector<CpuLevel> BuildLevels();
CpuLevel HighestLevelHere();

// Why a value of VELMORA_CPU cannot be met here: a name that is no level of
// this build (simd128 on the desktop, or no level at all), or a level of
// this build that the processor does not run. Kept as its parts, so that
// each program words it in its user's language.
struct LevelRefusal {
  enum Kind { kNotALevel, kNotRunHere } kind;
  std::string requested;
};
// Nothing when the value is met, or empty or null (the highest level).
std::optional<LevelRefusal> RefusedLevel(const char* requested);
// "VELMORA_CPU=sse2: not a level; this build's levels are baseline, avx2
// and avx512", without the program's name.
std::string EnglishText(const LevelRefusal& refusal);

// The level a value of VELMORA_CPU asks for; the highest for none (null or
// empty). A request that cannot be met ends the program with one line,
// "program: VELMORA_CPU=...", and status 2, before it draws with paths
// nobody asked for. The programs check first and refuse in their own form.
CpuLevel LevelOrExit(const char* requested);

// What VELMORA_CPU's value asks for, given the highest level there is: the
// level, or the reason it is refused. A level is there when it is the
// baseline or lies on the way up to `highest` (AVX-512 has AVX2 below it;
// simd128 has only the baseline).
struct LevelChoice {
  std::optional<CpuLevel> level;
  std::string_view refusal;  // when there is no level
};
LevelChoice ChooseLevel(std::string_view requested, CpuLevel highest);

}  // namespace velmora
