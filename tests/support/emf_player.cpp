/*
 * Walks an EMF byte stream record by record, keeps the little drawing state its records set, and
 * paints shapes straight into a bitmap. Play checks each record's size and hands it to Record,
 * which either changes the state (mapping, clip, brush, objects, open path) or calls Fill with a
 * test for the shape. Fill turns pixel centres into logical units and asks that test, so shapes
 * are judged in the units the records use. Paths need an order: begin, move, arcs, end, fill.
 * CompareOnEdges is separate and sorts the differing pixels of two bitmaps by whether the
 * reference has an edge there.
 */
#include "emf_player.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::test {
namespace {

// The numbers must match the EMF format, since Record switches on the raw value read from the
// stream.
constexpr std::uint32_t kHeader = 1, kSetWindowExt = 9, kSetWindowOrg = 10, kSetViewportExt = 11,
                        kSetViewportOrg = 12, kEof = 14, kSetMapMode = 17, kSetPolyFillMode = 19,
                        kSetRop2 = 20, kMoveTo = 27, kIntersectClipRect = 30, kSelectObject = 37,
                        kCreatePen = 38, kCreateBrush = 39, kDeleteObject = 40, kEllipse = 42,
                        kRectangle = 43, kArcTo = 55, kSetArcDirection = 57, kBeginPath = 59,
                        kEndPath = 60, kCloseFigure = 61, kFillPath = 62;
// Stock objects have the high bit set, which keeps them apart from the handles of created objects;
// they are selected without a create record.
constexpr std::uint32_t kNullBrush = 0x80000005, kNullPen = 0x80000008;
constexpr std::uint32_t kAnisotropic = 8, kWinding = 2, kCounterClockwise = 1;
constexpr double kPi = 3.14159265358979323846;

// Holds logical or device coordinates, depending on which of ToLogical and ToDevice made it.
struct Point {
  double x, y;
};
using Figure = std::vector<Point>;

// Keeps a reference, so the byte vector must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}
  // Puts the value together from single bytes, lowest first, so neither the host's byte order nor
  // alignment matters. Four bytes must remain at the offset, or it throws.
  std::uint32_t U32(std::size_t at) const {
    if (at + 4 > b_.size()) throw std::runtime_error("EMF: read past the end at byte " + std::to_string(at));
    return std::uint32_t{b_[at]} | std::uint32_t{b_[at + 1]} << 8 | std::uint32_t{b_[at + 2]} << 16 |
           std::uint32_t{b_[at + 3]} << 24;
  }
  // Coordinates are signed: the bytes FF FF FF FF give -1.
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

 private:
  const std::vector<std::uint8_t>& b_;
};

struct Rect {
  double left, top, right, bottom;
};

// Winding number of the figures (each closed) around p.
int Winding(const std::vector<Figure>& figures, Point p) {
  // Counts the edges that cross the height of p with p on one given side: one direction adds 1,
  // the other takes 1 away. Zero means outside.
  int w = 0;
  for (const Figure& f : figures) {
    for (std::size_t i = 0; i < f.size(); ++i) {
      const Point a = f[i], b = f[(i + 1) % f.size()];
      // Each edge takes in its upper end and not its lower one, so a corner shared by two edges is
      // not counted twice. Horizontal and zero-length edges meet neither branch.
      if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++w;
      } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        --w;
      }
    }
  }
  return w;
}

class Player {
 public:
  explicit Player(const std::vector<std::uint8_t>& emf) : emf_(emf), r_(emf) {}

  // Good for one call per Player, because the finished page is moved out. An empty stream skips
  // the loop and ends in the missing end-of-file error.
  TBitmap Play() {
    std::size_t at = 0;
    bool ended = false;
    while (at < emf_.size() && !ended) {
      const std::uint32_t type = r_.U32(at), size = r_.U32(at + 4);
      // A size under 8 could not hold the type and size fields, and a size of 0 would keep the
      // loop at the same byte forever.
      if (size < 8 || size % 4 != 0 || at + size > emf_.size()) {
        throw std::runtime_error("EMF: record at byte " + std::to_string(at) + " has size " + std::to_string(size));
      }
      if (at == 0 && type != kHeader) throw std::runtime_error("EMF: no header first");
      ended = Record(type, at);
      at += size;
    }
    if (!ended) throw std::runtime_error("EMF: no end-of-file record");
    return std::move(page_);
  }

