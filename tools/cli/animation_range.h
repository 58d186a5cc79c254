// The scroll bar an animation moves, and the positions of its frames:
// --animate rotation=FROM:TO[:STEP] (or ratio=, density=). Free of Qt, so
// that the page's files read the same value by the same code.
#pragma once

#include "model/parameters.h"

#include "files/render_texts.h"

#include <stdexcept>
#include <string>
#include <string_view>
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
  // `start` at each of Positions(bounce) in turn: the animation's frames.
  std::vector<Settings> Frames(const Settings& start, bool bounce) const;
};

// A value refused: the line of the messages' table that says why, and its
// values, for the caller to say in its language.
class AnimationRangeError : public std::invalid_argument {
 public:
  AnimationRangeError(Say id, std::vector<std::string> values)
      : std::invalid_argument("--animate"), id(id), values(std::move(values)) {}
  Say id;
  std::vector<std::string> values;
};

// `echoed` is `text` as the caller quotes a value in its messages. Throws
// AnimationRangeError naming the form, or the bar's range or step.
AnimationRange ParseAnimationRange(std::string_view text, const std::string& echoed);

}  // namespace velmora
