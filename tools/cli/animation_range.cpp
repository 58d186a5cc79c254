#include "cli/animation_range.h"

#include "cli/render_options.h"
#include "files/arguments.h"
#include "files/render_messages.h"

#include <QRegularExpression>

#include <cstdlib>

namespace velmora {
namespace {

struct BarSpec {
  const char* name;
  ScrollRange range;
};
constexpr BarSpec kBars[] = {
    {"rotation", kRotationRange}, {"ratio", kRatioRange}, {"density", kDensityRange}};

}  // namespace

const char* AnimationRange::Name() const { return kBars[bar].name; }

std::vector<int> AnimationRange::Positions(bool bounce) const {
  std::vector<int> positions;
  for (int p = from; step > 0 ? p <= to : p >= to; p += step) positions.push_back(p);
  if (bounce) {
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

AnimationRange ParseAnimationRange(const QString& text) {
  // Small integers only: anything longer is out of every bar's range anyway,
  // and toInt would only have to refuse it.
  static const QRegularExpression form(
      "^(rotation|ratio|density)=(-?[0-9]{1,6}):(-?[0-9]{1,6})(?::(-?[0-9]{1,6}))?$");
  const auto m = form.match(text);
  if (!m.hasMatch()) {
    throw UsageError(Text(Say::kAnimateForm, {Echo(text)}));
  }
  AnimationRange r;
  for (int b = 0; b < 3; ++b) {
    if (m.captured(1) == kBars[b].name) r.bar = static_cast<AnimationRange::Bar>(b);
  }
  const ScrollRange range = kBars[r.bar].range;
  r.from = m.captured(2).toInt();
  r.to = m.captured(3).toInt();
  if (r.from < range.Min || r.from > range.Max || r.to < range.Min || r.to > range.Max) {
    throw UsageError(Text(Say::kAnimateFromTo,
                          {r.Name(), QString::number(range.Min), QString::number(range.Max), Echo(text)}));
  }
  r.step = r.to >= r.from ? 1 : -1;
  if (!m.captured(4).isEmpty()) {
    const int step = m.captured(4).toInt();
    // A step the wrong way would never reach TO; one of 0 never moves.
    if (step == 0 || (r.to > r.from && step < 0) || (r.to < r.from && step > 0) ||
        std::abs(step) > range.Max - range.Min) {
      throw UsageError(Text(Say::kAnimateStep, {r.Name(), QString::number(range.Max - range.Min), Echo(text)}));
    }
    r.step = step;
  }
  return r;
}

}  // namespace velmora