 private:
  // Exact inverse of ToDevice. With a window extent of 400 on a viewport extent of 40 and origins
  // at 0, the first pixel's centre 0.5 becomes 0.5 * 400 / 40 = 5 logical units.
  Point ToLogical(double dx, double dy) const {
    return {worgX_ + (dx - vorgX_) * wextX_ / vextX_, worgY_ + (dy - vorgY_) * wextY_ / vextY_};
  }
  Point ToDevice(double lx, double ly) const {
    return {vorgX_ + (lx - worgX_) * vextX_ / wextX_, vorgY_ + (ly - worgY_) * vextY_ / wextY_};
  }
  Rect RectAt(std::size_t at) const {
    return {double(r_.I32(at)), double(r_.I32(at + 4)), double(r_.I32(at + 8)), double(r_.I32(at + 12))};
  }

  // Paints the pixels whose centres `inside` takes, within the clip, in the
  // brush's colour; `box` bounds the shape in logical units.
  template <class Inside>
  void Fill(const Rect& box, Inside inside) {
    // No brush is set at the start or after the null brush is selected; shapes then leave the page
    // as it is.
    if (!brush_) return;
    // A mapping may flip an axis, so the smaller and larger of the two mapped corners are sorted
    // out below.
    const Point a = ToDevice(box.left, box.top), b = ToDevice(box.right, box.bottom);
    // One spare pixel on each side absorbs rounding, and the page limits keep ScanLine in range.
    // Device edges 2.3 and 5.6 give x0 = 1 and x1 = 7, so columns 1 to 6 are tested; `inside`
    // makes the real decision.
    const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x))) - 1);
    const int x1 = std::min(page_.Width(), int(std::ceil(std::max(a.x, b.x))) + 1);
    const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y))) - 1);
    const int y1 = std::min(page_.Height(), int(std::ceil(std::max(a.y, b.y))) + 1);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Point p = ToLogical(x + 0.5, y + 0.5);
        // The clip is in logical units and half-open, like the rectangles: a centre on its right
        // or bottom edge is out.
        if (clip_ && !(p.x >= clip_->left && p.x < clip_->right && p.y >= clip_->top && p.y < clip_->bottom)) continue;
        if (inside(p)) page_.ScanLine(y)[x] = ToPixel(*brush_);
      }
    }
  }

  // From `start` to `end` along the ellipse of `box`, the way the arc
  // direction says, as points after the start.
  void AppendArc(Figure& f, const Rect& box, Point start, Point end) const {
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
    // In the counter-clockwise case, a start at angle 0 and an end at pi/2 give a sweep of -pi/2,
    // which the loop below lifts to 3*pi/2. Equal angles give a full turn, not an empty arc.
    const double a0 = std::atan2(start.y - cy, start.x - cx), a1 = std::atan2(end.y - cy, end.x - cx);
    // Counter-clockwise as seen on the page, with y downward, is toward
    // smaller angles.
    double sweep = counterClockwise_ ? a0 - a1 : a1 - a0;
    while (sweep <= 0) sweep += 2 * kPi;
    // A chord over this angle strays 0.01 from a circle of the larger radius. For radius 100 the
    // step is about 0.0283, so a full turn takes 223 chords. The floor of 0.01 keeps the argument
    // of acos from falling below 0.
    const double step = 2 * std::acos(1 - 0.01 / std::max({rx, ry, 0.01}));
    const int n = std::max(2, int(std::ceil(sweep / step)));
    const double dir = counterClockwise_ ? -1 : 1;
    for (int i = 0; i <= n; ++i) {
      const double a = a0 + dir * sweep * i / n;
      f.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
  }

  // True at the end of the stream.
  bool Record(std::uint32_t type, std::size_t at) {
    // The fields follow the 8 bytes of type and size.
    const std::size_t f = at + 8;
    switch (type) {
      case kHeader: {
        const Rect bounds = RectAt(f);
        if (bounds.left != 0 || bounds.top != 0) throw std::runtime_error("EMF: bounds not at the origin");
        // The bounds include their last pixel, so a right edge of 39 makes a page 40 wide.
        page_.SetSize(int(bounds.right) + 1, int(bounds.bottom) + 1);
        return false;
      }
      case kEof:
        if (inPath_) throw std::runtime_error("EMF: a path left open");
        return true;
      case kSetMapMode:
        anisotropic_ = r_.U32(f) == kAnisotropic;
        return false;
      case kSetWindowExt:
        wextX_ = r_.I32(f), wextY_ = r_.I32(f + 4);
        return false;
      case kSetWindowOrg:
        worgX_ = r_.I32(f), worgY_ = r_.I32(f + 4);
        return false;
      case kSetViewportExt:
        vextX_ = r_.I32(f), vextY_ = r_.I32(f + 4);
        return false;
      case kSetViewportOrg:
        vorgX_ = r_.I32(f), vorgY_ = r_.I32(f + 4);
        return false;
      case kSetPolyFillMode:
        // Path filling tests for a nonzero winding number, so another fill rule would be played
        // wrongly.
        if (r_.U32(f) != kWinding) throw std::runtime_error("EMF: only the winding rule is played");
        return false;
      case kSetArcDirection:
        counterClockwise_ = r_.U32(f) == kCounterClockwise;
        return false;
      case kSetRop2:
        throw std::runtime_error("EMF: a raster operation, which plain layers never have");
      case kIntersectClipRect: {
        const Rect c = RectAt(f);
        // Clips only narrow: no record played here widens them again. Disjoint ones, such as 0 to
        // 10 and then 20 to 30, leave left 20 and right 10, which no pixel passes.
        clip_ = clip_ ? Rect{std::max(clip_->left, c.left), std::max(clip_->top, c.top),
                             std::min(clip_->right, c.right), std::min(clip_->bottom, c.bottom)}
                      : c;
        return false;
      }
      case kCreateBrush: {
        if (r_.U32(f + 4) != 0) throw std::runtime_error("EMF: only solid brushes are played");
        const std::uint32_t c = r_.U32(f + 8);  // red, green, blue, reserved bytes
        // Red is the lowest byte, so bytes 10 20 30 00 read as 0x302010; the mask drops the
        // reserved byte.
        objects_[r_.U32(f)] = TColor(c & 0xffffffu);
        return false;
      }
      case kCreatePen:
        // An entry without a colour marks a pen, so that selecting its handle is known to be
        // valid.
        objects_[r_.U32(f)] = std::nullopt;  // pens are never drawn here
        return false;
      case kSelectObject: {
        const std::uint32_t h = r_.U32(f);
        if (h == kNullBrush) {
          brush_.reset();
        } else if (h == kNullPen) {
        } else if (auto o = objects_.find(h); o != objects_.end()) {
          // Selecting a pen must leave the current brush alone.
          if (o->second) brush_ = o->second;
        } else {
          throw std::runtime_error("EMF: object " + std::to_string(h) + " selected before it was made");
        }
        return false;
      }
      case kDeleteObject:
        // The selected brush is held as a copy of its colour, so deleting its object does not
        // change later fills.
        objects_.erase(r_.U32(f));
        return false;
      case kRectangle: {
        const Rect b = RectAt(f);
        Fill(b, [&](Point p) { return p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom; });
        return false;
      }
      case kEllipse: {
        const Rect b = RectAt(f);
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const double rx = (b.right - b.left) / 2, ry = (b.bottom - b.top) / 2;
        // A box of no width or height divides by zero here; the infinite or NaN result fails the
        // comparison, so nothing is painted.
        Fill(b, [&](Point p) {
          const double u = (p.x - cx) / rx, v = (p.y - cy) / ry;
          return u * u + v * v < 1;
        });
        return false;
      }
      case kBeginPath:
        inPath_ = true;
        figures_.clear();
        return false;
      case kMoveTo:
        if (!inPath_) throw std::runtime_error("EMF: a move outside a path");
        // Each move opens a new figure that already holds one point, so the fill below meets no
        // empty figure.
        figures_.emplace_back();
        figures_.back().push_back({double(r_.I32(f)), double(r_.I32(f + 4))});
        return false;
      case kArcTo: {
        if (!inPath_ || figures_.empty()) throw std::runtime_error("EMF: an arc outside a figure");
        const Rect b = RectAt(f);
        const double cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        const double rx = (b.right - b.left) / 2, ry = (b.bottom - b.top) / 2;
        // The arc starts and ends where the rays through the two points
        // leave the ellipse; a line leads to its start.
        const auto onEllipse = [&](double px, double py) {
          const double a = std::atan2(py - cy, px - cx);
          return Point{cx + rx * std::cos(a), cy + ry * std::sin(a)};
        };
        // After the 16 bytes of the box come the start point and then the end point.
        const Point s = onEllipse(r_.I32(f + 16), r_.I32(f + 20)), e = onEllipse(r_.I32(f + 24), r_.I32(f + 28));
        figures_.back().push_back(s);
        AppendArc(figures_.back(), b, s, e);
        return false;
      }
      case kCloseFigure:
        return false;  // every figure is filled closed
      case kEndPath:
        inPath_ = false;
        return false;
      case kFillPath: {
        if (inPath_) throw std::runtime_error("EMF: a path filled before it ended");
        // Each figure filled on its own bounds, as one path holds many
        // small lenses far apart. Their outlines all turn one way, so the
        // union of the figures is what the winding rule fills.
        for (const Figure& fig : figures_) {
          // Starts inside out, so that the first point sets all four sides.
          Rect b{1e300, 1e300, -1e300, -1e300};
          for (const Point& p : fig)
            b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
          // Winding takes a list of figures; building it once here avoids a copy for every pixel.
          const std::vector<Figure> one{fig};
          Fill(b, [&](Point p) { return Winding(one, p) != 0; });
        }
        // The path is used up, so a second fill without a new path paints nothing.
        figures_.clear();
        return false;
      }
      default:
        throw std::runtime_error("EMF: record type " + std::to_string(type) + " is not played here");
    }
  }

  const std::vector<std::uint8_t>& emf_;
  Reader r_;
  TBitmap page_;
  bool anisotropic_ = false;
  // Extents of 1 and origins of 0 make logical and device units the same until records change
  // them.
  double wextX_ = 1, wextY_ = 1, worgX_ = 0, worgY_ = 0;
  double vextX_ = 1, vextY_ = 1, vorgX_ = 0, vorgY_ = 0;
  std::optional<Rect> clip_;
  std::optional<TColor> brush_;
  std::map<std::uint32_t, std::optional<TColor>> objects_;
  bool counterClockwise_ = true;
  bool inPath_ = false;
  std::vector<Figure> figures_;
};

}  // namespace

