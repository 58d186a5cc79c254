#include "numbers/render_info.h"

#include "raster/play.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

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

// The shortest decimal that reads back as the same double.
#ifdef __cpp_lib_to_chars
void AppendNumber(std::string& out, long double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value)).ptr;
  out.append(buf, end);
}
#else
// WebAssembly's C++ library writes no floating point with to_chars; its
// printf rounds exactly, so the fewest digits that read back, in the
// shorter of the fixed and the exponent form (fixed on a tie), are what
// to_chars writes on the desktop.
void AppendNumber(std::string& out, long double value) {
  const double x = static_cast<double>(value);
  char buf[40];
  int precision = 1;
  for (; precision < 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, x);
    if (std::strtod(buf, nullptr) == x) break;
  }
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, x);
  // buf is [-]d[.ddd]e(+|-)XX: its digits and its exponent.
  std::string text(buf), digits;
  const bool negative = text[0] == '-';
  const std::size_t e = text.find('e');
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  const int exponent = std::atoi(text.c_str() + e + 1);
  const int n = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= n - 1) {
    fixed = digits + std::string(static_cast<std::size_t>(exponent - (n - 1)), '0');
  } else if (exponent >= 0) {
    fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  const std::string scientific = text.substr(negative ? 1 : 0);
  if (negative) out += '-';
  out += fixed.size() <= scientific.size() ? fixed : scientific;
}
#endif

// Where both sheets let light through: the pixels that a hole of each sheet
// covers, over a disc about the centre that both sheets cover with holes
// whatever the turn: the fixed sheet's holes reach E from the centre along
// both axes, the moving sheet's red E, and a circle of radius red E lies
// inside both. The holes are the picture's own, so they are the method's,
// and each sheet's pixels are those the view paints for it; counted apart,
// as no view tells both holes from the sheet under every method
// (exclusive-or shows them in the sheet's colour).
long double LightThroughBoth(const Velmora& v, int W, int H) {
  const DrawingParameters& p = v.Parameters();
  const TMetafile& picture = *v.Mfile;
  // The fixed sheet's discs come first in the picture, half of all of them.
  std::vector<TRect> discs;
  for (const MetaRecord& r : picture.Records())
    if (r.kind == RecordKind::Ellipse) discs.push_back(r.rect);
  if (discs.size() < 2) return 0;
  long double minX = 1e30L, maxX = -1e30L, minY = 1e30L, maxY = -1e30L;
  for (std::size_t i = 0; i < discs.size() / 2; ++i) {
    const long double x = (discs[i].Left + discs[i].Right) / 2.0L, y = (discs[i].Top + discs[i].Bottom) / 2.0L;
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const long double half = p.Num / 2.0L;
  const long double reach = std::min({half - minX, maxX - half, half - minY, maxY - half});
  const long double radius = reach * static_cast<long double>(p.red);  // logical units
  if (radius <= 0) return 0;

  // Each sheet's discs merged into a bit of their own: the pixels of the
  // fixed sheet's holes get one, the moving sheet's the other, with the
  // clip and the coverage rule of the view.
  const TRect view = ViewSquare(W, H);
  const PictureMapping mapping = MapPicture(picture, view, W, H);
  if (mapping.empty) return 0;
  constexpr Pixel kFixedBit = 1, kMovingBit = 2;
  PlayState state = mapping.Start();
  DiscMaker makeDisc(mapping.mapping);
  std::vector<RasterShape> holes;
  for (const MetaRecord& r : picture.Records()) {
    if (!r.IsShape()) {
      ApplyRecord(r, state, mapping.mapping, mapping.bounds);
    } else if (r.kind == RecordKind::Ellipse) {
      RasterShape hole = ShapeOf(r, state, mapping.mapping, makeDisc);
      hole.op = pmMerge;
      hole.color = holes.size() < discs.size() / 2 ? kFixedBit : kMovingBit;
      holes.push_back(hole);
    }
  }
  TBitmap bits;
  bits.SetSize(W, H);
  for (int y = 0; y < H; ++y) std::fill_n(bits.ScanLine(y), W, Pixel{0});
  FillShapesReference(bits, holes.data(), holes.data() + holes.size(), 0, H);

  const long double scale = static_cast<long double>(view.Width()) / p.Num;  // pixels per unit
  const long double cx = view.Left + half * scale, cy = view.Top + half * scale, r = radius * scale;
  long inside = 0, both = 0;
  for (int y = 0; y < H; ++y) {
    const long double dy = y + 0.5L - cy;
    const auto in = [&](int x) {
      const long double dx = x + 0.5L - cx;
      return !(dx * dx + dy * dy >= r * r);
    };
    // Each rounded step grows with the distance from the centre, so a row's
    // pixels inside are one run about the pixel nearest the centre: its
    // ends are found by halving instead of asking every pixel, which long
    // doubles in software (WebAssembly) make slow.
    const long long nearest = std::clamp<long long>(std::llround(cx - 0.5L), 0, W - 1);
    int middle = -1;
    for (long long x = std::max(0LL, nearest - 1); x <= std::min<long long>(W - 1, nearest + 1); ++x) {
      if (in(static_cast<int>(x))) {
        middle = static_cast<int>(x);
        break;
      }
    }
    if (middle < 0) continue;
    int low = 0, high = middle;  // the first inside is in [low, high]
    while (low < high) {
      const int m = low + (high - low) / 2;
      if (in(m)) high = m; else low = m + 1;
    }
    const int first = low;
    low = middle, high = W - 1;  // the last inside is in [low, high]
    while (low < high) {
      const int m = high - (high - low) / 2;
      if (in(m)) low = m; else high = m - 1;
    }
    const Pixel* row = bits.ScanLine(y);
    inside += low - first + 1;
    both += std::count(row + first, row + low + 1, Pixel{kFixedBit | kMovingBit});
  }
  return inside > 0 ? static_cast<long double>(both) / inside : 0;
}

// The beats of `all` that do or do not fit the picture, as a JSON array.
void AppendBeatsJson(std::string& out, const std::vector<VisibleBeat>& all, bool longer) {
  out += "[";
  const char* separator = "";
  for (const VisibleBeat& b : all) {
    if (b.longerThanPicture != longer) continue;
    Append(out, "%s\n  {\"period\": ", separator);
    AppendNumber(out, b.period);
    out += ", \"periodPixels\": ";
    AppendNumber(out, b.periodPixels);
    out += ", \"direction\": ";
    AppendNumber(out, b.direction);
    Append(out, ", \"order\": %d, \"contrast\": ", b.order);
    AppendNumber(out, b.contrast);
    out += ", \"fringeMotion\": ";
    AppendNumber(out, b.magnification);
    out += ", \"periodInPitches\": ";
    AppendNumber(out, b.periodInPitches);
    out += ", \"toRows\": ";
    AppendNumber(out, b.toRows);
    out += "}";
    separator = ",";
  }
  out += "\n ]";
}

}  // namespace

