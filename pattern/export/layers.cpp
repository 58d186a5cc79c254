#include "export/layers.h"

#include "base/drawing_method.h"
#include "base/error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

[[noreturn]] void Malformed(const std::string& why) {
  throw Error<std::invalid_argument>(ErrorKind::kPlainLayers,
                                     "the picture is not a twin-lattice drawing: " + why);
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
    throw Error<std::invalid_argument>(ErrorKind::kPlainLayers, "the picture's size " + std::to_string(picture.Width()) + " x " +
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
        if (mode != pmCopy || r.mode == pmCopy || !FindDrawingMethodByPenMode(r.mode)) {
          Malformed("a raster mode change other than one from copy to a drawing method's");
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

RoundShape DiscShape(const TRect& box) {
  RoundShape s;
  s.kind = RoundShape::Kind::Disc;
  s.box = box;
  return s;
}

// Empty discs fill nothing and are left out.
std::vector<RoundShape> Discs(const std::vector<TRect>& boxes) {
  std::vector<RoundShape> shapes;
  shapes.reserve(boxes.size());
  for (const TRect& b : boxes) {
    if (b.Width() > 0) shapes.push_back(DiscShape(b));
  }
  return shapes;
}

// The common part of two discs, if they share interior points: the arc of
// `a` that lies inside `b`, then the arc of `b` that lies inside `a`. A disc
// inside the other is its own common part.
void AddCommonPart(std::vector<RoundShape>& shapes, const TRect& a, const TRect& b) {
  // Doubled centres and diameters keep the tests exact.
  const std::int64_t dx2 = std::int64_t{b.Left} + b.Right - a.Left - a.Right;
  const std::int64_t dy2 = std::int64_t{b.Top} + b.Bottom - a.Top - a.Bottom;
  const std::int64_t da = a.Width();
  const std::int64_t db = b.Width();
  const std::int64_t dist2 = dx2 * dx2 + dy2 * dy2;
  if (da <= 0 || db <= 0 || dist2 >= (da + db) * (da + db)) return;
  if (dist2 <= (da - db) * (da - db)) {
    shapes.push_back(DiscShape(da <= db ? a : b));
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
  RoundShape s;
  s.kind = RoundShape::Kind::Lens;
  s.box = a;
  s.other = b;
  // The corner from which the arc of `a`, turning toward decreasing angle,
  // runs through the inside of `b`.
  s.from = {mx - half * uy, my + half * ux};
  s.to = {mx + half * uy, my - half * ux};
  // An arc spans more than half its circle when its centre lies beyond the
  // chord.
  s.large = along < 0;
  s.otherLarge = dist - along < 0;
  shapes.push_back(s);
}

// Where a fixed disc and a moving disc overlap, fixed disc by fixed disc.
std::vector<RoundShape> CommonParts(const std::vector<TRect>& fixed, std::vector<TRect> moving) {
  std::sort(moving.begin(), moving.end(), [](const TRect& a, const TRect& b) { return a.Left < b.Left; });
  std::int64_t widest = 0;
  for (const TRect& m : moving) widest = std::max<std::int64_t>(widest, m.Width());
  std::vector<RoundShape> shapes;
  for (const TRect& f : fixed) {
    // Only moving discs starting within `widest` before f can reach into it.
    auto m = std::lower_bound(moving.begin(), moving.end(), f.Left - widest,
                              [](const TRect& r, std::int64_t left) { return r.Left < left; });
    for (; m != moving.end() && m->Left < f.Right; ++m) AddCommonPart(shapes, f, *m);
  }
  return shapes;
}

}  // namespace

PlainPicture FlattenPicture(const TMetafile& picture) {
  const TwinLattice t = ReadTwinLattice(picture);
  // The moving holes are painted as their union, which is what the raster
  // operation leaves only where a hole drawn twice looks as drawn once:
  // merge does, exclusive-or does not, unless no two of them overlap.
  const bool idempotent = CombineColors(t.method, CombineColors(t.method, t.c3, t.c2), t.c2) ==
                          CombineColors(t.method, t.c3, t.c2);
  if (!idempotent && AnyOverlap(t.moving)) {
    Malformed("overlapping discs in the exclusive-or sheet, whose colours need the raster operation");
  }
  auto combine = [&](TColor below, TColor src) { return CombineColors(t.method, below, src); };
  // Where the method whitens double holes (merge), the redraw turns every
  // pixel of that colour white in the bitmap, while the recorded picture
  // keeps it; the same replacement is made here, with the picture's own
  // colours.
  const DrawingMethod& method = *FindDrawingMethodByPenMode(t.method);
  auto shown = [&](TColor c) {
    return method.whitensDoubleHoles && c == CombineColors(t.method, t.c1, t.c2) ? clWhite : c;
  };

  PlainPicture p;
  p.width = picture.Width();
  p.height = picture.Height();
  p.clip = t.clip;
  p.sheet = t.background;
  p.sheetColor = shown(t.c3);
  // The double holes are geometry rather than a clip of the moving holes to
  // the fixed ones: renderers smooth the edges of clips even where they keep
  // shapes crisp. And no layer needs the even-odd rule over crossing edges,
  // which renderers fill less exactly.
  p.layers.reserve(3);
  p.layers.push_back({shown(t.c1), Discs(t.fixed)});
  p.layers.push_back({shown(combine(t.c3, t.c2)), Discs(t.moving)});
  p.layers.push_back({shown(combine(t.c1, t.c2)), CommonParts(t.fixed, t.moving)});
  return p;
}

}  // namespace velmora
