#include "svg.h"

#include "error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

[[noreturn]] void Malformed(const std::string& why) {
  throw Error<std::invalid_argument>(ErrorKind::kSvg, "SVG: the picture is not a twin-lattice drawing: " + why);
}

// What the picture draws, read back from its records.
struct TwinLattice {
  TRect clip;
  TRect background;
  TColor c3 = 0;  // the sheet
  TColor c1 = 0;  // fixed-sheet discs, drawn in copy mode
  TColor c2 = 0;  // moving-sheet discs, combined by `method`
  TPenMode method = pmCopy;
  std::vector<TRect> fixed;  // boxes of the discs
  std::vector<TRect> moving;
};

TwinLattice ReadTwinLattice(const TMetafile& picture) {
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    throw Error<std::invalid_argument>(ErrorKind::kSvg, "SVG: the picture's size " + std::to_string(picture.Width()) + " x " +
                                std::to_string(picture.Height()) + " is empty");
  }
  TwinLattice t;
  bool haveClip = false;
  bool haveBackground = false;
  bool penClear = false;
  bool haveBrush = false;
  TBrush brush;
  TPenMode mode = pmCopy;  // a new device starts in copy mode

  auto checkFill = [&](const char* shape) {
    if (!penClear) Malformed(std::string(shape) + " with an outline");
    if (!haveBrush || brush.Style != bsSolid) Malformed(std::string(shape) + " without a solid brush");
  };

  for (const MetaRecord& r : picture.Records()) {
    switch (r.kind) {
      case RecordKind::ClipRect:
        if (haveClip) Malformed("more than one clip");
        if (haveBackground) Malformed("a clip after the first shape");
        t.clip = r.rect;
        haveClip = true;
        break;
      case RecordKind::SelectPen:
        penClear = r.penStyle == psClear;
        break;
      case RecordKind::SelectBrush:
        brush.Style = r.brushStyle;
        brush.Color = r.color;
        haveBrush = true;
        break;
      case RecordKind::SetRop2:
        if (r.mode == mode) break;
        if (mode != pmCopy || (r.mode != pmMerge && r.mode != pmXor)) {
          Malformed("a raster mode change other than one from copy to merge or exclusive-or");
        }
        if (t.fixed.empty()) Malformed("the raster mode changes before the fixed sheet is drawn");
        mode = r.mode;
        t.method = r.mode;
        break;
      case RecordKind::Rectangle:
        checkFill("a rectangle");
        if (!haveClip) Malformed("no clip before the background");
        if (haveBackground || mode != pmCopy) Malformed("a rectangle that is not the background");
        if (r.rect.Left > t.clip.Left || r.rect.Top > t.clip.Top || r.rect.Right < t.clip.Right ||
            r.rect.Bottom < t.clip.Bottom) {
          Malformed("a background that does not cover the clip");
        }
        t.background = r.rect;
        t.c3 = brush.Color;
        haveBackground = true;
        break;
      case RecordKind::Ellipse: {
        checkFill("a disc");
        if (!haveBackground) Malformed("a disc before the background");
        if (r.rect.Width() != r.rect.Height()) Malformed("an ellipse that is not a circle");
        const bool fixedSheet = mode == pmCopy;
        std::vector<TRect>& sheet = fixedSheet ? t.fixed : t.moving;
        TColor& color = fixedSheet ? t.c1 : t.c2;
        if (sheet.empty()) {
          color = brush.Color;
        } else if (brush.Color != color) {
          Malformed(std::string("discs of two colours in the ") + (fixedSheet ? "fixed" : "moving") + " sheet");
        }
        sheet.push_back(r.rect);
        break;
      }
    }
  }
  if (!haveBackground) Malformed("no background");
  if (t.fixed.empty()) Malformed("no fixed-sheet discs");
  if (t.method == pmCopy) Malformed("no change to merge or exclusive-or");
  if (t.moving.empty()) Malformed("no moving-sheet discs");
  return t;
}

// Whether two discs share interior points. Sorted by left edge, a disc can
// only meet the discs after it that start before it ends.
bool AnyOverlap(std::vector<TRect> discs) {
  std::sort(discs.begin(), discs.end(), [](const TRect& a, const TRect& b) { return a.Left < b.Left; });
  for (std::size_t i = 0; i < discs.size(); ++i) {
    const TRect& a = discs[i];
    for (std::size_t j = i + 1; j < discs.size() && discs[j].Left < a.Right; ++j) {
      const TRect& b = discs[j];
      // Doubled centres and diameters keep everything integral.
      const std::int64_t dx = std::int64_t{a.Left} + a.Right - b.Left - b.Right;
      const std::int64_t dy = std::int64_t{a.Top} + a.Bottom - b.Top - b.Bottom;
      const std::int64_t reach = std::int64_t{a.Width()} + b.Width();
      if (a.Width() > 0 && b.Width() > 0 && dx * dx + dy * dy < reach * reach) return true;
    }
  }
  return false;
}

