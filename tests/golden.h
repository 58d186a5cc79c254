// The golden lattice table's pieces: the digest of a sheet's discs and the
// text of an extended real, shared by the program that writes the table
// (lattice_table.cpp) and the test that checks it (test_golden.cpp).
#pragma once

#include "arith/extended_parts.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velmora {

inline constexpr const char* kGoldenHeader =
    "# Golden lattice table, written on x86-64 by velmora-lattice-table from the x87 path.\n"
    "# Extended reals as sign, 64-bit significand in hex, binary exponent: value = sig * 2^exp.\n"
    "# theta ROTATION THETA COS SIN      (the cosine and sine the x87 instructions give)\n"
    "# red RATIO RED\n"
    "# setting ROTATION RATIO DENSITY MODE COLORTYPE dd rr rr2 FIXED MOVING\n"
    "#   FIXED and MOVING: disc count and FNV-1a digest of each disc's X, Y, radius in order\n";

// The discs of one sheet in drawing order, as a count and a 64-bit FNV-1a
// digest of each disc's centre and radius (32-bit little-endian integers).
class SheetDigest {
 public:
  void Add(std::int32_t X, std::int32_t Y, std::int32_t r) {
    for (std::int32_t v : {X, Y, r}) {
      const auto u = static_cast<std::uint32_t>(v);
      for (int shift = 0; shift < 32; shift += 8) {
        hash_ = (hash_ ^ ((u >> shift) & 0xffu)) * 0x100000001b3ull;
      }
    }
    ++count_;
  }
  std::string Text() const {
    char text[48];
    std::snprintf(text, sizeof text, "%d:%016" PRIx64, count_, hash_);
    return text;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
  int count_ = 0;
};

inline std::string PartsText(const ExtendedParts& p) {
  char text[48];
  std::snprintf(text, sizeof text, "%c%016" PRIx64 "p%d", p.negative ? '-' : '+', p.significand,
                p.significand == 0 ? 0 : p.exponent);
  return text;
}

// False when the text is not of that form.
inline bool ParseParts(const std::string& text, ExtendedParts& p) {
  char sign = 0;
  unsigned long long significand = 0;
  int exponent = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%c%16llxp%d%n", &sign, &significand, &exponent, &used) != 3 ||
      static_cast<std::size_t>(used) != text.size() || (sign != '+' && sign != '-')) {
    return false;
  }
  p = {sign == '-', significand, exponent};
  return true;
}

}  // namespace velmora
