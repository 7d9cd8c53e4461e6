// The demonstration's state and its scene: the two circles, the piece of
// their radical line, and the arcs drawn as polylines.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

#include "demo/demo.h"
#include "platform/runtime/fp_mask.h"
#include "platform/screen/framebuffer.h"
#include "plot/primitives.h"
#include "plot/session.h"
#include "plot/state.h"

namespace demo {

Circle Circle1{};
Circle Circle2{};
ParamLine RadicalAxis{};
bool CirclesIntersect = false;
Point Intersection1{};
Point Intersection2{};
std::int16_t IntersectionCount = 0;

namespace {

// The radical line piece, the arcs' angles and their number of chords.
constexpr Real kPieceStart = 13.0L;
constexpr Real kPieceEnd = 25.0L;
constexpr std::int16_t kPiecePen = platform::kGreen;
constexpr Real kStartAngle = 0.0L;
// 10^-12 beyond 2 pi, so that the last chord closes each circle.
constexpr Real kEndAngle = 6.283185307180586477L;
constexpr std::int16_t kChords = 80;

// The cosine and sine of an angle, remembered: both circles are drawn at the
// same angles and each arc starts twice at its first one, and the extended
// sine and cosine are the costliest part of a run. A remembered pair is the
// one the same angle gave before, so nothing changes but the time.
struct CosSin {
  Real t;
  Real c;
  Real s;
  bool known;
};
std::array<CosSin, 256> g_cosSin{};

void CosAndSin(Real t, Real& c, Real& s) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &t, sizeof bits);  // the significand: distinct for the angles of an arc
  CosSin& slot = g_cosSin[(bits ^ (bits >> 11) ^ (bits >> 29)) & 255u];
  if (!slot.known || std::memcmp(&slot.t, &t, 10) != 0) {
    slot = {t, std::cos(t), std::sin(t), true};
  }
  c = slot.c;
  s = slot.s;
}

}  // namespace

void ResetForTest() {
  plot::ResetForTest();
  g_cosSin = {};
  Circle1 = {};
  Circle2 = {};
  RadicalAxis = {};
  CirclesIntersect = false;
  Intersection1 = {};
  Intersection2 = {};
  IntersectionCount = 0;
}

void DemonstrationCircles(Circle& c1, Circle& c2) {
  c1.M.x = 1.6L;
  c1.M.y = 0.4L;
  c1.R = 7.2L;
  c2.M.x = -4.8L;
  c2.M.y = -0.7L;
  c2.R = 5.5L;
}

void SetCircles() { DemonstrationCircles(Circle1, Circle2); }

void PointOnCircle(Circle c, Real t, Real& x, Real& y) {
  Real cosT = 0.0L;
  Real sinT = 0.0L;
  CosAndSin(t, cosT, sinT);
  x = c.M.x + c.R * cosT;
  y = c.M.y + c.R * sinT;
}

void DrawArc(Circle c, Real t0, Real t1, std::int16_t n) {
  // With no chords the arc is its start point: the one pass below draws it
  // as a dot, and the step, never used, is not divided by zero.
  const Real h = n == 0 ? 0.0L : (t1 - t0) / static_cast<Real>(n);
  Real x = 0.0L;
  Real y = 0.0L;
  PointOnCircle(c, t0, x, y);
  plot::WorldMoveTo({x, y});
  // Each chord runs from the vertex before it, as computed here, not from
  // CurrentPoint: WorldLine leaves that at the clipped end, and a chord
  // from there would run along or across the window from where the circle
  // left it to where it comes back. The first pass draws the start point.
  Point previous{x, y};
  for (int i = 0; i <= n; ++i) {
    const Real t = static_cast<Real>(i) * h + t0;
    PointOnCircle(c, t, x, y);
    plot::WorldLine(previous, {x, y}, plot::CurrentPen);
    previous = {x, y};
  }
}

bool AreTheDemonstrationsCircles(Circle c1, Circle c2) {
  Circle d1{};
  Circle d2{};
  DemonstrationCircles(d1, d2);
  return geometry::CirclesCoincide(c1, d1) && geometry::CirclesCoincide(c2, d2);
}

void ComputeIntersection() {
  geometry::IntersectCircles(Circle1, Circle2, CirclesIntersect, Intersection1, Intersection2, IntersectionCount);
  if (IntersectionCount == 0) return;
  // Below this the computation promises no digit: such a coordinate is 0
  // (often exactly, as for (1/0)), and it is stored so, for every output
  // of the points alike.
  const Real floor = geometry::kPointShare * geometry::SceneSize(Circle1, Circle2);
  for (Real* v : {&Intersection1.x, &Intersection1.y, &Intersection2.x, &Intersection2.y}) {
    if (std::fabs(*v) < floor) *v = 0.0L;
  }
}

void ComputeRadicalAxis() {
  geometry::CircleFrame frame{};
  geometry::IntersectInFrame(Circle1, Circle2, frame);
  if (AreTheDemonstrationsCircles(Circle1, Circle2) || frame.concentric) {
    geometry::RadicalLine(Circle1, Circle2, RadicalAxis);
  } else {
    // Through the foot on the centre line: a base point near the circles,
    // however the line lies to the axes.
    RadicalAxis = {frame.Foot, frame.Direction};
  }
}

bool LineAcrossWindow(ParamLine line, plot::WorldRect w, Point& a, Point& b) {
  // The line parameters at which the line is inside both strips of the
  // window. A direction almost along an axis makes quotients beyond the
  // extended range: infinite bounds, which the comparisons take as they are.
  Real low = 0.0L;
  Real high = 0.0L;
  {
    platform::FpMaskGuard masked;
    low = -std::numeric_limits<Real>::infinity();
    high = std::numeric_limits<Real>::infinity();
    const Real base[2] = {line.P.x, line.P.y};
    const Real direction[2] = {line.D.x, line.D.y};
    const Real lo[2] = {w.xmin, w.ymin};
    const Real hi[2] = {w.xmax, w.ymax};
    for (int k = 0; k < 2; ++k) {
      if (direction[k] == 0.0L) {
        if (base[k] < lo[k] || base[k] > hi[k]) return false;
        continue;
      }
      Real t0 = (lo[k] - base[k]) / direction[k];
      Real t1 = (hi[k] - base[k]) / direction[k];
      if (t1 < t0) std::swap(t0, t1);
      if (t0 > low) low = t0;
      if (t1 < high) high = t1;
    }
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) return false;
  }
  geometry::PointOnLine(line, low, a);
  geometry::PointOnLine(line, high, b);
  return true;
}

void DrawScene() {
  Point a{};
  Point b{};
  if (AreTheDemonstrationsCircles(Circle1, Circle2)) {
    geometry::PointOnLine(RadicalAxis, kPieceStart, a);
    geometry::PointOnLine(RadicalAxis, kPieceEnd, b);
    plot::WorldLine(a, b, kPiecePen);
  } else {
    // Across the whole window, in the line's direction; concentric circles
    // (the very same centre) have no radical line.
    const bool concentric = Circle1.M.x == Circle2.M.x && Circle1.M.y == Circle2.M.y;
    if (!concentric && LineAcrossWindow(RadicalAxis, plot::ClipWindow, a, b)) plot::WorldLine(a, b, kPiecePen);
  }
  DrawArc(Circle1, kStartAngle, kEndAngle, kChords);
  DrawArc(Circle2, kStartAngle, kEndAngle, kChords);
}

}  // namespace demo