void AppendInt(std::string& out, std::int64_t v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

// twice / 2, exactly: a box's centre and radius are whole or half units.
void AppendHalf(std::string& out, std::int64_t twice) {
  if (twice < 0) {
    out += '-';
    twice = -twice;
  }
  AppendInt(out, twice / 2);
  if (twice % 2 != 0) out += ".5";
}

// #rrggbb of a 0x00BBGGRR colour.
std::string Hex(TColor c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xffu, (c >> 8) & 0xffu, (c >> 16) & 0xffu);
  return buf;
}

// Every disc as one closed subpath of two half-circle arcs from its leftmost
// point, so a whole sheet is one path. Empty discs fill nothing.
std::string DiscPath(const std::vector<TRect>& discs) {
  std::string d;
  d.reserve(discs.size() * 44);
  for (const TRect& b : discs) {
    const std::int64_t size = b.Width();
    if (size <= 0) continue;
    d += 'M';
    AppendInt(d, b.Left);
    d += ' ';
    AppendHalf(d, std::int64_t{b.Top} + b.Bottom);
    for (const std::int64_t step : {size, -size}) {
      d += 'a';
      AppendHalf(d, size);
      d += ' ';
      AppendHalf(d, size);
      d += " 0 1 0 ";
      AppendInt(d, step);
      d += " 0";
    }
    d += 'z';
  }
  return d;
}

// A real coordinate to a hundredth of a unit, far below a pixel at any
// sensible scale, without trailing zeros. A copy writes thousands of these,
// so they are counted in whole hundredths rather than printed as reals.
void AppendReal(std::string& out, long double v) {
  const long double hundredths = std::nearbyint(v * 100);  // ties to even
  if (!(std::fabs(hundredths) < 1e15L)) {
    // Not a coordinate of any picture we draw; printed all the same.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.2Lf", v);
    out.append(buf, static_cast<std::size_t>(std::max(n, 0)));
    return;
  }
  auto q = static_cast<std::int64_t>(hundredths);
  if (q < 0) {
    out += '-';
    q = -q;
  }
  AppendInt(out, q / 100);
  const auto part = static_cast<int>(q % 100);
  if (part == 0) return;
  out += '.';
  out += static_cast<char>('0' + part / 10);
  if (part % 10 != 0) out += static_cast<char>('0' + part % 10);
}

void AppendPoint(std::string& out, long double x, long double y) {
  AppendReal(out, x);
  out += ' ';
  AppendReal(out, y);
}

// A circular arc of diameter `diameter` to (x, y), turning as DiscPath does.
void AppendArc(std::string& d, std::int64_t diameter, bool large, long double x, long double y) {
  d += 'A';
  AppendHalf(d, diameter);
  d += ' ';
  AppendHalf(d, diameter);
  d += large ? " 0 1 0 " : " 0 0 0 ";
  AppendPoint(d, x, y);
}

// The common part of two discs as one closed subpath: the arc of `a` that
// lies inside `b`, then the arc of `b` that lies inside `a`, both turning the
// same way as the discs of DiscPath so that overlapping pieces add up. A disc
// inside the other is its own common part.
void AppendLens(std::string& d, const TRect& a, const TRect& b) {
  // Doubled centres and diameters keep the tests exact.
  const std::int64_t dx2 = std::int64_t{b.Left} + b.Right - a.Left - a.Right;
  const std::int64_t dy2 = std::int64_t{b.Top} + b.Bottom - a.Top - a.Bottom;
  const std::int64_t da = a.Width();
  const std::int64_t db = b.Width();
  const std::int64_t dist2 = dx2 * dx2 + dy2 * dy2;
  if (da <= 0 || db <= 0 || dist2 >= (da + db) * (da + db)) return;
  if (dist2 <= (da - db) * (da - db)) {
    d += DiscPath({da <= db ? a : b});
    return;
  }
  const long double ra = da / 2.0L;
  const long double rb = db / 2.0L;
  const long double dist = std::sqrt(static_cast<long double>(dist2)) / 2;
  const long double ux = dx2 / 2.0L / dist;
  const long double uy = dy2 / 2.0L / dist;
  // Distance from a's centre to the chord through both crossings, along the
  // line of centres, and half the chord.
  const long double along = (dist * dist + ra * ra - rb * rb) / (2 * dist);
  const long double half = std::sqrt(std::max(ra * ra - along * along, 0.0L));
  const long double mx = (a.Left + a.Right) / 2.0L + along * ux;
  const long double my = (a.Top + a.Bottom) / 2.0L + along * uy;
  const long double x1 = mx - half * uy, y1 = my + half * ux;
  const long double x2 = mx + half * uy, y2 = my - half * ux;
  // An arc spans more than half its circle when its centre lies beyond the
  // chord.
  const bool largeA = along < 0;
  const bool largeB = dist - along < 0;
  d += 'M';
  AppendPoint(d, x1, y1);
  AppendArc(d, da, largeA, x2, y2);
  AppendArc(d, db, largeB, x1, y1);
  d += 'z';
}

