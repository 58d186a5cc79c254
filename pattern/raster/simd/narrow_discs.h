// Which discs the band painter paints through column masks: the bounds its
// kernels are written for, and which the sheet painter (render/) reads to
// decide which discs go through them, without the kernels themselves
// (disc_masks.h, band_level.inc).
#pragma once

#include <cstdint>

namespace velmora::fill {

// Pixels a block of masks: eight columns, one 32-bit lane each.
inline constexpr int kBlock = 8;

// Discs of a radius below this many fine units are narrow: every squared
// distance below the radius, 46340^2 < 2^31 at most, fits a signed 32-bit
// lane, so eight columns are compared in one vector. It holds wherever a
// disc is painted through 32-bit masks: in the fill of one shape
// (FillDiscMasked) and in the band painter (band_painter.cpp), whose pixels
// squared from the centre are made from the phase tables, also in 32 bits.
inline constexpr std::int64_t kNarrowRadiusLimit = 46341;

// The most blocks a narrow disc of the band painter spans: it has a kernel
// for every count from 1 to this one.
inline constexpr int kNarrowBlocks = 8;

// The largest pixel, 2P fine units, that the band painter's phase tables
// are made for: a table of a modest size, and column distances in 32 bits.
inline constexpr std::int64_t kMaxNarrowPhases = std::int64_t{1} << 14;

// A row of a narrow disc's bits is one 64-bit word.
static_assert(kNarrowBlocks * kBlock <= 64);
// Its columns lie within twice its blocks of the centre's pixel, the blocks
// being shifted left at the right edge of the bitmap: their distances in
// fine units fit a signed 32-bit lane.
static_assert((2 * kNarrowBlocks * kBlock + 1) * kMaxNarrowPhases < std::int64_t{1} << 31);

}  // namespace velmora::fill
