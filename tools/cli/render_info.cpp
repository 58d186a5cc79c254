#include "cli/render_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace velmora {
namespace {

// printf onto the end of `out`.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

RenderInfo DescribeRender(const Velmora& v, const ScrollPositions& positions, int W, int H) {
  RenderInfo info;
  info.theta = static_cast<long double>(v.theta);
  info.red = static_cast<long double>(v.red);
  info.dd = v.dd;
  info.rr = v.rr;
  info.rr2 = v.rr2;
  long ellipses = 0;
  for (const MetaRecord& r : v.Mfile->Records()) ellipses += r.kind == RecordKind::Ellipse;
  info.discs = ellipses / 2;
  info.width = W;
  info.height = H;
  info.pixelsPerUnit = ViewScale(W, H, v.Num);
  info.moire = Moire(positions, v.mode, v.dd, static_cast<long double>(v.red), info.pixelsPerUnit);
  info.openArea = SheetOpenAreas(v.mode, v.dd, v.rr, v.rr2, static_cast<long double>(v.red));
  info.beats = VisibleBeats(positions, v.mode, v.dd, v.rr, v.rr2, static_cast<long double>(v.red),
                            info.pixelsPerUnit);
  return info;
}

std::string InfoText(const RenderInfo& info) {
  std::string out;
  Append(out, "theta: %.21Lg\nred: %.21Lg\ndd: %d\nrr: %d\nrr2: %d\ndiscs: %ld\n", info.theta,
         info.red, info.dd, info.rr, info.rr2, info.discs);
  Append(out, "view: %d x %d, %.6Lg pixels per unit\n", info.width, info.height,
         info.pixelsPerUnit);
  for (const MoireFringes& m : info.moire) {
    Append(out, "moire of rows at %d degrees: ", m.rows);
    if (m.coincide) {
      out += "none (the sheets coincide)\n";
    } else {
      Append(out, "period %.3Lf units, %.2Lf px, fringes at %.2Lf degrees\n", m.period,
             m.periodPixels, m.direction);
    }
  }
  Append(out, "open area: fixed %.2Lf %%, moving %.2Lf %%\n", 100 * info.openArea.fixed,
         100 * info.openArea.moving);
  if (info.beats.empty()) out += "visible beats: none\n";
  for (const VisibleBeat& b : info.beats) {
    Append(out, "visible beat: period %.3Lf units, %.2Lf px, fringes at %.2Lf degrees, order %d, visibility %.3Lf\n",
           b.period, b.periodPixels, b.direction, b.order, b.visibility);
  }
  return out;
}

std::string InfoJson(const RenderInfo& info) {
  std::string out = "{";
  Append(out, "\"theta\": %.21Lg, \"red\": %.21Lg, \"dd\": %d, \"rr\": %d, \"rr2\": %d, ",
         info.theta, info.red, info.dd, info.rr, info.rr2);
  Append(out, "\"discs\": %ld,\n \"view\": {\"width\": %d, \"height\": %d, ", info.discs,
         info.width, info.height);
  Append(out, "\"pixelsPerUnit\": %.21Lg},\n \"moire\": [", info.pixelsPerUnit);
  const char* separator = "";
  for (const MoireFringes& m : info.moire) {
    Append(out, "%s\n  {\"rows\": %d, ", separator, m.rows);
    if (m.coincide) {
      out += "\"coincide\": true, \"period\": null, \"periodPixels\": null, \"direction\": null}";
    } else {
      Append(out, "\"coincide\": false, \"period\": %.21Lg, \"periodPixels\": %.21Lg, ", m.period,
             m.periodPixels);
      Append(out, "\"direction\": %.21Lg}", m.direction);
    }
    separator = ",";
  }
  out += "\n ],\n";
  Append(out, " \"openArea\": {\"fixed\": %.21Lg, \"moving\": %.21Lg},\n \"beats\": [", info.openArea.fixed,
         info.openArea.moving);
  separator = "";
  for (const VisibleBeat& b : info.beats) {
    Append(out, "%s\n  {\"period\": %.21Lg, \"periodPixels\": %.21Lg, \"direction\": %.21Lg, ", separator, b.period,
           b.periodPixels, b.direction);
    Append(out, "\"order\": %d, \"visibility\": %.21Lg}", b.order, b.visibility);
    separator = ",";
  }
  out += "\n ]}\n";
  return out;
}

}  // namespace velmora
