#include "raster/simd/dispatch.h"

#include "raster/simd/levels_p.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace velmora {
namespace {

// The highest level this build has and this processor runs: the one
// question to the processor.
CpuLevel HighestLevel() {
#if VELMORA_X86_LEVELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("x86-64-v4")) return CpuLevel::kAvx512;
  if (__builtin_cpu_supports("x86-64-v3")) return CpuLevel::kAvx2;
#endif
#if VELMORA_WASM_SIMD
  // A WebAssembly engine without the vector instructions refuses the whole
  // module when it loads it, so a running module has them.
  return CpuLevel::kSimd128;
#endif
  return CpuLevel::kBaseline;
}

CpuLevel Highest() {
  static const CpuLevel highest = HighestLevel();
  return highest;
}

const VectorPaths kTables[] = {
    {CpuLevel::kBaseline, PaintBandBaseline},
#if VELMORA_X86_LEVELS
    {CpuLevel::kAvx2, PaintBandAvx2},
    {CpuLevel::kAvx512, PaintBandAvx512},
#endif
#if VELMORA_WASM_SIMD
    {CpuLevel::kSimd128, PaintBandSimd128},
#endif
};

constexpr const char* kNames[] = {"baseline", "avx2", "avx512", "simd128"};
constexpr int kLevels = static_cast<int>(std::size(kNames));

// How many steps above the baseline a level is, on its own way up.
int Rank(CpuLevel level) {
  switch (level) {
    case CpuLevel::kBaseline: return 0;
    case CpuLevel::kAvx2: return 1;
    case CpuLevel::kAvx512: return 2;
    case CpuLevel::kSimd128: return 1;
  }
  return 0;
}

// Whether `level` is the baseline or on the way up to `highest`.
bool Runs(CpuLevel level, CpuLevel highest) {
  if (level == CpuLevel::kBaseline || level == highest) return true;
  const bool x86 = level == CpuLevel::kAvx2 || level == CpuLevel::kAvx512;
  const bool x86Highest = highest == CpuLevel::kAvx2 || highest == CpuLevel::kAvx512;
  return x86 && x86Highest && Rank(level) <= Rank(highest);
}

}  // namespace

std::vector<CpuLevel> BuildLevels() {
  std::vector<CpuLevel> levels;
  for (const VectorPaths& t : kTables) levels.push_back(t.level);
  return levels;
}

CpuLevel HighestLevelHere() { return Highest(); }

std::optional<LevelRefusal> RefusedLevel(const char* requested) {
  if (requested == nullptr || *requested == '\0') return std::nullopt;
  const LevelChoice choice = ChooseLevel(requested, Highest());
  // A name of another build's levels is no level of this one, whatever the
  // processor could run.
  bool inBuild = false;
  for (const VectorPaths& t : kTables) inBuild = inBuild || (choice.level && t.level == *choice.level);
  if (choice.level && inBuild) return std::nullopt;
  bool named = false;
  for (const VectorPaths& t : kTables) named = named || std::string_view(LevelName(t.level)) == requested;
  return LevelRefusal{named ? LevelRefusal::kNotRunHere : LevelRefusal::kNotALevel, requested};
}

std::string EnglishText(const LevelRefusal& refusal) {
  std::string text = "VELMORA_CPU=" + refusal.requested + ": ";
  if (refusal.kind == LevelRefusal::kNotRunHere) {
    return text + "a level this processor does not run (it runs up to " + LevelName(Highest()) + ")";
  }
  text += "not a level; this build's levels are ";
  const std::vector<CpuLevel> levels = BuildLevels();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) text += i + 1 == levels.size() ? " and " : ", ";
    text += LevelName(levels[i]);
  }
  return text;
}

CpuLevel LevelOrExit(const char* requested) {
  if (const std::optional<LevelRefusal> refusal = RefusedLevel(requested)) {
    // The front ends check the variable themselves and word the refusal in
    // their own language; this is the last word of the tests and benchmarks.
#if defined(__GLIBC__)
    const char* program = program_invocation_short_name;
#else
    const char* program = "velmora";
#endif
    std::fprintf(stderr, "%s: %s\n", program, EnglishText(*refusal).c_str());
    std::exit(2);
  }
  if (requested == nullptr || *requested == '\0') return Highest();
  return *ChooseLevel(requested, Highest()).level;
}

const char* LevelName(CpuLevel level) { return kNames[static_cast<int>(level)]; }

LevelChoice ChooseLevel(std::string_view requested, CpuLevel highest) {
  for (int i = 0; i < kLevels; ++i) {
    if (requested != kNames[i]) continue;
    const auto level = static_cast<CpuLevel>(i);
    if (!Runs(level, highest)) return {std::nullopt, "a level this processor does not run"};
    return {level, {}};
  }
  return {std::nullopt, "not a level"};
}

std::vector<CpuLevel> AvailableLevels() {
  std::vector<CpuLevel> levels;
  for (const VectorPaths& t : kTables) {
    if (Runs(t.level, Highest())) levels.push_back(t.level);
  }
  return levels;
}

const VectorPaths& PathsFor(CpuLevel level) {
  for (const VectorPaths& t : kTables) {
    if (t.level == level && Runs(level, Highest())) return t;
  }
  std::fprintf(stderr, "no vector paths of level %s here\n", LevelName(level));
  std::abort();
}

const VectorPaths& Paths() {
  static const VectorPaths& paths = PathsFor(LevelOrExit(std::getenv("VELMORA_CPU")));
  return paths;
}

}  // namespace velmora
