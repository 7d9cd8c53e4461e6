#include "plot/clip.h"

namespace plot {

namespace {

// OutCode without copying the window: the clipper classifies its points
// against one window many times over.
inline RegionCode CodeOf(Real x, Real y, const WorldRect& w) {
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

}  // namespace

void OutCode(Real x, Real y, RegionCode& code, WorldRect w) { code = CodeOf(x, y, w); }

void ClipSegment(Point& p1, Point& p2, WorldRect w, bool& visible) {
  const Real x1 = p1.x;
  const Real y1 = p1.y;
  const Real x2 = p2.x;
  const Real y2 = p2.y;
  visible = true;
  RegionCode code1 = 0;
  RegionCode code2 = 0;
  code1 = CodeOf(p1.x, p1.y, w);
  code2 = CodeOf(p2.x, p2.y, w);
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
      // The point lies on one edge, just beyond the adjacent one: within
      // rounding it is the corner. Clamp it there. Only a window with
      // xmin > xmax or ymin > ymax could leave it outside after that; such a
      // window holds nothing.
      p.x = p.x < w.xmin ? w.xmin : (p.x > w.xmax ? w.xmax : p.x);
      p.y = p.y < w.ymin ? w.ymin : (p.y > w.ymax ? w.ymax : p.y);
      code = CodeOf(p.x, p.y, w);
      if (code != 0) {
        visible = false;
        return;
      }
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
    code = CodeOf(p.x, p.y, w);
  }
}

}  // namespace plot