RenderInfo DescribeRender(const Velmora& v, const Settings& settings, int W, int H) {
  const DrawingParameters& p = v.Parameters();
  RenderInfo info;
  info.theta = static_cast<long double>(p.theta);
  info.red = static_cast<long double>(p.red);
  info.dd = p.dd;
  info.rr = p.rr;
  info.rr2 = p.rr2;
  long ellipses = 0;
  for (const MetaRecord& r : v.Mfile->Records()) ellipses += r.kind == RecordKind::Ellipse;
  info.discs = ellipses / 2;
  info.width = W;
  info.height = H;
  info.pixelsPerUnit = ViewScale(W, H, p.Num);
  info.moire = Moire(settings.positions, p, info.pixelsPerUnit);
  info.openArea = SheetOpenAreas(p);
  info.beats = VisibleBeats(settings.positions, p, info.pixelsPerUnit);
  info.lightThroughBoth = LightThroughBoth(v, W, H);
  return info;
}

std::string InfoJson(const RenderInfo& info) {
  std::string out = "{\"theta\": ";
  AppendNumber(out, info.theta);
  out += ", \"red\": ";
  AppendNumber(out, info.red);
  Append(out, ", \"dd\": %d, \"rr\": %d, \"rr2\": %d, \"discs\": %ld,\n \"view\": {\"width\": %d, \"height\": %d, ",
         info.dd, info.rr, info.rr2, info.discs, info.width, info.height);
  out += "\"pixelsPerUnit\": ";
  AppendNumber(out, info.pixelsPerUnit);
  out += "},\n \"moire\": [";
  const char* separator = "";
  for (const MoireFringes& m : info.moire) {
    Append(out, "%s\n  {\"rows\": ", separator);
    AppendNumber(out, m.rows);
    out += ", ";
    if (m.coincide) {
      out += "\"coincide\": true, \"period\": null, \"periodPixels\": null, \"direction\": null}";
    } else {
      out += "\"coincide\": false, \"period\": ";
      AppendNumber(out, m.period);
      out += ", \"periodPixels\": ";
      AppendNumber(out, m.periodPixels);
      out += ", \"direction\": ";
      AppendNumber(out, m.direction);
      out += "}";
    }
    separator = ",";
  }
  out += "\n ],\n \"openArea\": {\"fixed\": ";
  AppendNumber(out, info.openArea.fixed);
  out += ", \"moving\": ";
  AppendNumber(out, info.openArea.moving);
  out += "},\n \"lightThroughBoth\": ";
  AppendNumber(out, info.lightThroughBoth);
  out += ", \"openAreaProduct\": ";
  AppendNumber(out, info.openArea.fixed * info.openArea.moving);
  out += ",\n \"beats\": ";
  AppendBeatsJson(out, info.beats, false);
  out += ",\n \"beatsLongerThanPicture\": ";
  AppendBeatsJson(out, info.beats, true);
  out += "}\n";
  return out;
}

}  // namespace velmora
