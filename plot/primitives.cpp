// World primitives: moves, lines and rectangles clipped, mapped and drawn on
// the screen and, while plotting, on the plotter.

#include "plot/primitives.h"

#include "plot/clip.h"
#include "plot/device.h"
#include "plot/plotter/plotter.h"
#include "plot/state.h"
#include "plot/world.h"

namespace plot {

void ScreenMoveTo(DevicePoint p) { device::MoveTo(p.x, p.y); }

void ScreenLineTo(DevicePoint p, std::int16_t colour) {
  device::SetColor(colour);
  device::LineTo(p.x, p.y);
}

void ScreenRectangle(DeviceRect r, std::int16_t colour) {
  ScreenMoveTo({r.left, r.bottom});
  ScreenLineTo({r.right, r.bottom}, colour);
  ScreenLineTo({r.right, r.top}, colour);
  ScreenLineTo({r.left, r.top}, colour);
  ScreenLineTo({r.left, r.bottom}, colour);
}

void WorldMoveTo(Point p) {
  Point q = p;
  // One variable as both ends: a point is never moved, only classified.
  ClipSegment(q, q, ClipWindow, SegmentVisible);
  DevicePoint s{};
  DevicePoint d{};
  WorldToDevice(q, s, d);
  ScreenMoveTo(s);
  if (PlotEnabled) PlotterMoveTo(d);
  CurrentPoint = q;
}

void WorldLine(Point p1, Point p2, std::int16_t colour) {
  Point a = p1;
  Point b = p2;
  ClipSegment(a, b, ClipWindow, SegmentVisible);
  DevicePoint sa{};
  DevicePoint da{};
  DevicePoint sb{};
  DevicePoint db{};
  WorldToDevice(a, sa, da);
  WorldToDevice(b, sb, db);
  if (SegmentVisible) {
    device::SetColor(colour);
    device::Line(sa.x, sa.y, sb.x, sb.y);
    if (PlotEnabled) {
      PlotterMoveTo(da);
      PlotterLineTo(db, colour);
    }
  }
  // A polyline goes on from where this segment was cut.
  CurrentPoint = b;
}

void WorldRectangle(WorldRect r, std::int16_t colour) {
  DevicePoint s1{};
  DevicePoint d1{};
  DevicePoint s2{};
  DevicePoint d2{};
  WorldToDevice({r.xmin, r.ymin}, s1, d1);
  WorldToDevice({r.xmax, r.ymax}, s2, d2);
  ScreenRectangle({s1.x, s1.y, s2.x, s2.y}, colour);
  if (PlotEnabled) PlotterRectangle({d1.x, d1.y, d2.x, d2.y}, colour);
}

}  // namespace plot