// Where a fixed disc and a moving disc overlap, as one path.
std::string CommonPath(const std::vector<TRect>& fixed, std::vector<TRect> moving) {
  std::sort(moving.begin(), moving.end(), [](const TRect& a, const TRect& b) { return a.Left < b.Left; });
  std::int64_t widest = 0;
  for (const TRect& m : moving) widest = std::max<std::int64_t>(widest, m.Width());
  std::string d;
  for (const TRect& f : fixed) {
    // Only moving discs starting within `widest` before f can reach into it.
    auto m = std::lower_bound(moving.begin(), moving.end(), f.Left - widest,
                              [](const TRect& r, std::int64_t left) { return r.Left < left; });
    for (; m != moving.end() && m->Left < f.Right; ++m) AppendLens(d, f, *m);
  }
  return d;
}

std::string RectAttributes(const TRect& r) {
  std::string a = "x=\"";
  AppendInt(a, r.Left);
  a += "\" y=\"";
  AppendInt(a, r.Top);
  a += "\" width=\"";
  AppendInt(a, r.Width());
  a += "\" height=\"";
  AppendInt(a, r.Height());
  a += '"';
  return a;
}

}  // namespace

std::string WriteSvg(const TMetafile& picture) {
  const TwinLattice t = ReadTwinLattice(picture);
  const bool isXor = t.method == pmXor;
  // The moving holes are painted as their union, which is what exclusive-or
  // leaves only when no two of them overlap.
  if (isXor && AnyOverlap(t.moving)) {
    Malformed("overlapping discs in the exclusive-or sheet, whose colours need the raster operation");
  }
  auto combine = [&](TColor below, TColor src) { return isXor ? below ^ src : below | src; };
  // In the merge method the redraw turns every pixel of c1 | c2, where a
  // moving hole lies on a fixed hole, white in the bitmap, while the recorded
  // picture keeps that colour; the same replacement is made here.
  auto shown = [&](TColor c) { return !isXor && c == (t.c1 | t.c2) ? clWhite : c; };

  const std::string w = std::to_string(picture.Width());
  const std::string h = std::to_string(picture.Height());
  const std::string fixed = DiscPath(t.fixed);
  const std::string moving = DiscPath(t.moving);
  const std::string common = CommonPath(t.fixed, t.moving);
  std::string svg;
  svg.reserve(fixed.size() + moving.size() + common.size() + 1024);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // crispEdges: renderers that honour it sample pixel centres without
  // anti-aliasing, as the bitmap is filled.
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
         " " + h + "\" shape-rendering=\"crispEdges\">\n";
  svg += "<defs><clipPath id=\"square\"><rect " + RectAttributes(t.clip) + "/></clipPath></defs>\n";
  svg += "<g clip-path=\"url(#square)\">\n";
  // Layers in drawing order, each painting over the last: the sheet, the
  // fixed holes, the moving holes as they show over the sheet, and the double
  // holes. No layer has edges that cross one another: renderers rasterise
  // such paths less exactly (one even-odd path of both sheets misses about
  // three times as many edge pixels in librsvg), and the double holes are
  // geometry rather than a clip, whose edges renderers smooth even where
  // they keep shapes crisp.
  svg += "<rect " + RectAttributes(t.background) + " fill=\"" + Hex(shown(t.c3)) + "\"/>\n";
  svg += "<path fill=\"" + Hex(shown(t.c1)) + "\" d=\"" + fixed + "\"/>\n";
  svg += "<path fill=\"" + Hex(shown(combine(t.c3, t.c2))) + "\" d=\"" + moving + "\"/>\n";
  svg += "<path fill=\"" + Hex(shown(combine(t.c1, t.c2))) + "\" d=\"" + common + "\"/>\n";
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace velmora
