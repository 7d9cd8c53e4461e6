// Clipping of a segment to the world window by region codes. A crossing
// with an edge is one formula on the end points as passed in, (x2 - x1)
// times the way to the edge, divided by (y2 - y1), plus x1 (or the same with
// x and y exchanged), each of its operations rounded on its own, in that
// order; where that formula cannot give an answer, the exact entry into the
// window takes its place.

#include "plot/clip.h"

#include <cmath>

#include "plot/clip_exact.h"

namespace plot {

namespace {

// OutCode without copying the window: the clipper classifies its points
// against one window many times over.
inline RegionCode RegionCodeOf(Real x, Real y, const WorldRect& w) {
  RegionCode code = 0;
  if (y > w.ymax) {
    code = kAbove;
  } else if (y < w.ymin) {
    code = kBelow;
  }
  if (x > w.xmax) {
    code |= kRight;
  } else if (x < w.xmin) {
    code |= kLeft;
  }
  return code;
}

bool AllFinite(Point a, Point b, const WorldRect& w) {
  for (const Real v : {a.x, a.y, b.x, b.y, w.xmin, w.ymin, w.xmax, w.ymax}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// An end point p that the crossing formula cannot settle: it would only
// repeat a crossing it gave before. Either rounding puts both crossings near
// a corner just outside the window, or a far end point cancels the formula
// altogether and its crossings lie anywhere. The exact answer settles it: p
// becomes the point where the segment from `from` (p's end as passed in) to
// `to` enters the window, and false means that no point of it lies there (p
// is then left as it was).
bool MoveOntoEntry(Point from, Point to, const WorldRect& w, Point& p) {
  if (AllFinite(from, to, w)) {
    Point entry{};
    if (!ExactSegmentEntry(from, to, w, entry)) return false;
    p = entry;
    return true;
  }
  // Only with the faults masked (infinities and NaN end the program before
  // they get here): clamp into the window, and false with p clamped. Only a
  // window with xmin > xmax or ymin > ymax could leave it outside after that;
  // such a window holds nothing.
  p.x = p.x < w.xmin ? w.xmin : (p.x > w.xmax ? w.xmax : p.x);
  p.y = p.y < w.ymin ? w.ymin : (p.y > w.ymax ? w.ymax : p.y);
  return RegionCodeOf(p.x, p.y, w) == 0;
}

}  // namespace

void OutCode(Real x, Real y, RegionCode& code, WorldRect w) { code = RegionCodeOf(x, y, w); }

void ClipSegment(Point& p1, Point& p2, WorldRect w, bool& visible) {
  const Real x1 = p1.x;
  const Real y1 = p1.y;
  const Real x2 = p2.x;
  const Real y2 = p2.y;
  visible = true;
  RegionCode code1 = 0;
  RegionCode code2 = 0;
  code1 = RegionCodeOf(p1.x, p1.y, w);
  code2 = RegionCodeOf(p2.x, p2.y, w);
  // The edges each end point has been moved onto. The crossing with an edge
  // depends only on the entry end points, so a second move onto the same edge
  // could only repeat an earlier position: that is the endless swing.
  RegionCode used1 = 0;
  RegionCode used2 = 0;
  for (;;) {
    if (code1 == 0 && code2 == 0) return;
    if ((code1 & code2) != 0) {
      visible = false;
      return;
    }
    const bool first = code1 != 0;
    Point& p = first ? p1 : p2;
    RegionCode& code = first ? code1 : code2;
    RegionCode& used = first ? used1 : used2;
    const RegionCode edge = (code & kAbove) != 0   ? kAbove
                            : (code & kBelow) != 0 ? kBelow
                            : (code & kRight) != 0 ? kRight
                                                   : kLeft;
    if ((used & edge) != 0) {
      // The crossing formula would only repeat a crossing it gave before.
      const Point from = first ? Point{x1, y1} : Point{x2, y2};
      const Point to = first ? Point{x2, y2} : Point{x1, y1};
      if (!MoveOntoEntry(from, to, w, p)) {
        visible = false;
        return;
      }
      code = 0;
      continue;
    }
    used |= edge;
    Real x = 0.0L;
    Real y = 0.0L;
    switch (edge) {
      case kAbove:
        x = ((x2 - x1) * (w.ymax - y1)) / (y2 - y1) + x1;
        y = w.ymax;
        break;
      case kBelow:
        x = ((x2 - x1) * (w.ymin - y1)) / (y2 - y1) + x1;
        y = w.ymin;
        break;
      case kRight:
        y = ((y2 - y1) * (w.xmax - x1)) / (x2 - x1) + y1;
        x = w.xmax;
        break;
      default:
        y = ((y2 - y1) * (w.xmin - x1)) / (x2 - x1) + y1;
        x = w.xmin;
        break;
    }
    p = {x, y};
    code = RegionCodeOf(p.x, p.y, w);
  }
}

}  // namespace plot
