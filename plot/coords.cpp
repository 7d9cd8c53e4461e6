// The coordinate system of the world window: frame, axes and ticks.

#include "plot/coords.h"

#include <cmath>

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

using u128 = unsigned __int128;

// Within one binade of
// the extended reals every addition of s adds the same whole number of units
// in the last place (s rounded to that unit; where s is half a unit off, the
// unit count that keeps the result even, once the first step has made it
// even), so many steps are one multiplication. A step that crosses into the
// next binade is taken as it is. False when the additions stop changing m
// short of target: every further position is m.
}  // namespace

bool AdvanceTickPosition(Real& m, Real s, Real target) {
  while (m < target) {
    const Real next = m + s;
    if (next == m) return false;
    m = next;
    if (!(m < target)) break;
    int e = 0;
    std::frexp(m, &e);  // 2^(e-1) <= m < 2^e
    const Real unit = std::ldexp(1.0L, e - 64);
    const u128 n = static_cast<u128>(m / unit);  // m in units: 2^63 <= n < 2^64
    const Real inUnits = s / unit;               // exact: a power of two apart; at most n
    const Real whole = std::floor(inUnits);
    const Real rest = inUnits - whole;
    const u128 f = static_cast<u128>(whole);
    u128 d = f;
    if (rest > 0.5L) {
      d = f + 1;
    } else if (rest == 0.5L) {
      if ((n & 1u) != 0) continue;  // the next step makes m even first
      d = (f & 1u) == 0 ? f : f + 1;
    }
    if (d == 0) continue;  // the next addition leaves m as it is
    // The k-th step from here stays in this binade while its exact sum
    // n + (k - 1) d + inUnits lies below 2^64.
    const u128 top = static_cast<u128>(1) << 64;
    if (n + f + 1 > top) continue;
    const u128 inBinade = (top - 1 - n - f) / d + 1;
    u128 k = inBinade;
    if (e < 16384 && target < std::ldexp(1.0L, e)) {
      const u128 goal = static_cast<u128>(std::ceil(target / unit));
      const u128 toGoal = (goal - n + d - 1) / d;
      if (toGoal < k) k = toGoal;
    }
    m = std::ldexp(static_cast<Real>(n + k * d), e - 64);
  }
  return true;
}

namespace {

// One tick at the position along the axis.
void DrawTick(Axis axis, Real position, Real half) {
  if (axis == Axis::X) {
    DrawSegment({position, -half}, {position, half});
  } else {
    DrawSegment({-half, position}, {half, position});
  }
}

// One run of ticks from the origin: while the position is short of the bound
// (strictly), a tick there, then one step on. Positions outside the window
// put their tick squeezed onto its edge, every one the same: the first of
// them is drawn, and the run goes on from the first position inside the
// window, at the value the repeated addition gives there.
void TickRun(Axis axis, Direction direction, Real half, Real step, Real bound) {
  if (!(step > 0.0L)) return;
  const struct WorldWindow& w = WorldWindow;
  const Real lo = axis == Axis::X ? w.xmin : w.ymin;
  const Real hi = axis == Axis::X ? w.xmax : w.ymax;
  // The run on the magnitude m of its position: downwards the position is
  // -m, and the repeated subtraction rounds as the addition of magnitudes.
  const bool up = direction == Direction::Up;
  const Real limit = up ? bound : -bound;  // draws while m < limit
  const Real nearEdge = up ? lo : -hi;     // m below it: squeezed onto the near edge
  const Real farEdge = up ? hi : -lo;      // m above it: squeezed onto the far edge
  Real m = 0.0L;
  bool squeezedDrawn = false;
  while (m < limit) {
    const Real position = up ? m : 0.0L - m;
    if (m < nearEdge) {
      if (!squeezedDrawn) DrawTick(axis, position, half);
      squeezedDrawn = true;
      if (!AdvanceTickPosition(m, step, nearEdge)) return;
      continue;
    }
    DrawTick(axis, position, half);
    // Beyond the far edge every later tick is squeezed onto it too.
    if (m > farEdge) return;
    const Real next = m + step;
    if (next == m) return;  // the position no longer moves: the same tick again and again
    m = next;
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
