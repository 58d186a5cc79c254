// The scroll bar an animation moves, and the positions of its frames:
// --animate rotation=FROM:TO[:STEP] (or ratio=, density=).
#pragma once

#include "model/parameters.h"

#include <QString>

#include <vector>

namespace velmora {

struct AnimationRange {
  enum Bar { Rotation, Ratio, Density };
  Bar bar = Rotation;
  int from = 0;
  int to = 0;
  int step = 1;  // non-zero, pointing from `from` toward `to`

  const char* Name() const;  // "rotation", "ratio" or "density"
  // from, from + step, ... as far as `to` without passing it; with `bounce`
  // back again toward `from` without repeating either end, so that a looping
  // animation runs on without a seam.
  std::vector<int> Positions(bool bounce) const;
  // `base` with the animated bar at `position`.
  ScrollPositions At(ScrollPositions base, int position) const;
};

// Throws UsageError (render_options.h) naming the form and the bar's range.
AnimationRange ParseAnimationRange(const QString& text);

}  // namespace velmora