TBitmap PlayLayersEmf(const std::vector<std::uint8_t>& emf) { return Player(emf).Play(); }

EdgeDifferences CompareOnEdges(const TBitmap& reference, const TBitmap& played) {
  if (reference.Width() != played.Width() || reference.Height() != played.Height()) {
    throw std::runtime_error("compared bitmaps differ in size");
  }
  // A differing pixel counts as on an edge only if the reference varies among its direct
  // neighbours and shows the played colour within two pixels. A boundary shifted by one pixel
  // passes both tests; a stray dot in a flat area fails the first.
  EdgeDifferences d;
  const int w = reference.Width(), h = reference.Height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const TColor p = played.ColorAt(x, y);
      if (p == reference.ColorAt(x, y)) continue;
      bool uniform = true, near = false;
      // Neighbours beyond the page are left out, so a corner pixel is judged on 4 inner and 9
      // outer pixels.
      for (int yy = std::max(y - 2, 0); yy <= std::min(y + 2, h - 1); ++yy) {
        for (int xx = std::max(x - 2, 0); xx <= std::min(x + 2, w - 1); ++xx) {
          const bool inner = std::abs(xx - x) <= 1 && std::abs(yy - y) <= 1;
          if (inner) uniform = uniform && reference.ColorAt(xx, yy) == reference.ColorAt(x, y);
          near = near || reference.ColorAt(xx, yy) == p;
        }
      }
      if (!uniform && near) {
        ++d.onEdges;
      } else if (d.elsewhere++ == 0) {
        // Rows are scanned from the top and from left to right, so this is the topmost such pixel,
        // and the leftmost in its row.
        d.firstX = x;
        d.firstY = y;
      }
    }
  }
  return d;
}

}  // namespace velmora::test
