// The coordinate system of the world window: frame, axes and ticks.

#include "plot/coords.h"

#include "platform/runtime/numeric.h"
#include "plot/plotter/plotter.h"
#include "plot/primitives.h"
#include "plot/state.h"
#include "plot/world.h"

namespace plot {
namespace {

using platform::Round48;

// One segment in CurrentPen, its ends clamped into the world window; no
// clipping, CurrentPoint untouched.
void DrawSegment(Point a, Point b) {
  DevicePoint sa{};
  DevicePoint pa{};
  WorldToDevice(a, sa, pa);
  ScreenMoveTo(sa);
  if (PlotEnabled) PlotterMoveTo(pa);
  DevicePoint sb{};
  DevicePoint pb{};
  WorldToDevice(b, sb, pb);
  ScreenLineTo(sb, CurrentPen);
  if (PlotEnabled) PlotterLineTo(pb, CurrentPen);
}

enum class Axis { X, Y };
enum class Direction { Up, Down };

// One run of ticks from the origin: while the position is short of the bound
// (strictly), a tick there, then one step on.
void TickRun(Axis axis, Direction direction, Real half, Real step, Real bound) {
  if (!(step > 0.0L)) return;
  Real position = 0.0L;
  for (int ticks = 0; ticks < kMaxTicksPerRun; ++ticks) {
    if (direction == Direction::Up ? !(position < bound) : !(position > bound)) return;
    if (axis == Axis::X) {
      DrawSegment({position, -half}, {position, half});
    } else {
      DrawSegment({-half, position}, {half, position});
    }
    position = direction == Direction::Up ? position + step : position - step;
  }
}

}  // namespace

void DrawFrame() {
  CurrentPen = kFramePen;
  if (PlotEnabled) PlotterWrite(kThinPen);
  WorldRectangle(WorldWindow.Rect(), CurrentPen);
  if (PlotEnabled) PlotterWrite(kDefaultPenWidth);
}

void DrawAxes() {
  if (PlotEnabled) PlotterWrite(kThinPen);
  CurrentPen = kFramePen;
  const struct WorldWindow& w = WorldWindow;
  DrawSegment({w.xmin, 0.0L}, {w.xmax, 0.0L});
  DrawSegment({0.0L, w.ymin}, {0.0L, w.ymax});
  if (PlotEnabled) PlotterWrite(kDefaultPenWidth);
}

void DrawTicks(Real halfLength, Real minorStep, Real majorStep) {
  // The parameters and constants as 48-bit reals; positions and bounds are
  // extended reals computed from them.
  const Real major = Round48(halfLength);
  const Real minorStep48 = Round48(minorStep);
  const Real majorStep48 = Round48(majorStep);
  const Real epsilon = Round48(0.001L);
  const Real third = Round48(1.0L / 3.0L);
  if (PlotEnabled) PlotterWrite(kThinPen);
  const Real minor = Round48(major * third);
  CurrentPen = kTickPen;
  const struct WorldWindow& w = WorldWindow;
  TickRun(Axis::X, Direction::Up, major, majorStep48, w.xmax - epsilon);
  TickRun(Axis::X, Direction::Up, minor, minorStep48, w.xmax - epsilon);
  TickRun(Axis::X, Direction::Down, major, majorStep48, w.xmin + epsilon);
  TickRun(Axis::X, Direction::Down, minor, minorStep48, w.xmin + epsilon);
  TickRun(Axis::Y, Direction::Up, major, majorStep48, w.ymax - epsilon);
  TickRun(Axis::Y, Direction::Up, minor, minorStep48, w.ymax - epsilon);
  TickRun(Axis::Y, Direction::Down, major, majorStep48, w.ymin + epsilon);
  // The last run stops at the minor half-length above ymin, not at the margin.
  TickRun(Axis::Y, Direction::Down, minor, minorStep48, w.ymin + minor);
  if (PlotEnabled) PlotterWrite(kDefaultPenWidth);
  CurrentPen = kPenAfterTicks;
}

}  // namespace plot
