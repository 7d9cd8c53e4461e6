// Plane geometry: vectors, lines, the quadratic solver and the intersections;
// every formula is evaluated in the order it is written, nothing reordered.

#include "geometry/geometry.h"

#include <cmath>
#include <initializer_list>

namespace geometry {

bool IsNearZero(Real a, Real eps) { return eps > std::fabs(a); }

void VectorLength(Point V, Real& L) {
  const Real squares = (V.x * V.x) + (V.y * V.y);
  L = std::sqrt(squares + kLengthTolerance);
}

void ScaleToLength(Point V, Real len, Point& R) {
  Real L;
  VectorLength(V, L);
  R.x = (V.x / L) * len;
  R.y = (V.y / L) * len;
}

void Subtract(Point U, Point V, Point& R) {
  R.x = U.x - V.x;
  R.y = U.y - V.y;
}

void Combine(Real a, Real b, Point U, Point V, Point& R) {
  R.x = (a * U.x) + (b * V.x);
  R.y = (a * U.y) + (b * V.y);
}

void Dot(Point U, Point V, Real& r) { r = (U.x * V.x) + (U.y * V.y); }

void PointOnLine(ParamLine L, Real t, Point& R) { Combine(1.0L, t, L.P, L.D, R); }

void LineFromEquation(Real a, Real b, Real c, ParamLine& L) {
  Point D{b, -a};
  ScaleToLength(D, 1.0L, D);

  const bool aNearZero = IsNearZero(a, kLengthTolerance);
  const bool bNearZero = IsNearZero(b, kLengthTolerance);
  Point P{0.0L, 0.0L};
  if (aNearZero && bNearZero) {
    // No line: leave the base point at the origin rather than divide by a
    // coefficient that may be zero.
  } else if (bNearZero) {
    P.x = c / a;  // crossing with the x axis
  } else {
    P.y = c / b;  // crossing with the y axis
  }
  L.P = P;
  L.D = D;
}

void SolveQuadratic(Real a, Real b, Real c, std::int16_t& count, Real& t1, Real& t2) {
  const Real eps = kSolverTolerance;
  if (IsNearZero(a, eps)) {
    if (IsNearZero(b, eps)) {
      count = 0;
      return;
    }
    count = 1;
    t1 = (-c) / b;
    t2 = t1;
    return;
  }

  const Real delta = (b * b) - ((a * 4.0L) * c);
  if (IsNearZero(delta, eps)) {
    // A discriminant this small counts as zero, even slightly negative.
    count = 1;
    t1 = ((-b) / 2.0L) / a;
    t2 = t1;
  } else if (delta > 0.0L) {
    count = 2;
    const Real s = std::sqrt(delta);
    Real r1 = (((-b) + s) / 2.0L) / a;
    Real r2 = (((-b) - s) / 2.0L) / a;
    if (r2 < r1) {
      const Real smaller = r2;
      r2 = r1;
      r1 = smaller;
    }
    t1 = r1;
    t2 = r2;
  } else {
    count = 0;
  }
}

void IntersectLineCircle(ParamLine L, Circle C, std::int16_t& count, Real& t1, Real& t2, Point& S1, Point& S2) {
  Point W;
  Subtract(L.P, C.M, W);  // from the centre to the base point
  Real ww;
  Real wd;
  Dot(W, W, ww);
  Dot(W, L.D, wd);

  // |P + t*D - M|^2 = R^2 with |D| = 1: the leading coefficient is the
  // constant 1, not D.D.
  const Real a = 1.0L;
  const Real b = wd * 2.0L;
  const Real c = ww - (C.R * C.R);
  SolveQuadratic(a, b, c, count, t1, t2);
  if (count > 0) {
    PointOnLine(L, t1, S1);
    PointOnLine(L, t2, S2);
  }
}

void RadicalLineEquation(Circle C1, Circle C2, Real& A, Real& B, Real& C) {
  const Real x1 = C1.M.x;
  const Real y1 = C1.M.y;
  const Real r1 = C1.R;
  const Real x2 = C2.M.x;
  const Real y2 = C2.M.y;
  const Real r2 = C2.R;
  A = (x2 * 2.0L) - (x1 * 2.0L);
  B = (y2 * 2.0L) - (y1 * 2.0L);
  C = (((((x2 * x2) - (x1 * x1)) + (y2 * y2)) - (y1 * y1)) + (r1 * r1)) - (r2 * r2);
}

void RadicalLine(Circle C1, Circle C2, ParamLine& L) {
  Real A;
  Real B;
  Real C;
  RadicalLineEquation(C1, C2, A, B, C);
  LineFromEquation(A, B, C, L);
}

namespace {

// The written computation: the radical line cut with the first circle.
void IntersectOnRadicalLine(Circle C1, Circle C2, std::int16_t& count, Point& S1, Point& S2) {
  Real A;
  Real B;
  Real C;
  RadicalLineEquation(C1, C2, A, B, C);
  count = 0;
  // Coefficients this small give no line to cut.
  if (IsNearZero(A, kLengthTolerance) && IsNearZero(B, kLengthTolerance)) return;
  ParamLine L;
  LineFromEquation(A, B, C, L);
  // The line is always cut with the first circle; the second enters only
  // through the line. The line parameters are not passed on.
  Real t1 = 0.0L;
  Real t2 = 0.0L;
  IntersectLineCircle(L, C1, count, t1, t2, S1, S2);
}

Real Distance(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Exact signs of small polynomials in the circles' values: a quantity is a
// list of extended reals whose exact sum it is. Sums and products of such
// lists are formed without rounding (each product of two reals as the
// rounded product and its exact error), and the sign of the whole comes
// from adding the terms up without loss (each addition's rounding error kept
// as a term of its own), the last partial sum being the largest part.
struct ExactSum {
  static constexpr int kCapacity = 128;
  Real term[kCapacity];
  int n = 0;
  void Add(Real v) {
    if (v != 0.0L) term[n++] = v;
  }
};

void TwoSum(Real a, Real b, Real& s, Real& e) {
  s = a + b;
  const Real bPart = s - a;
  const Real aPart = s - bPart;
  e = (a - aPart) + (b - bPart);
}

// a = high + low, each half of the significand (32 bits) or less.
void Halves(Real a, Real& high, Real& low) {
  const Real c = 4294967297.0L * a;  // 2^32 + 1
  const Real big = c - a;
  high = c - big;
  low = a - high;
}

void TwoProduct(Real a, Real b, Real& p, Real& e) {
  p = a * b;
  Real aHigh, aLow, bHigh, bLow;
  Halves(a, aHigh, aLow);
  Halves(b, bHigh, bLow);
  const Real err1 = p - aHigh * bHigh;
  const Real err2 = err1 - aLow * bHigh;
  const Real err3 = err2 - aHigh * bLow;
  e = aLow * bLow - err3;
}

ExactSum Difference(Real a, Real b) {
  ExactSum r;
  Real s, e;
  TwoSum(a, -b, s, e);
  r.Add(s);
  r.Add(e);
  return r;
}

ExactSum Plus(const ExactSum& a, const ExactSum& b, Real bFactor) {
  ExactSum r = a;
  for (int i = 0; i < b.n; ++i) r.Add(bFactor * b.term[i]);  // factor +-1 or a power of two
  return r;
}

ExactSum Times(const ExactSum& a, const ExactSum& b) {
  ExactSum r;
  for (int i = 0; i < a.n; ++i) {
    for (int j = 0; j < b.n; ++j) {
      Real p, e;
      TwoProduct(a.term[i], b.term[j], p, e);
      r.Add(p);
      r.Add(e);
    }
  }
  return r;
}

ExactSum Times(const ExactSum& a, Real factor) {
  ExactSum f;
  f.Add(factor);
  return Times(a, f);
}

// -1, 0 or 1: the sign of the exact sum. The terms are merged one by one
// into a list of partial results that never overlap (Shewchuk's growing
// expansion), whose largest member, the last, carries the sign.
int Sign(const ExactSum& a) {
  Real part[ExactSum::kCapacity + 1];
  int parts = 0;
  for (int i = 0; i < a.n; ++i) {
    Real q = a.term[i];
    int kept = 0;
    for (int k = 0; k < parts; ++k) {
      Real s, e;
      TwoSum(q, part[k], s, e);
      if (e != 0.0L) part[kept++] = e;
      q = s;
    }
    if (q != 0.0L) part[kept++] = q;
    parts = kept;
  }
  if (parts == 0) return 0;
  return part[parts - 1] > 0.0L ? 1 : -1;
}

// Whether the distance d of the centres lies within 1e-9 (R1 + R2) of
// R1 + R2 or of |R1 - R2|, decided on the exact values, with 1e-9 the
// decimal itself. With S = R1 + R2 and t = 10^9:
//   |d - S| <= S / t          <=>  t^2 d^2 <= (S (t + 1))^2 and t^2 d^2 >= (S (t - 1))^2
//   |d - |R1 - R2|| <= S / t  <=>  t^2 d^2 <= (t |R1 - R2| + S)^2 and
//                                  (t |R1 - R2| <= S or t^2 d^2 >= (t |R1 - R2| - S)^2)
// The values are first brought near 1 by one power of two, so that no
// square leaves the extended range.
bool TouchExactly(Circle C1, Circle C2) {
  ExactSum dx = Difference(C2.M.x, C1.M.x);
  ExactSum dy = Difference(C2.M.y, C1.M.y);
  ExactSum sum = Difference(C1.R, -C2.R);
  ExactSum spread = Difference(C1.R, C2.R);
  if (Sign(spread) < 0) spread = Plus(ExactSum{}, spread, -1.0L);
  Real largest = 0.0L;
  for (const ExactSum* q : {&dx, &dy, &sum, &spread}) {
    for (int i = 0; i < q->n; ++i) largest = std::fmax(largest, std::fabs(q->term[i]));
  }
  if (largest == 0.0L) return true;
  const int shift = -std::ilogb(largest);
  for (ExactSum* q : {&dx, &dy, &sum, &spread}) {
    for (int i = 0; i < q->n; ++i) q->term[i] = std::ldexp(q->term[i], shift);
  }
  constexpr Real t = 1e9L;  // whole, so exact
  const ExactSum scaledD2 = Times(Plus(Times(dx, dx), Times(dy, dy), 1.0L), t * t);
  const auto within = [&](const ExactSum& bound) { return Sign(Plus(scaledD2, Times(bound, bound), -1.0L)) <= 0; };
  const auto beyond = [&](const ExactSum& bound) { return Sign(Plus(scaledD2, Times(bound, bound), -1.0L)) >= 0; };
  if (within(Times(sum, t + 1.0L)) && beyond(Times(sum, t - 1.0L))) return true;
  const ExactSum tSpread = Times(spread, t);
  if (!within(Plus(tSpread, sum, 1.0L))) return false;
  const ExactSum below = Plus(tSpread, sum, -1.0L);
  return Sign(below) <= 0 || beyond(below);
}

}  // namespace

bool CirclesCoincide(Circle C1, Circle C2) { return C1.M.x == C2.M.x && C1.M.y == C2.M.y && C1.R == C2.R; }

void IntersectInFrame(Circle C1, Circle C2, CircleFrame& F) {
  F = {};
  const Real dx = C2.M.x - C1.M.x;
  const Real dy = C2.M.y - C1.M.y;
  if (dx == 0.0L && dy == 0.0L) {
    F.concentric = true;
    return;
  }
  // Circles far below or above 1 in size would have their squares and
  // products leave the extended range: for them the frame is computed on
  // values brought near 1 by a power of two, which changes no digit, and its
  // lengths are scaled back. Any other circles are computed as they are.
  int shift = 0;
  const int magnitude = std::ilogb(std::fmax(std::fmax(std::fabs(dx), std::fabs(dy)), std::fmax(C1.R, C2.R)));
  if (magnitude < -6000 || magnitude > 6000) shift = -magnitude;
  const Real sdx = std::ldexp(dx, shift);
  const Real sdy = std::ldexp(dy, shift);
  const Real d = std::hypot(sdx, sdy);
  const Real r1 = std::ldexp(C1.R, shift);
  const Real r2 = std::ldexp(C2.R, shift);
  const Real sum = r1 + r2;
  const Real difference = std::fabs(r1 - r2);
  // Near the touching gap the rounded d could fall on either side of it:
  // whether they touch is decided on the exact values. Elsewhere the gap is
  // far larger than any rounding, and d decides.
  if (TouchExactly(C1, C2)) {
    F.count = 1;
  } else if (d < sum && d > difference) {
    F.count = 2;
  }
  F.d = std::ldexp(d, -shift);
  const Point u{sdx / d, sdy / d};
  F.Direction = {u.y, -u.x};
  // a = (d^2 + R1^2 - R2^2) / 2d without the squares' cancellation. For
  // circles that miss each other by far (a huge radius against centres a
  // hair apart), the quotient could leave the extended range: such a foot
  // lies beyond every window, and a is taken as far as the range allows.
  const Real spread = r1 - r2;
  Real a = 0.0L;  // in the scaled lengths
  if (spread != 0.0L && std::ilogb(spread) + std::ilogb(sum) - std::ilogb(d) - shift > 12000) {
    F.a = std::copysign(0x1p12000L, spread);
  } else {
    a = (d + spread * sum / d) / 2.0L;
    F.a = std::ldexp(a, -shift);
  }
  F.Foot = {C1.M.x + F.a * u.x, C1.M.y + F.a * u.y};
  if (F.count == 1) {
    F.S1 = F.Foot;
    F.S2 = F.Foot;
  } else if (F.count == 2) {
    // Crossing circles have |a| < R1: never the far foot above.
    const Real across = (r1 - a) * (r1 + a);
    const Real h = std::ldexp(across > 0.0L ? std::sqrt(across) : 0.0L, -shift);
    F.S1 = {F.Foot.x - h * F.Direction.x, F.Foot.y - h * F.Direction.y};
    F.S2 = {F.Foot.x + h * F.Direction.x, F.Foot.y + h * F.Direction.y};
  }
}

void IntersectCircles(Circle C1, Circle C2, bool& intersect, Point& S1, Point& S2, std::int16_t& count) {
  intersect = false;
  CircleFrame frame;
  IntersectInFrame(C1, C2, frame);
  if (frame.concentric) {
    // No single points to report: equal radii share every point, different
    // ones none.
    count = 0;
    return;
  }
  std::int16_t written = 0;
  Point W1{};
  Point W2{};
  IntersectOnRadicalLine(C1, C2, written, W1, W2);
  const Real agreeing = kTouchingShare * (C1.R + C2.R) / 2.0L;
  const bool keepWritten = written == frame.count &&
                           (written == 0 || (Distance(W1, frame.S1) <= agreeing && Distance(W2, frame.S2) <= agreeing));
  count = frame.count;
  if (count == 0) return;
  intersect = true;
  if (keepWritten) {
    S1 = W1;
    S2 = W2;
  } else {
    S1 = frame.S1;
    S2 = frame.S2;
  }
}

}  // namespace geometry
