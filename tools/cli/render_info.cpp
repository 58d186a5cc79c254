/*
 * Turns a RenderInfo into the text that --info prints, working out no number beyond turning
 * fractions into percentages. The lines build up in one string: parameters and view first, then
 * the fringes of each row family, the light that passes, and last the beats, those that fit the
 * picture before those that don't.
 */
#include "cli/render_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace velmora {
namespace {

// printf onto the end of `out`.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  // A piece longer than 255 characters is cut: vsnprintf returns the length it wanted, so the
  // append is held to what buf contains. A negative result adds nothing.
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// The numbers of one beat, after `prefix`, one line.
void AppendBeat(std::string& out, const char* prefix, const VisibleBeat& b) {
  Append(out,
         "%speriod %.3Lf units, %.2Lf px, fringes at %.2Lf degrees, order %d, contrast %.4Lf, "
         "magnification %.2Lf, %.2Lf pitches, %.2Lf degrees to the rows\n",
         prefix, b.period, b.periodPixels, b.direction, b.order, b.contrast, b.magnification, b.periodInPitches,
         b.toRows);
}

}  // namespace

std::string InfoText(const RenderInfo& info) {
  std::string out;
  Append(out, "theta: %.21Lg\nred: %.21Lg\ndd: %d\nrr: %d\nrr2: %d\ndiscs: %ld\n", info.theta,
         info.red, info.dd, info.rr, info.rr2, info.discs);
  Append(out, "view: %d x %d, %.6Lg pixels per unit\n", info.width, info.height,
         info.pixelsPerUnit);
  for (const MoireFringes& m : info.moire) {
    Append(out, "moire of rows at %.6Lg degrees: ", m.rows);
    if (m.coincide) {
      out += "none (the sheets coincide)\n";
    } else {
      Append(out, "period %.3Lf units, %.2Lf px, fringes at %.2Lf degrees\n", m.period,
             m.periodPixels, m.direction);
    }
  }
  Append(out, "open area: fixed %.2Lf %%, moving %.2Lf %%\n", 100 * info.openArea.fixed,
         100 * info.openArea.moving);
  Append(out, "light through both: %.2Lf %% (the open areas' product %.2Lf %%)\n", 100 * info.lightThroughBoth,
         100 * info.openArea.fixed * info.openArea.moving);
  // Stays false when info.beats is empty or holds only beats longer than the picture; both cases
  // print "none" before the second pass lists the long ones.
  bool visible = false;
  for (const VisibleBeat& b : info.beats) {
    if (b.longerThanPicture) continue;
    AppendBeat(out, "visible beat: ", b);
    visible = true;
  }
  if (!visible) out += "visible beats: none\n";
  for (const VisibleBeat& b : info.beats) {
    if (b.longerThanPicture) AppendBeat(out, "beat longer than the picture: ", b);
  }
  return out;
}

}  // namespace velmora
