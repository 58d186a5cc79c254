// Horizontal bands of a bitmap, which can be painted independently, in any
// order or on different threads: how many, and the counting sort that copies
// each item into every band it touches, keeping the order within a band.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// Bands of `bandHeight` rows (at least 1) over `height` rows, the last one
// possibly shorter.
inline int BandCountFor(int height, int bandHeight) {
  return height <= 0 ? 0 : (height + bandHeight - 1) / bandHeight;
}

// Copies every item of [first, last) into each band b0..b1 for which
// bandsOf(item, b0, b1) returns true, band after band into `banded`; band b
// holds banded[bandStart[b] .. bandStart[b + 1]). `fill` is scratch, kept by
// the caller between sorts with the other two.
template <class T, class BandsOf>
void SortIntoBands(const T* first, const T* last, int bandCount, BandsOf bandsOf,
                   std::vector<T>& banded, std::vector<std::uint32_t>& bandStart,
                   std::vector<std::uint32_t>& fill) {
  bandStart.assign(static_cast<std::size_t>(bandCount) + 1, 0);
  int b0 = 0, b1 = 0;
  for (const T* t = first; t != last; ++t) {
    if (!bandsOf(*t, b0, b1)) continue;
    for (int b = b0; b <= b1; ++b) ++bandStart[b + 1];
  }
  for (int b = 0; b < bandCount; ++b) bandStart[b + 1] += bandStart[b];
  banded.resize(bandStart[bandCount]);
  fill.assign(bandStart.begin(), bandStart.end() - 1);
  for (const T* t = first; t != last; ++t) {
    if (!bandsOf(*t, b0, b1)) continue;
    for (int b = b0; b <= b1; ++b) banded[fill[b]++] = *t;
  }
}

}  // namespace velmora
