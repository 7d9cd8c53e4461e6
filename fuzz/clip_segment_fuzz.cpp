// ClipSegment on any window and any segment: it ends (the fuzzer's time-out
// catches a loop), a visible result lies in the window, an end point inside
// the window is never moved and makes the segment visible, a window turned
// over holds nothing - and on
// segments with integer ends far from the window's edges and corners the
// result is the exact one, computed with rational arithmetic.
//
// Faults: masked (see fuzz_input.h). Finite coordinates below 2^8000 in a
// window with xmin <= xmax and ymin <= ymax must raise no flag: every
// crossing then lies between the segment's ends, and the program clips any
// such segment. Infinite coordinates may (infinity times zero in a crossing
// is runtime error 207), and so may huge ones (overflow, 205), and so may a
// turned-over window, whose edges can lie far beyond the segment (it holds
// nothing: every segment is rejected, or the crossing overflows). A NaN
// passes through the comparisons here (with g++ the first comparison is
// already the invalid operation) and ends the run at the latest where it is
// converted to an integer.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "plot/clip.h"

namespace {

using fuzzing::Check;
using fuzzing::Real;
using plot::Point;
using plot::WorldRect;

bool Inside(Point p, WorldRect w) { return p.x >= w.xmin && p.x <= w.xmax && p.y >= w.ymin && p.y <= w.ymax; }

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

// ------------------------------------------------------ exact reference

using i128 = __int128;

// A rational with a positive denominator.
struct Q {
  i128 n;
  i128 d;
};

int Compare(Q a, Q b) {
  const i128 l = a.n * b.d;
  const i128 r = b.n * a.d;
  return l < r ? -1 : (l > r ? 1 : 0);
}

Q Make(i128 n, i128 d) { return d < 0 ? Q{-n, -d} : Q{n, d}; }

// The part of the segment from (x1, y1) to (x2, y2) inside the closed window
// (Liang-Barsky on exact rationals): the parameters tEnter <= tExit, or
// false when nothing of it is inside. `far` comes back false when the
// segment touches an edge line or passes through a corner exactly: there
// the rounded clipper may rightly decide either way.
bool ExactClip(const std::int64_t v[8], Q& tEnter, Q& tExit, bool& far) {
  const i128 xmin = v[0], ymin = v[1], xmax = v[2], ymax = v[3];
  const i128 x1 = v[4], y1 = v[5], x2 = v[6], y2 = v[7];
  far = true;
  for (i128 c : {x1, x2})
    if (c == xmin || c == xmax) far = false;
  for (i128 c : {y1, y2})
    if (c == ymin || c == ymax) far = false;
  const i128 dx = x2 - x1, dy = y2 - y1;
  // The crossings with each edge line within the segment must not land on
  // a corner's coordinate.
  auto checkCrossing = [&](i128 along, i128 dAlong, i128 edge, i128 base, i128 dOther, i128 lo, i128 hi) {
    if (dAlong == 0) return;
    const Q t = Make(edge - along, dAlong);
    if (Compare(t, {0, 1}) < 0 || Compare(t, {1, 1}) > 0) return;
    // other = base + t * dOther
    const Q other = Make(base * t.d + t.n * dOther, t.d);
    if (Compare(other, {lo, 1}) == 0 || Compare(other, {hi, 1}) == 0) far = false;
  };
  checkCrossing(x1, dx, xmin, y1, dy, ymin, ymax);
  checkCrossing(x1, dx, xmax, y1, dy, ymin, ymax);
  checkCrossing(y1, dy, ymin, x1, dx, xmin, xmax);
  checkCrossing(y1, dy, ymax, x1, dx, xmin, xmax);

  tEnter = {0, 1};
  tExit = {1, 1};
  const i128 p[4] = {-dx, dx, -dy, dy};
  const i128 q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const Q t = Make(q[i], p[i]);
    if (p[i] < 0) {
      if (Compare(t, tEnter) > 0) tEnter = t;
    } else {
      if (Compare(t, tExit) < 0) tExit = t;
    }
  }
  return Compare(tEnter, tExit) <= 0;
}

Real At(i128 base, i128 delta, Q t) {
  const i128 n = base * t.d + t.n * delta;
  return static_cast<Real>(n) / static_cast<Real>(t.d);
}

