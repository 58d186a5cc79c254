/*
 * Turns an animation option's text into a checked range, and a range into the settings of each
 * frame. Parsing checks the form, then the two ends, then the step, and throws at the first that
 * fails. Positions needs the non-zero step this leaves, since its loop would not end on 0; Frames
 * copies the starting settings once per position and changes one bar through At.
 */
#include "cli/animation_range.h"

#include <cstdlib>
#include <regex>
#include <utility>

namespace velmora {
namespace {

struct BarSpec {
  const char* name;
  ScrollRange range;
};
// Indexed by AnimationRange::Bar, so the order must stay that of the enum.
constexpr BarSpec kBars[] = {
    {"rotation", kRotationRange}, {"ratio", kRatioRange}, {"density", kDensityRange}};

}  // namespace

const char* AnimationRange::Name() const { return kBars[bar].name; }

std::vector<int> AnimationRange::Positions(bool bounce) const {
  std::vector<int> positions;
  for (int p = from; step > 0 ? p <= to : p >= to; p += step) positions.push_back(p);
  if (bounce) {
    // Skips both ends: 0, 2, 4 goes on with 2 alone. The signed cast makes a single position start
    // at -1, so nothing is added.
    for (int i = static_cast<int>(positions.size()) - 2; i > 0; --i) {
      positions.push_back(positions[i]);
    }
  }
  return positions;
}

ScrollPositions AnimationRange::At(ScrollPositions base, int position) const {
  switch (bar) {
    case Rotation: base.rotation = position; break;
    case Ratio: base.ratio = position; break;
    case Density: base.density = position; break;
  }
  return base;
}

std::vector<Settings> AnimationRange::Frames(const Settings& start, bool bounce) const {
  std::vector<Settings> frames;
  for (const int position : Positions(bounce)) {
    Settings frame = start;
    frame.positions = At(start.positions, position);
    frames.push_back(frame);
  }
  return frames;
}

AnimationRange ParseAnimationRange(std::string_view text, const std::string& echoed) {
  // Small integers only: anything longer is out of every bar's range anyway,
  // and would only have to be refused.
  static const std::regex form("^(rotation|ratio|density)=(-?[0-9]{1,6}):(-?[0-9]{1,6})(?::(-?[0-9]{1,6}))?$");
  const std::string value(text);
  std::smatch m;
  if (!std::regex_match(value, m, form)) throw AnimationRangeError(Say::kAnimateForm, {echoed});
  AnimationRange r;
  for (int b = 0; b < 3; ++b) {
    if (m[1].str() == kBars[b].name) r.bar = static_cast<AnimationRange::Bar>(b);
  }
  const ScrollRange range = kBars[r.bar].range;
  // Six digits at most, so stoi cannot overflow an int.
  r.from = std::stoi(m[2].str());
  r.to = std::stoi(m[3].str());
  if (r.from < range.Min || r.from > range.Max || r.to < range.Min || r.to > range.Max) {
    throw AnimationRangeError(Say::kAnimateFromTo,
                              {r.Name(), std::to_string(range.Min), std::to_string(range.Max), echoed});
  }
  // Equal ends get 1; a given step of either sign passes there too, and Positions yields one
  // frame.
  r.step = r.to >= r.from ? 1 : -1;
  if (m[4].matched) {
    const int step = std::stoi(m[4].str());
    // A step the wrong way would never reach TO; one of 0 never moves.
    if (step == 0 || (r.to > r.from && step < 0) || (r.to < r.from && step > 0) ||
        std::abs(step) > range.Max - range.Min) {
      throw AnimationRangeError(Say::kAnimateStep, {r.Name(), std::to_string(range.Max - range.Min), echoed});
    }
    r.step = step;
  }
  return r;
}

}  // namespace velmora
