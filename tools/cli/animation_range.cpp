#include "cli/animation_range.h"

#include "cli/render_options.h"
#include "files/arguments.h"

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
    throw UsageError(("--animate must be rotation=FROM:TO[:STEP], ratio=... or density=..., "
                      "got " + Echo(text)).toStdString());
  }
  AnimationRange r;
  for (int b = 0; b < 3; ++b) {
    if (m.captured(1) == kBars[b].name) r.bar = static_cast<AnimationRange::Bar>(b);
  }
  const ScrollRange range = kBars[r.bar].range;
  r.from = m.captured(2).toInt();
  r.to = m.captured(3).toInt();
  if (r.from < range.Min || r.from > range.Max || r.to < range.Min || r.to > range.Max) {
    throw UsageError(QStringLiteral("--animate %1: FROM and TO must be in %2..%3, got %4")
                         .arg(r.Name()).arg(range.Min).arg(range.Max).arg(Echo(text)).toStdString());
  }
  r.step = r.to >= r.from ? 1 : -1;
  if (!m.captured(4).isEmpty()) {
    const int step = m.captured(4).toInt();
    // A step the wrong way would never reach TO; one of 0 never moves.
    if (step == 0 || (r.to > r.from && step < 0) || (r.to < r.from && step > 0) ||
        std::abs(step) > range.Max - range.Min) {
      throw UsageError(
          QStringLiteral("--animate %1: STEP must be a non-zero integer of at most %2 that goes "
                         "from FROM toward TO, got %3")
              .arg(r.Name()).arg(range.Max - range.Min).arg(Echo(text)).toStdString());
    }
    r.step = step;
  }
  return r;
}

}  // namespace velmora
