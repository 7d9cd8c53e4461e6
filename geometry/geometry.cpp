// Plane geometry: vectors, lines, the quadratic solver and the intersections;
// every formula is evaluated in the order it is written here, nothing
// reordered.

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

// The computation this header documents for IntersectCircles: the radical
// line cut with the first circle.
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

// Values up to this magnitude keep every square and quotient of the radical
// line's computation inside the extended range (its base point may lie 10^12
// times as far out as its coefficient C); beyond it only the frame computes.
constexpr Real kRadicalLineRange = 0x1p4000L;

bool WithinRadicalLineRange(Circle C1, Circle C2) {
  for (const Real v : {C1.M.x, C1.M.y, C1.R, C2.M.x, C2.M.y, C2.R}) {
    if (!(std::fabs(v) <= kRadicalLineRange)) return false;
  }
  return true;
}

// Exact signs and values of small polynomials in the circles' values: a
// quantity is a list of extended reals whose exact sum it is. Sums and
// products of such lists are formed without rounding (each product of two
// reals as the rounded product and its exact error), and the sum of the whole
// comes from adding the terms up without loss (each addition's rounding error
// kept as a term of its own), the last partial sum being the largest part.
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

// The terms merged one by one into a list of partial results that never
// overlap (Shewchuk's growing expansion), smallest first; their exact sum is
// that of the terms, and the last, the largest, carries its sign. Returns the
// number of parts.
int NonOverlappingParts(const ExactSum& a, Real (&part)[ExactSum::kCapacity + 1]) {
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
  return parts;
}

// -1, 0 or 1: the sign of the exact sum.
int Sign(const ExactSum& a) {
  Real part[ExactSum::kCapacity + 1];
  const int parts = NonOverlappingParts(a, part);
  if (parts == 0) return 0;
  return part[parts - 1] > 0.0L ? 1 : -1;
}

// The exact sum rounded: its parts added from the smallest up, within a unit
// or so in the last place of the sum, however much its terms cancel.
Real ValueOf(const ExactSum& a) {
  Real part[ExactSum::kCapacity + 1];
  const int parts = NonOverlappingParts(a, part);
  Real v = 0.0L;
  for (int k = 0; k < parts; ++k) v += part[k];
  return v;
}

// Multiplies every term of the sums by one power of two, 2^shift, so that the
// largest of them lies between 1 and 2, and returns shift (0 when all are
// zero). That changes no digit, but for terms 2^-16000 and more below the
// largest, which leave the range and change no decision taken here.
int ScaleNearOne(std::initializer_list<ExactSum*> sums) {
  Real largest = 0.0L;
  for (const ExactSum* q : sums) {
    for (int i = 0; i < q->n; ++i) largest = std::fmax(largest, std::fabs(q->term[i]));
  }
  if (largest == 0.0L) return 0;
  const int shift = -std::ilogb(largest);
  for (ExactSum* q : sums) {
    for (int i = 0; i < q->n; ++i) q->term[i] = std::ldexp(q->term[i], shift);
  }
  return shift;
}

// r^2 - (dx^2 + dy^2) on exact values, brought near 1 on their own (so that
// neither a tiny distance against large radii nor the reverse loses its
// square): the exact sign, and the value rounded, times 2^(2 shift).
struct SquareGap {
  int sign;
  Real value;
  int shift;
};

SquareGap RadiusSquareLessDistanceSquare(ExactSum r, ExactSum dx, ExactSum dy) {
  const int shift = ScaleNearOne({&r, &dx, &dy});
  const ExactSum gap = Plus(Times(r, r), Plus(Times(dx, dx), Times(dy, dy), 1.0L), -1.0L);
  return {Sign(gap), ValueOf(gap), shift};
}

// Whether circles that do not cross lie within 1e-9 (R1 + R2) of touching,
// decided on the exact values (dx and dy the exact differences of the
// centres, r1 and r2 the radii), with 1e-9 the decimal itself. With
// S = R1 + R2, s = |R1 - R2| and t = 10^9:
//   apart (d >= S):        d - S <= S / t  <=>  t^2 d^2 <= (S (t + 1))^2
//   one inside (d <= s):   s - d <= S / t  <=>  t s <= S or t^2 d^2 >= (t s - S)^2
// The values are first brought near 1 by one power of two, so that no square
// leaves the extended range.
bool GapWithinShare(ExactSum dx, ExactSum dy, Real r1, Real r2, bool apart) {
  ExactSum sum = Difference(r1, -r2);
  ExactSum spread = Difference(r1, r2);
  if (Sign(spread) < 0) spread = Plus(ExactSum{}, spread, -1.0L);
  ScaleNearOne({&dx, &dy, &sum, &spread});
  constexpr Real t = 1e9L;  // whole, so exact
  const ExactSum scaledD2 = Times(Plus(Times(dx, dx), Times(dy, dy), 1.0L), t * t);
  const auto beyond = [&](const ExactSum& bound) { return Sign(Plus(scaledD2, Times(bound, bound), -1.0L)) >= 0; };
  if (apart) {
    const ExactSum bound = Times(sum, t + 1.0L);
    return Sign(Plus(scaledD2, Times(bound, bound), -1.0L)) <= 0;
  }
  const ExactSum below = Plus(Times(spread, t), sum, -1.0L);
  return Sign(below) <= 0 || beyond(below);
}

Real Distance(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }

bool CoordinatesWithin(Point p, Point q, Real distance) {
  return std::fabs(p.x - q.x) <= distance && std::fabs(p.y - q.y) <= distance;
}

}  // namespace

bool CirclesCoincide(Circle C1, Circle C2) { return C1.M.x == C2.M.x && C1.M.y == C2.M.y && C1.R == C2.R; }