void CheckAgainstExact(fuzzing::Input& in) {
  std::int64_t v[8];
  for (auto& c : v) c = in.Range(-(1 << 20), 1 << 20);
  if (v[0] > v[2]) std::swap(v[0], v[2]);
  if (v[1] > v[3]) std::swap(v[1], v[3]);
  // A power of two keeps every value exact and moves the picture through
  // the magnitudes.
  const int shift = static_cast<int>(in.Range(-60, 60));
  auto scaled = [&](std::int64_t c) { return std::ldexp(static_cast<Real>(c), shift); };
  const WorldRect w{scaled(v[0]), scaled(v[1]), scaled(v[2]), scaled(v[3])};
  Point p1{scaled(v[4]), scaled(v[5])};
  Point p2{scaled(v[6]), scaled(v[7])};
  bool visible = false;
  fuzzing::StartMasked();
  plot::ClipSegment(p1, p2, w, visible);
  Check(fuzzing::RaisedFaults() == 0, "integer coordinates raised a fault flag");
  Q tEnter{}, tExit{};
  bool far = false;
  const bool exact = ExactClip(v, tEnter, tExit, far);
  if (visible) Check(Inside(p1, w) && Inside(p2, w), "visible ends outside the window");
  if (!far) return;
  Check(visible == exact, "visible differs from the exact clip");
  if (!visible) return;
  // Within rounding: the crossings are a product, a quotient and a sum of
  // numbers below 2^22 units.
  const Real tolerance = std::ldexp(1.0L, shift - 30);
  const Real ex1 = std::ldexp(At(v[4], v[6] - v[4], tEnter), shift);
  const Real ey1 = std::ldexp(At(v[5], v[7] - v[5], tEnter), shift);
  const Real ex2 = std::ldexp(At(v[4], v[6] - v[4], tExit), shift);
  const Real ey2 = std::ldexp(At(v[5], v[7] - v[5], tExit), shift);
  Check(std::fabs(p1.x - ex1) <= tolerance && std::fabs(p1.y - ey1) <= tolerance,
        "first end differs from the exact clip");
  Check(std::fabs(p2.x - ex2) <= tolerance && std::fabs(p2.y - ey2) <= tolerance,
        "second end differs from the exact clip");
}

// ---------------------------------------------------------- any values

void CheckAnyValues(fuzzing::Input& in) {
  Real v[8];
  for (auto& c : v) c = in.MixedReal();
  const WorldRect w{v[0], v[1], v[2], v[3]};
  const Point in1{v[4], v[5]};
  const Point in2{v[6], v[7]};
  const bool same = (in.Byte() & 1) != 0;  // one variable as both ends, as WorldMoveTo passes it
  Point p1 = in1;
  Point p2 = same ? in1 : in2;
  bool visible = false;
  fuzzing::StartMasked();
  if (same) {
    plot::ClipSegment(p1, p1, w, visible);
    p2 = p1;
  } else {
    plot::ClipSegment(p1, p2, w, visible);
  }
  const int faults = fuzzing::RaisedFaults();

  bool anyNan = false;
  bool sane = w.xmin <= w.xmax && w.ymin <= w.ymax;
  for (Real c : v) {
    anyNan = anyNan || std::isnan(c);
    sane = sane && std::isfinite(c) && std::fabs(c) < 0x1p8000L;
  }
  if (sane && faults != 0) {
    std::fprintf(stderr, "window %La %La %La %La, segment %La %La - %La %La, flags %#x\n", v[0], v[1], v[2], v[3], v[4],
                 v[5], v[6], v[7], faults);
    fuzzing::Fail("finite coordinates raised a fault flag");
  }
  if (faults != 0 || anyNan) return;  // the program ends here, or later at the conversion

  if (visible) Check(Inside(p1, w) && Inside(p2, w), "visible ends outside the window");
  if (w.xmin > w.xmax || w.ymin > w.ymax) Check(!visible, "a turned-over window showed something");
  // An end point inside the window is not touched, and the segment is
  // visible: however far the other end (the crossing formula cancels there,
  // and the exact answer takes over), something of it is in the window.
  if (Inside(in1, w)) Check(SameBits(p1.x, in1.x) && SameBits(p1.y, in1.y), "an inside first end moved");
  const Point second = same ? in1 : in2;
  if (Inside(in1, w) || Inside(second, w)) Check(visible, "a segment with an end inside was rejected");
  if (Inside(second, w)) Check(SameBits(p2.x, second.x) && SameBits(p2.y, second.y), "an inside second end moved");
  // One variable as both ends is only classified.
  if (same) {
    Check(SameBits(p1.x, in1.x) && SameBits(p1.y, in1.y), "a single point moved");
    Check(visible == Inside(in1, w), "a single point misclassified");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  if ((in.Byte() & 1) != 0) {
    CheckAgainstExact(in);
  } else {
    CheckAnyValues(in);
  }
  return 0;
}
