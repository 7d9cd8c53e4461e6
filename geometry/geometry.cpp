// Plane geometry: vectors, lines, the quadratic solver and the intersections;
// every formula is evaluated in the order it is written, nothing reordered.

#include "geometry/geometry.h"

#include <cmath>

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

void IntersectCircles(Circle C1, Circle C2, bool& intersect, Point& S1, Point& S2, std::int16_t& count) {
  intersect = false;

  Real A;
  Real B;
  Real C;
  RadicalLineEquation(C1, C2, A, B, C);
  if (IsNearZero(A, kLengthTolerance) && IsNearZero(B, kLengthTolerance)) {
    // Concentric circles: no radical line, and no single points to report
    // (equal radii share every point, different ones none).
    count = 0;
    return;
  }

  ParamLine L;
  LineFromEquation(A, B, C, L);
  // The line is always cut with the first circle; the second enters only
  // through the line. The line parameters are not passed on.
  Real t1 = 0.0L;
  Real t2 = 0.0L;
  std::int16_t found = 0;
  IntersectLineCircle(L, C1, found, t1, t2, S1, S2);
  count = found;
  if (found > 0) intersect = true;
}

}  // namespace geometry