Real SceneSize(Circle C1, Circle C2) {
  return ((std::hypot(C1.M.x, C1.M.y) + std::hypot(C2.M.x, C2.M.y)) + C1.R) + C2.R;
}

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
  F.d = std::ldexp(d, -shift);
  const Point u{sdx / d, sdy / d};
  F.Direction = {u.y, -u.x};
  // a = (d^2 + R1^2 - R2^2) / 2d without the squares' cancellation. For
  // circles that miss each other by far (a huge radius against centres a
  // hair apart), the quotient could leave the extended range: such a foot
  // lies beyond every window, and a is taken as far as the range allows.
  const Real spread = r1 - r2;
  if (spread != 0.0L && std::ilogb(spread) + std::ilogb(sum) - std::ilogb(d) - shift > 12000) {
    F.a = std::copysign(0x1p12000L, spread);
  } else {
    const Real a = (d + spread * sum / d) / 2.0L;  // in the scaled lengths
    F.a = std::ldexp(a, -shift);
  }
  F.Foot = {C1.M.x + F.a * u.x, C1.M.y + F.a * u.y};

  // Whether they cross, from the signs of S^2 - d^2 and d^2 - s^2 on the
  // exact values: a rounded d could fall on either side of S or s. They are
  // taken in the scaled lengths, so that no sum of the largest values leaves
  // the range either.
  ExactSum exactDx = Difference(C2.M.x, C1.M.x);
  ExactSum exactDy = Difference(C2.M.y, C1.M.y);
  for (ExactSum* q : {&exactDx, &exactDy}) {
    for (int i = 0; i < q->n; ++i) q->term[i] = std::ldexp(q->term[i], shift);
  }
  const SquareGap outer = RadiusSquareLessDistanceSquare(Difference(r1, -r2), exactDx, exactDy);
  const SquareGap inner = RadiusSquareLessDistanceSquare(Difference(r1, r2), exactDx, exactDy);
  if (outer.sign > 0 && inner.sign < 0) {
    // h = sqrt((S^2 - d^2)(d^2 - s^2)) / 2d, each factor rounded once from its
    // exact value, so that h keeps its digits however close to tangent the
    // circles are; sqrt(d^2 - s^2) / d lies between 0 and 1, so nothing
    // leaves the range on the way. h below is in the scaled lengths.
    const Real ratio = std::sqrt(-inner.value) / std::ldexp(d, inner.shift);
    const Real h = std::ldexp(std::sqrt(outer.value) * ratio / 2.0L, -outer.shift);
    if (h <= kTouchingShare * sum) {
      F.count = 1;
      F.S1 = F.Foot;
      F.S2 = F.Foot;
    } else {
      F.count = 2;
      const Real across = std::ldexp(h, -shift);
      F.S1 = {F.Foot.x - across * F.Direction.x, F.Foot.y - across * F.Direction.y};
      F.S2 = {F.Foot.x + across * F.Direction.x, F.Foot.y + across * F.Direction.y};
    }
    return;
  }
  const bool apart = outer.sign <= 0;
  if (!GapWithinShare(exactDx, exactDy, r1, r2, apart)) return;
  // The middle of the two nearest points, measured from M1 along u: between
  // M1 + R1 u and M2 - R2 u for circles apart; for one inside the other,
  // between the points on the side of the larger circle that the smaller one
  // is nearest to (in the direction of u when C1 is the larger, against it
  // when C2 is).
  Real middle = 0.0L;  // in the scaled lengths
  if (apart) {
    middle = (spread + d) / 2.0L;
  } else if (r1 >= r2) {
    middle = (sum + d) / 2.0L;
  } else {
    middle = (d - sum) / 2.0L;
  }
  const Real m = std::ldexp(middle, -shift);
  F.count = 1;
  F.S1 = {C1.M.x + m * u.x, C1.M.y + m * u.y};
  F.S2 = F.S1;
}

void IntersectCircles(Circle C1, Circle C2, bool& intersect, Point& S1, Point& S2, std::int16_t& count) {
  intersect = false;
  CircleFrame frame;
  IntersectInFrame(C1, C2, frame);
  // Concentric circles have no single points to report: equal radii share
  // every point, different ones none.
  count = frame.concentric ? 0 : frame.count;
  if (count == 0) return;
  intersect = true;
  S1 = frame.S1;
  S2 = frame.S2;
  if (!WithinRadicalLineRange(C1, C2)) return;
  // The radical line's points, cut with C1, in place of the frame's where
  // they agree with them.
  std::int16_t onLine = 0;
  Point L1{};
  Point L2{};
  IntersectOnRadicalLine(C1, C2, onLine, L1, L2);
  // The frame's points are the exact ones to a few units in the last place
  // of the scene's size, far inside these margins: a point kept from the
  // radical line stays within kPointShare of the size of the exact one, and
  // within the touching share of both circles (half of it to the frame's
  // point, which lies within the other half of them). A coordinate below
  // kPointShare of the size is one whose exact value lies below it too (the
  // frame's does), so that a caller may show it as zero.
  const Real size = SceneSize(C1, C2);
  const Real agreeing = kPointShare * size * (1.0L - 0x1p-40L);
  const Real below = kPointShare * size;
  const Real onBoth = kTouchingShare * (C1.R + C2.R) / 2.0L;
  const auto keeps = [&](Point p, Point f) {
    const bool zerosAgree =
        (std::fabs(p.x) >= below || std::fabs(f.x) < below) && (std::fabs(p.y) >= below || std::fabs(f.y) < below);
    return CoordinatesWithin(p, f, agreeing) && Distance(p, f) <= onBoth && zerosAgree;
  };
  if (onLine == count && keeps(L1, frame.S1) && keeps(L2, frame.S2)) {
    S1 = L1;
    S2 = L2;
  }
}

}  // namespace geometry
