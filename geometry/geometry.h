#pragma once

// Plane geometry: points and vectors, the tolerance test, parametric lines,
// the quadratic solver and the intersections of a line with a circle and of
// two circles.
//
// Every routine is a pure computation on extended reals, each formula
// evaluated in the order it is written here, one rounding per operation.
// Inputs are taken by value and results come back through the reference
// parameters at the end of each list, so a result may be written into the
// very variable that was passed as an input.

#include <cstdint>

#include "platform/runtime/real.h"

namespace geometry {

// The extended real of the whole program; the runtime owns it.
using platform::Real;

struct Point {
  Real x;
  Real y;
};

struct Circle {
  Point M;  // centre
  Real R;   // radius
};

// The points P + t*D for real t. Lines made by LineFromEquation have a
// direction of length 1 up to the slight shortening that the tolerance term
// of VectorLength causes.
struct ParamLine {
  Point P;  // base point
  Point D;  // direction
};

// Tolerance for lengths and line coefficients: one unit in the last place
// above the extended value nearest to 1e-12 (it prints as
// 1.000000000000000000101e-12).
inline constexpr Real kLengthTolerance = 0x1.19799812dea1119ap-40L;

// Tolerance of the quadratic solver: the extended value nearest to 1e-6.
inline constexpr Real kSolverTolerance = 1e-6L;

// True exactly when eps > |a|: a value as large as eps is not near zero, and
// with eps = 0 nothing is.
bool IsNearZero(Real a, Real eps);

// L = sqrt((V.x*V.x + V.y*V.y) + kLengthTolerance); never below 1e-6, so a
// caller may divide by it.
void VectorLength(Point V, Real& L);

// R = (V / |V|) * len coordinate by coordinate, |V| as VectorLength gives it.
// The zero vector stays the zero vector.
void ScaleToLength(Point V, Real len, Point& R);

// R = U - V.
void Subtract(Point U, Point V, Point& R);

// R = a*U + b*V.
void Combine(Real a, Real b, Point U, Point V, Point& R);

// r = U.x*V.x + U.y*V.y.
void Dot(Point U, Point V, Real& r);

// R = L.P + t*L.D (Combine with a = 1).
void PointOnLine(ParamLine L, Real t, Point& R);

// The line a*x + b*y = c. Its direction is the normal (a, b) turned a quarter
// turn clockwise, (b, -a), scaled to length 1. Its base point is where it
// crosses the y axis, (0, c/b), unless |b| is below kLengthTolerance; then it
// is where it crosses the x axis, (c/a, 0).
//
// With both |a| and |b| below kLengthTolerance the equation describes no line
// (two concentric circles give such a radical line). Then nothing is divided:
// the base point is the origin and the direction is (b, -a) scaled as above,
// a vector of length below 1.5e-6 ((0, -0) when both are zero). Callers that
// can meet such an equation test the coefficients themselves.
void LineFromEquation(Real a, Real b, Real c, ParamLine& L);

// Real roots of a*t^2 + b*t + c = 0 with the tolerance kSolverTolerance for
// the tests on a, on b and on the discriminant. count is 0, 1 or 2; with 2,
// t1 < t2, with 1 both hold the same root. With count 0 (no real root, or a
// and b both near zero) t1 and t2 are left as they were.
void SolveQuadratic(Real a, Real b, Real c, std::int16_t& count, Real& t1, Real& t2);

// Cuts L, whose direction is taken to be of unit length, with C: count
// common points (0, 1 or 2) at the line parameters t1 <= t2, S1 = P + t1*D
// and S2 = P + t2*D, so S1 is the one reached first along D. With count 0,
// t1, t2, S1 and S2 are left as they were.
void IntersectLineCircle(ParamLine L, Circle C, std::int16_t& count, Real& t1, Real& t2, Point& S1, Point& S2);

// The equation A*x + B*y = C of the radical line of two circles: circle 1's
// equation minus circle 2's.
void RadicalLineEquation(Circle C1, Circle C2, Real& A, Real& B, Real& C);

// The radical line of two circles: the line on which all their common points
// lie, LineFromEquation of RadicalLineEquation.
void RadicalLine(Circle C1, Circle C2, ParamLine& L);

// The common points of two circles as the exact geometry of the two circles
// has them, decided by the points themselves. With d the distance of the
// centres, S = R1 + R2, s = |R1 - R2| and tol = kTouchingShare * S (the
// share the decimal 1e-9 itself), on the exact values of the circles:
//   - d = 0: concentric circles have no common point to report: count 0,
//     also when they are the same circle (CirclesCoincide tells that case
//     apart);
//   - s < d < S, the circles cross: two points, unless the half chord h (the
//     distance of each point from the foot of the radical line on the centre
//     line) is at most tol; then one point, the foot;
//   - they do not cross, but the gap between them (d - S when they lie apart,
//     s - d when one lies inside the other) is at most tol: one point, the
//     middle of the two circles' nearest points on the centre line;
//   - otherwise none.
// Whether they cross and how wide the gap is are decided without rounding, so
// a rounded d never puts circles on the wrong side; every point reported lies
// within tol of both circles.
//
// The points are those of the computation this header documents, the radical
// line cut with C1 (RadicalLine, IntersectLineCircle), wherever that one has
// the same count as the frame computation (IntersectInFrame) and its points
// lie near the frame's: each coordinate within kPointShare of SceneSize, and
// below that share only where the frame's is, and each point within half the
// touching share of R1 + R2.
// Where it does not (a radical line whose base point lies far away, a solver
// tolerance too coarse or too fine for the circles' size, circles nearly
// tangent or nearly coincident), the frame's count and points are taken, which
// are the exact ones to a few units in the last place of the scene's size.
// intersect is true exactly when count > 0; S1 and S2 are the points in the
// order of the radical line's direction (equal when there is one). count
// receives the number of points; the demonstration passes its
// IntersectionCount here. Whenever count is 0, S1 and S2 are left as they
// were.
void IntersectCircles(Circle C1, Circle C2, bool& intersect, Point& S1, Point& S2, std::int16_t& count);

// The share of R1 + R2 up to which circles that do not cross count as
// touching, and crossing ones with a shorter half chord as meeting in one
// point (the decision itself is taken on the exact decimal 1e-9).
inline constexpr Real kTouchingShare = 1e-9L;

// The size of a scene of two circles, |M1| + |M2| + R1 + R2: the points
// IntersectCircles reports are the exact ones to within kPointShare of it in
// each coordinate, and a coordinate below that share is no digit the
// computation promises: its exact value lies below the share as well (to a
// few units in the last place of the size), so it may be shown as 0.
Real SceneSize(Circle C1, Circle C2);
inline constexpr Real kPointShare = 1e-12L;

// The same centre and the same radius, value for value.
bool CirclesCoincide(Circle C1, Circle C2);

// Two circles in the frame of their centre line: u the unit vector from M1 to
// M2, d the distance of the centres, a = (d + (R1 - R2)(R1 + R2) / d) / 2 the
// foot of the radical line on the centre line (Foot = M1 + a*u), and the half
// chord h = sqrt((S^2 - d^2)(d^2 - s^2)) / 2d across it, whose two factors are
// formed without rounding. Direction is u turned a quarter turn clockwise, the
// direction the radical line has when RadicalLine makes it. Each value is
// rounded once or a few times, never cancelled away, whatever the circles'
// size and distance from the origin.
struct CircleFrame {
  bool concentric;  // d = 0: no centre line, no radical line; the rest is zero
  Real d;
  Real a;
  Point Foot;
  Point Direction;
  std::int16_t count;  // by the rule of IntersectCircles
  Point S1;            // Foot - h*Direction; with count 1 the one point
  Point S2;            // Foot + h*Direction; with count 1 the one point
};
void IntersectInFrame(Circle C1, Circle C2, CircleFrame& F);

}  // namespace geometry
