// The plane geometry: vectors, the tolerance test, lines, the quadratic
// solver and the line/circle and circle/circle intersections.
//
// Exact expectations are hex-float literals of the extended results. They were
// computed independently by tools/geometry_reference.py, which redoes every
// operation on exact rationals rounded to 64-bit significands in the order the
// formulas are written.
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "support/circle_intersection.h"

namespace {

using geometry::Circle;
using geometry::ParamLine;
using geometry::Point;
using geometry::Real;
using testsupport::CircleIntersection;
using testsupport::IntersectedCircles;

std::string Hex(Real v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%La", v);
  return buf;
}

std::string Hex(Point p) { return "(" + Hex(p.x) + ", " + Hex(p.y) + ")"; }

// Bit for bit, the sign of a zero included.
::testing::AssertionResult Same(Real got, Real want) {
  if (got == want && std::signbit(got) == std::signbit(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Hex(got) << ", want " << Hex(want);
}

::testing::AssertionResult Same(Point got, Point want) {
  if (Same(got.x, want.x) && Same(got.y, want.y)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Hex(got) << ", want " << Hex(want);
}

// Unmasks the faults the program runs with, so that a division by zero,
// an invalid operation or an overflow would end the test binary at once.
class FpFaultsUnmasked {
 public:
  FpFaultsUnmasked() {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  ~FpFaultsUnmasked() {
    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  FpFaultsUnmasked(const FpFaultsUnmasked&) = delete;
  FpFaultsUnmasked& operator=(const FpFaultsUnmasked&) = delete;
};

// Values the solver and line routines leave alone when they find nothing.
constexpr Real kUntouched = 123.25L;
constexpr Point kUntouchedPoint{-77.5L, 88.75L};

const Circle kDemoCircle1{{1.6L, 0.4L}, 7.2L};
const Circle kDemoCircle2{{-4.8L, -0.7L}, 5.5L};

// The demonstration's common points, circle 1 first.
constexpr Point kDemoS1{-0x1.2c4f61ba1fe98234p+1L, -0x1.67d340cb4612e244p+2L};
constexpr Point kDemoS2{-0x1.08599d44155e336ap+2L, 0x1.3095075d939871p+2L};

Real PowerAbove(Point S, Circle C) {
  const Real dx = S.x - C.M.x;
  const Real dy = S.y - C.M.y;
  return ((dx * dx) + (dy * dy)) - (C.R * C.R);
}

// ------------------------------------------------------------ tolerances

TEST(Tolerances, AreStoredWithTheirExactBits) {
  // One unit in the last place above the extended value nearest to 1e-12.
  EXPECT_TRUE(Same(geometry::kLengthTolerance, 0x1.19799812dea1119ap-40L));
  EXPECT_TRUE(Same(geometry::kLengthTolerance, std::nextafter(1e-12L, 1.0L)));
  char text[40];
  std::snprintf(text, sizeof text, "%.21Le", geometry::kLengthTolerance);
  EXPECT_STREQ(text, "1.000000000000000000101e-12");
  // The extended value nearest to 1e-6.
  EXPECT_TRUE(Same(geometry::kSolverTolerance, 0x1.0c6f7a0b5ed8d36cp-20L));
}

TEST(Tolerances, DemonstrationValuesAreExtendedNotDoubleLiterals) {
  EXPECT_TRUE(Same(kDemoCircle1.M.x, 0x1.999999999999999ap+0L));
  EXPECT_NE(kDemoCircle1.M.x, static_cast<Real>(1.6));
  char text[40];
  std::snprintf(text, sizeof text, "%.24Lf", kDemoCircle1.M.x);
  EXPECT_STREQ(text, "1.600000000000000000021684");
}

// ------------------------------------------------------------ IsNearZero

TEST(IsNearZero, IsTrueOnlyStrictlyInsideTheTolerance) {
  struct Case {
    Real a, eps;
    bool near;
  };
  const Case cases[] = {
      {-5e-7L, 1e-6L, true},
      {1e-6L, 1e-6L, false},
      {-1e-6L, 1e-6L, false},
      {std::nextafter(1e-6L, 0.0L), 1e-6L, true},
      {-std::nextafter(1e-6L, 0.0L), 1e-6L, true},
      {0.0L, 0.0L, false},
      {-0.0L, 0.0L, false},
      {0.0L, 0x1p-16445L, true},
      {std::nanl(""), 1.0L, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(geometry::IsNearZero(c.a, c.eps), c.near) << Hex(c.a) << " against " << Hex(c.eps);
  }
}

// ---------------------------------------------------------------- vectors

TEST(VectorLength, AddsTheToleranceUnderTheRoot) {
  Real L = 0.0L;
  geometry::VectorLength({0.0L, 0.0L}, L);
  EXPECT_TRUE(Same(L, 1e-6L));  // the root of the tolerance rounds to the extended 1e-6
  geometry::VectorLength({3.0L, 4.0L}, L);
  EXPECT_TRUE(Same(L, 0x1.400000000007097p+2L));
  EXPECT_NEAR(static_cast<double>((L - 5.0L) * 1e13L), 1.0, 5e-6);  // 5 + 1e-13 to within an ulp of 5
  geometry::VectorLength({-3.0L, -4.0L}, L);
  EXPECT_TRUE(Same(L, 0x1.400000000007097p+2L));
}

TEST(ScaleToLength, ShortensSlightlyByTheTolerance) {
  Point R{};
  geometry::ScaleToLength({3.0L, 4.0L}, 10.0L, R);
  EXPECT_TRUE(Same(R, {0x1.7ffffffffff78e46p+2L, 0x1.fffffffffff4bdb2p+2L}));
  EXPECT_NEAR(static_cast<double>((6.0L - R.x) * 1e13L), 1.2, 1e-6);
  EXPECT_NEAR(static_cast<double>((8.0L - R.y) * 1e13L), 1.6, 1e-6);

  geometry::ScaleToLength({1.0L, 0.0L}, 1.0L, R);
  EXPECT_TRUE(Same(R, {0x1.fffffffffee68668p-1L, 0.0L}));
  EXPECT_NEAR(static_cast<double>((1.0L - R.x) * 1e13L), 5.0, 1e-6);
}

TEST(ScaleToLength, KeepsTheZeroVector) {
  for (const Real len : {0.0L, 1.0L, -3.5L, 1e300L}) {
    Point R{kUntouchedPoint};
    geometry::ScaleToLength({0.0L, 0.0L}, len, R);
    EXPECT_EQ(R.x, 0.0L) << Hex(len);
    EXPECT_EQ(R.y, 0.0L) << Hex(len);
  }
}

TEST(VectorArithmetic, RoundsEachProductBeforeTheSum) {
  // (1 + 2^-40)^2 = 1 + 2^-39 + 2^-80 needs more than 64 bits: rounded on its
  // own it loses the 2^-80, so the sum with -(1 + 2^-39) is exactly zero.
  // A fused multiply-add would leave 2^-80.
  const Real u = 1.0L + 0x1p-40L;
  const Real v = -(1.0L + 0x1p-39L);
  Point R{kUntouchedPoint};
  geometry::Combine(u, 1.0L, {u, u}, {v, v}, R);
  EXPECT_TRUE(Same(R, {0.0L, 0.0L}));
  Real r = kUntouched;
  geometry::Dot({u, 1.0L}, {u, v}, r);
  EXPECT_TRUE(Same(r, 0.0L));
}

TEST(VectorArithmetic, GivesTheWrittenResults) {
  Point R{};
  geometry::Subtract({5.5L, -1.0L}, {2.25L, 3.0L}, R);
  EXPECT_TRUE(Same(R, {3.25L, -4.0L}));
  geometry::Combine(2.0L, -3.0L, {1.0L, 4.0L}, {0.5L, 2.0L}, R);
  EXPECT_TRUE(Same(R, {0.5L, 2.0L}));
  Real r = 0.0L;
  geometry::Dot({3.0L, -2.0L}, {4.0L, 5.0L}, r);
  EXPECT_TRUE(Same(r, 2.0L));
  geometry::PointOnLine({{1.0L, 2.0L}, {0.5L, -0.25L}}, 4.0L, R);
  EXPECT_TRUE(Same(R, {3.0L, 1.0L}));
  // P + t*D, rounded as Combine rounds it: 0.1*3 is rounded before the sum.
  geometry::PointOnLine({{1.0L, 0.0L}, {0.1L, 0.0L}}, 3.0L, R);
  EXPECT_TRUE(Same(R.x, 1.0L + (0.1L * 3.0L)));
}

TEST(VectorArithmetic, AnOutputMayBeAnInput) {
  const Point U{0.1L, -2.7L};
  const Point V{3.3L, 1e-5L};
  Point want{};
  Point same{};

  geometry::ScaleToLength(U, 2.5L, want);
  same = U;
  geometry::ScaleToLength(same, 2.5L, same);
  EXPECT_TRUE(Same(same, want));

  geometry::Subtract(U, V, want);
  same = U;
  geometry::Subtract(same, V, same);
  EXPECT_TRUE(Same(same, want));
  same = V;
  geometry::Subtract(U, same, same);
  EXPECT_TRUE(Same(same, want));
  same = U;
  geometry::Subtract(same, same, same);
  EXPECT_TRUE(Same(same, {0.0L, 0.0L}));

  geometry::Combine(0.3L, -1.7L, U, V, want);
  same = U;
  geometry::Combine(0.3L, -1.7L, same, V, same);
  EXPECT_TRUE(Same(same, want));
  same = V;
  geometry::Combine(0.3L, -1.7L, U, same, same);
  EXPECT_TRUE(Same(same, want));

  ParamLine line{U, V};
  geometry::PointOnLine(line, 0.7L, want);
  geometry::PointOnLine(line, 0.7L, line.P);
  EXPECT_TRUE(Same(line.P, want));
}

// ------------------------------------------------------- LineFromEquation

TEST(LineFromEquation, GivesBasePointOnAnAxisAndTheClockwiseUnitDirection) {
  struct Case {
    const char* name;
    Real a, b, c;
    Point P, D;
  };
  const Case cases[] = {
      // Horizontal line y = 3: the direction's y is the negated zero.
      {"(0, 2, 6)", 0.0L, 2.0L, 6.0L, {0.0L, 3.0L}, {0x1.ffffffffffb9a19cp-1L, -0.0L}},
      // Vertical line x = 2: the direction points down.
      {"(3, 0, 6)", 3.0L, 0.0L, 6.0L, {2.0L, 0.0L}, {0.0L, -0x1.ffffffffffe0b998p-1L}},
      {"(1, 1, 2)", 1.0L, 1.0L, 2.0L, {0.0L, 2.0L}, {0x1.6a09e667f35944d4p-1L, -0x1.6a09e667f35944d4p-1L}},
      // A coefficient below the tolerance is still used for the direction.
      {"(1e-13, 1, 5)", 1e-13L, 1.0L, 5.0L, {0.0L, 5.0L}, {0x1.fffffffffee68668p-1L, -0x1.c25c26849670859ep-44L}},
      {"(1, 1e-13, 5)", 1.0L, 1e-13L, 5.0L, {5.0L, 0.0L}, {0x1.c25c26849670859ep-44L, -0x1.fffffffffee68668p-1L}},
      // The demonstration's radical line, its coefficients as literals: the
      // base point is the extended value nearest to -212/11.
      {"(-12.8, -2.2, 42.4)",
       -12.8L,
       -2.2L,
       42.4L,
       {0.0L, -0x1.345d1745d1745d18p+4L},
       {-0x1.5ae9c819d49dbdf2p-3L, 0x1.f899dd3cd82b42d4p-1L}},
      // A coefficient exactly at the tolerance is not near zero.
      {"(1, tolerance, 5)",
       1.0L,
       geometry::kLengthTolerance,
       5.0L,
       {0.0L, 0x1.2309ce53fffffffep+42L},
       {0x1.19799812de065386p-40L, -0x1.fffffffffee68668p-1L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamLine L{kUntouchedPoint, kUntouchedPoint};
    geometry::LineFromEquation(c.a, c.b, c.c, L);
    EXPECT_TRUE(Same(L.P, c.P));
    EXPECT_TRUE(Same(L.D, c.D));
  }
}

TEST(LineFromEquation, MatchesTheWrittenShortenings) {
  ParamLine L{};
  geometry::LineFromEquation(0.0L, 2.0L, 6.0L, L);
  EXPECT_NEAR(static_cast<double>((1.0L - L.D.x) * 1e13L), 1.25, 1e-6);
  geometry::LineFromEquation(3.0L, 0.0L, 6.0L, L);
  EXPECT_NEAR(static_cast<double>((1.0L + L.D.y) * 1e14L), 5.6, 0.06);  // 1 - 1/18 * 1e-12
  geometry::LineFromEquation(1.0L, 1.0L, 2.0L, L);
  EXPECT_NEAR(static_cast<double>((1.0L - L.D.x * std::sqrt(2.0L)) * 1e13L), 2.5, 1e-6);
  geometry::LineFromEquation(-12.8L, -2.2L, 42.4L, L);
  EXPECT_NEAR(static_cast<double>(L.P.y), -212.0 / 11.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(L.D.x), -0.169391, 1e-6);
  EXPECT_NEAR(static_cast<double>(L.D.y), 0.985549, 1e-6);
}

TEST(LineFromEquation, MayNormaliseIntoItsOwnInputs) {
  // The coefficients are values, so the line may overwrite the variables
  // they came from.
  ParamLine want{};
  geometry::LineFromEquation(-12.8L, -2.2L, 42.4L, want);
  ParamLine L{{-12.8L, -2.2L}, {42.4L, 0.0L}};
  geometry::LineFromEquation(L.P.x, L.P.y, L.D.x, L);
  EXPECT_TRUE(Same(L.P, want.P));
  EXPECT_TRUE(Same(L.D, want.D));
}

TEST(LineFromEquation, WithoutALineDividesByNothing) {
  // Both coefficients below the tolerance: no division, even by an exact
  // zero, with the program's floating-point faults unmasked; the base point
  // is the origin and the direction all but vanishes.
  struct Case {
    Real a, b, c;
  };
  const Case cases[] = {
      {0.0L, 0.0L, 5.0L},    {0.0L, 0.0L, 0.0L},     {-0.0L, 0.0L, -3.0L},       {1e-13L, 0.0L, 5.0L},
      {0.0L, -1e-13L, 5.0L}, {1e-13L, 1e-13L, 1.0L}, {9e-13L, -9e-13L, 1e4000L}, {0x1p-16445L, 0.0L, 1e4931L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.a) + " " + Hex(c.b) + " " + Hex(c.c));
    ParamLine L{kUntouchedPoint, kUntouchedPoint};
    {
      FpFaultsUnmasked faults;
      geometry::LineFromEquation(c.a, c.b, c.c, L);
    }
    EXPECT_TRUE(Same(L.P, {0.0L, 0.0L}));
    Point D{};
    geometry::ScaleToLength({c.b, -c.a}, 1.0L, D);
    EXPECT_TRUE(Same(L.D, D));
    EXPECT_LT(std::fabs(L.D.x), 1.5e-6L);
    EXPECT_LT(std::fabs(L.D.y), 1.5e-6L);
  }
  ParamLine L{};
  geometry::LineFromEquation(0.0L, 0.0L, 5.0L, L);
  EXPECT_TRUE(Same(L.D, {0.0L, -0.0L}));
}

// --------------------------------------------------------- SolveQuadratic

TEST(SolveQuadratic, FindsRootsInAscendingOrder) {
  struct Case {
    const char* name;
    Real a, b, c;
    std::int16_t count;
    Real t1, t2;  // kUntouched when they must not be written
  };
  const Case cases[] = {
      {"two roots, exchanged", 1.0L, -3.0L, 2.0L, 2, 1.0L, 2.0L},
      {"two roots, a < 0", -1.0L, 3.0L, -2.0L, 2, 1.0L, 2.0L},
      {"double root", 1.0L, 2.0L, 1.0L, 1, -1.0L, -1.0L},
      {"no real root", 1.0L, 0.0L, 1.0L, 0, kUntouched, kUntouched},
      {"linear", 0.0L, 2.0L, -4.0L, 1, 2.0L, 2.0L},
      {"a near zero: linear", 5e-7L, 2.0L, -4.0L, 1, 2.0L, 2.0L},
      {"a near zero below zero: linear", -5e-7L, 2.0L, -4.0L, 1, 2.0L, 2.0L},
      {"a and b zero", 0.0L, 0.0L, 5.0L, 0, kUntouched, kUntouched},
      {"every t would do", 0.0L, 0.0L, 0.0L, 0, kUntouched, kUntouched},
      {"a and b near zero", 5e-7L, -5e-7L, 1.0L, 0, kUntouched, kUntouched},
      // a at the tolerance is not near zero: a genuine quadratic.
      {"a at the tolerance", 1e-6L, 1.0L, 0.0L, 2, -0x1.e847fffffffffffep+19L, 0.0L},
      // With b near zero but a not, the equation stays quadratic.
      {"b near zero", 1.0L, 5e-7L, -4.0L, 2, -0x1.00000218def649bp+1L, 0x1.fffffbce421c3868p+0L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t count = -1;
    Real t1 = kUntouched;
    Real t2 = kUntouched;
    geometry::SolveQuadratic(c.a, c.b, c.c, count, t1, t2);
    EXPECT_EQ(count, c.count);
    EXPECT_TRUE(Same(t1, c.t1));
    EXPECT_TRUE(Same(t2, c.t2));
  }
}

TEST(SolveQuadratic, CountsASmallDiscriminantAsZero) {
  std::int16_t count = -1;
  Real t1 = kUntouched;
  Real t2 = kUntouched;

  // Delta = -8e-7: within the tolerance, a double root.
  const Real cNear = 1.0L + 2e-7L;
  EXPECT_TRUE(Same((2.0L * 2.0L) - ((1.0L * 4.0L) * cNear), -0x1.ad7f29abcbp-21L));
  geometry::SolveQuadratic(1.0L, 2.0L, cNear, count, t1, t2);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(Same(t1, -1.0L));
  EXPECT_TRUE(Same(t2, -1.0L));

  // Delta = 1.2e-6: outside, two roots -1 -+ sqrt(3e-7).
  const Real cFar = 1.0L - 3e-7L;
  EXPECT_TRUE(Same((2.0L * 2.0L) - ((1.0L * 4.0L) * cFar), 0x1.421f5f40d84p-20L));
  geometry::SolveQuadratic(1.0L, 2.0L, cFar, count, t1, t2);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(Same(t1, -0x1.0023e54278c5ab6p+0L));
  EXPECT_TRUE(Same(t2, -0x1.ffb8357b0e74a93ep-1L));
  EXPECT_NEAR(static_cast<double>(t1 + 1.0L), -5.477e-4, 1e-7);
  EXPECT_NEAR(static_cast<double>(t2 + 1.0L), 5.477e-4, 1e-7);
}

TEST(SolveQuadratic, TheToleranceItselfIsNotNearZero) {
  // b = 0, c = -+eps/4 make the discriminant exactly +-eps; one step inside
  // it is a double root at -0.
  const Real eps = geometry::kSolverTolerance;
  std::int16_t count = -1;
  Real t1 = kUntouched;
  Real t2 = kUntouched;

  geometry::SolveQuadratic(1.0L, 0.0L, -eps / 4.0L, count, t1, t2);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(Same(t1, -0x1.0624dd2f1a9fbe78p-11L));  // -sqrt(eps) / 2
  EXPECT_TRUE(Same(t2, 0x1.0624dd2f1a9fbe78p-11L));

  t1 = t2 = kUntouched;
  geometry::SolveQuadratic(1.0L, 0.0L, eps / 4.0L, count, t1, t2);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Same(t1, kUntouched));
  EXPECT_TRUE(Same(t2, kUntouched));

  for (const Real c : {-std::nextafter(eps, 0.0L) / 4.0L, std::nextafter(eps, 0.0L) / 4.0L}) {
    geometry::SolveQuadratic(1.0L, 0.0L, c, count, t1, t2);
    EXPECT_EQ(count, 1) << Hex(c);
    EXPECT_TRUE(Same(t1, -0.0L));
    EXPECT_TRUE(Same(t2, -0.0L));
  }
}

// ---------------------------------------------------- IntersectLineCircle

TEST(IntersectLineCircle, CutsTouchesOrMissesTheUnitCircle) {
  const Circle unit{{0.0L, 0.0L}, 1.0L};
  struct Case {
    const char* name;
    Point P;
    std::int16_t count;
    Real t1, t2;
    Point S1, S2;
  };
  const Case cases[] = {
      {"through the centre", {0.0L, 0.0L}, 2, -1.0L, 1.0L, {-1.0L, 0.0L}, {1.0L, 0.0L}},
      {"tangent", {0.0L, 1.0L}, 1, -0.0L, -0.0L, {0.0L, 1.0L}, {0.0L, 1.0L}},
      {"outside", {0.0L, 2.0L}, 0, kUntouched, kUntouched, kUntouchedPoint, kUntouchedPoint},
      {"from behind", {-3.0L, 0.0L}, 2, 2.0L, 4.0L, {-1.0L, 0.0L}, {1.0L, 0.0L}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t count = -1;
    Real t1 = kUntouched;
    Real t2 = kUntouched;
    Point S1{kUntouchedPoint};
    Point S2{kUntouchedPoint};
    geometry::IntersectLineCircle({c.P, {1.0L, 0.0L}}, unit, count, t1, t2, S1, S2);
    EXPECT_EQ(count, c.count);
    EXPECT_TRUE(Same(t1, c.t1));
    EXPECT_TRUE(Same(t2, c.t2));
    EXPECT_TRUE(Same(S1, c.S1));
    EXPECT_TRUE(Same(S2, c.S2));
  }
}

TEST(IntersectLineCircle, TouchesWithinAQuarterOfTheSolverTolerance) {
  // Distance h from the centre: one point while |1 - h^2| < 2.5e-7.
  const Circle unit{{0.0L, 0.0L}, 1.0L};
  struct Case {
    Real h;
    std::int16_t count;
  };
  const Case cases[] = {{1.0L - 1e-7L, 1}, {1.0L + 1e-7L, 1}, {1.0L - 2e-7L, 2}, {1.0L + 2e-7L, 0}};
  for (const Case& c : cases) {
    std::int16_t count = -1;
    Real t1 = kUntouched;
    Real t2 = kUntouched;
    Point S1{kUntouchedPoint};
    Point S2{kUntouchedPoint};
    geometry::IntersectLineCircle({{0.0L, c.h}, {1.0L, 0.0L}}, unit, count, t1, t2, S1, S2);
    EXPECT_EQ(count, c.count) << Hex(c.h);
    if (count == 1) {
      EXPECT_TRUE(Same(S1, {0.0L, c.h}));
    }
  }
}

TEST(IntersectLineCircle, OrdersThePointsAlongTheDirection) {
  const Circle C{{2.0L, -1.0L}, 3.0L};
  std::int16_t count = -1;
  Real t1 = 0.0L;
  Real t2 = 0.0L;
  Point forward1{};
  Point forward2{};
  Point back1{};
  Point back2{};
  geometry::IntersectLineCircle({{0.0L, 0.0L}, {0.6L, 0.8L}}, C, count, t1, t2, forward1, forward2);
  ASSERT_EQ(count, 2);
  EXPECT_LT(t1, t2);
  geometry::IntersectLineCircle({{0.0L, 0.0L}, {-0.6L, -0.8L}}, C, count, t1, t2, back1, back2);
  ASSERT_EQ(count, 2);
  EXPECT_LT(t1, t2);
  EXPECT_TRUE(Same(back1, forward2));
  EXPECT_TRUE(Same(back2, forward1));
}

TEST(IntersectLineCircle, CutsTheDemonstrationsRadicalLineWithItsFirstCircle) {
  ParamLine L{};
  geometry::RadicalLine(kDemoCircle1, kDemoCircle2, L);
  std::int16_t count = -1;
  Real t1 = 0.0L;
  Real t2 = 0.0L;
  Point S1{};
  Point S2{};
  geometry::IntersectLineCircle(L, kDemoCircle1, count, t1, t2, S1, S2);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(Same(t1, 0x1.bb383d485f0f04acp+3L));
  EXPECT_TRUE(Same(t2, 0x1.8625b1084e8b7beep+4L));
  EXPECT_NEAR(static_cast<double>(t1), 13.8506, 5e-5);
  EXPECT_NEAR(static_cast<double>(t2), 24.3842, 5e-5);
  EXPECT_TRUE(Same(S1, kDemoS1));
  EXPECT_TRUE(Same(S2, kDemoS2));
}

TEST(IntersectLineCircle, MayWriteItsPointsIntoItsInputs) {
  ParamLine L{};
  geometry::RadicalLine(kDemoCircle1, kDemoCircle2, L);
  Circle C = kDemoCircle1;
  std::int16_t count = -1;
  Real t1 = 0.0L;
  Real t2 = 0.0L;
  geometry::IntersectLineCircle(L, C, count, t1, t2, L.P, C.M);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(Same(L.P, kDemoS1));
  EXPECT_TRUE(Same(C.M, kDemoS2));
}

// ---------------------------------------------------- circle intersection

TEST(RadicalLine, OfTheDemonstrationsCircles) {
  Real A = 0.0L;
  Real B = 0.0L;
  Real C = 0.0L;
  geometry::RadicalLineEquation(kDemoCircle1, kDemoCircle2, A, B, C);
  EXPECT_TRUE(Same(A, -12.8L));
  EXPECT_TRUE(Same(B, -2.2L));
  // The squares are rounded one by one: three units in the last place below
  // the extended 42.4.
  EXPECT_TRUE(Same(C, 0x1.533333333333333p+5L));
  EXPECT_NEAR(static_cast<double>(C), 42.4, 1e-15);

  ParamLine L{};
  geometry::RadicalLine(kDemoCircle1, kDemoCircle2, L);
  EXPECT_TRUE(Same(L.P, {0.0L, -0x1.345d1745d1745d14p+4L}));
  EXPECT_TRUE(Same(L.D, {-0x1.5ae9c819d49dbdf2p-3L, 0x1.f899dd3cd82b42d4p-1L}));
  EXPECT_NEAR(static_cast<double>(L.P.y), -212.0 / 11.0, 1e-15);
}

TEST(RadicalLine, CrossesTheXAxisWhenTheCentresAreLevel) {
  struct Case {
    Circle C1, C2;
    Real x;
  };
  const Case cases[] = {
      {{{0.0L, 0.0L}, 5.0L}, {{8.0L, 0.0L}, 5.0L}, 4.0L},
      {{{0.0L, 0.0L}, 1.0L}, {{5.0L, 0.0L}, 1.0L}, 2.5L},
      {{{0.0L, 0.0L}, 5.0L}, {{1.0L, 0.0L}, 1.0L}, 12.5L},
  };
  for (const Case& c : cases) {
    ParamLine L{};
    geometry::RadicalLine(c.C1, c.C2, L);
    EXPECT_TRUE(Same(L.P, {c.x, 0.0L}));
    EXPECT_TRUE(Same(L.D.x, 0.0L));
    EXPECT_LT(L.D.y, -0.999999999L);
  }
}

TEST(IntersectCircles, FindsTheDemonstrationsTwoPoints) {
  const auto [intersect, S1, S2, count] = IntersectedCircles(kDemoCircle1, kDemoCircle2);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(intersect);
  EXPECT_TRUE(Same(S1, kDemoS1));
  EXPECT_TRUE(Same(S2, kDemoS2));
  EXPECT_NEAR(static_cast<double>(S1.x), -2.346173, 5e-7);
  EXPECT_NEAR(static_cast<double>(S1.y), -5.622269, 5e-7);
  EXPECT_NEAR(static_cast<double>(S2.x), -4.130470, 5e-7);
  EXPECT_NEAR(static_cast<double>(S2.y), 4.759096, 5e-7);
  for (const Point& S : {S1, S2}) {
    for (const Circle& C : {kDemoCircle1, kDemoCircle2}) {
      EXPECT_LT(std::fabs(PowerAbove(S, C)), 4e-12L) << Hex(S);
    }
  }
  // These are the radical line's points, kept: they lie within about
  // 1.7e-14 of the scene's size (19.2) of the frame's, far inside 1e-12.
  geometry::CircleFrame frame{};
  geometry::IntersectInFrame(kDemoCircle1, kDemoCircle2, frame);
  const Real worst = std::fmax(std::fmax(std::fabs(S1.x - frame.S1.x), std::fabs(S1.y - frame.S1.y)),
                               std::fmax(std::fabs(S2.x - frame.S2.x), std::fabs(S2.y - frame.S2.y)));
  EXPECT_LT(worst / geometry::SceneSize(kDemoCircle1, kDemoCircle2), 2e-14L);
  EXPECT_GT(worst, 0.0L);
}

TEST(IntersectCircles, SwappingTheCirclesSwapsThePoints) {
  const auto [intersect, S1, S2, count] = IntersectedCircles(kDemoCircle2, kDemoCircle1);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(intersect);
  // The same points up to the last digits: the base point differs by an ulp.
  EXPECT_TRUE(Same(S1, kDemoS2));
  EXPECT_TRUE(Same(S2, {-0x1.2c4f61ba1fe98238p+1L, kDemoS1.y}));
  EXPECT_NEAR(static_cast<double>(S2.x - kDemoS1.x), 0.0, 1e-17);
}

TEST(IntersectCircles, TwoPointsOffTheLastDigits) {
  // The direction is shortened by the length tolerance, so the points miss
  // (4, +-3) by about 6e-15.
  const auto [intersect, S1, S2, count] = IntersectedCircles({{0.0L, 0.0L}, 5.0L}, {{8.0L, 0.0L}, 5.0L});
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(intersect);
  EXPECT_TRUE(Same(S1, {4.0L, 0x1.7fffffffffff2ce6p+1L}));
  EXPECT_TRUE(Same(S2, {4.0L, -0x1.7fffffffffff2ce6p+1L}));
  // 3 * (1 - 0.5e-12 / 16^2), the relative shortening of the direction.
  EXPECT_NEAR(static_cast<double>((3.0L - S1.y) * 1e15L), 5.859375, 1e-3);
}

// A pair of circles and the points IntersectCircles must find.
struct IntersectionCase {
  const char* name;
  Circle C1, C2;
  std::int16_t count;
  Point S1, S2;
};

// IntersectCircles on the case's circles with the faults unmasked, its
// out-parameters holding the opposite of the expected `intersect`,
// kUntouchedPoint and a count of 7, so that each it must set is seen set.
CircleIntersection IntersectedWithFaultsUnmasked(const IntersectionCase& c) {
  FpFaultsUnmasked faults;
  return IntersectedCircles(c.C1, c.C2, {c.count == 0, kUntouchedPoint, kUntouchedPoint, 7});
}

// Each coordinate within 1e-12 of the scene's size of the exact point, as
// promised.
void ExpectNearTheExactPoints(const IntersectionCase& c, const CircleIntersection& got) {
  const Real promised = 1e-12L * geometry::SceneSize(c.C1, c.C2);
  for (const auto& [S, exact] : {std::pair{got.S1, c.S1}, std::pair{got.S2, c.S2}}) {
    EXPECT_LE(std::fabs(S.x - exact.x), promised) << Hex(S);
    EXPECT_LE(std::fabs(S.y - exact.y), promised) << Hex(S);
  }
}

TEST(IntersectCircles, TouchingApartNestedAndConcentric) {
  const Point untouched = kUntouchedPoint;
  const IntersectionCase cases[] = {
      {"touching from outside", {{0.0L, 0.0L}, 1.0L}, {{2.0L, 0.0L}, 1.0L}, 1, {1.0L, 0.0L}, {1.0L, 0.0L}},
      {"touching from inside", {{0.0L, 0.0L}, 2.0L}, {{1.0L, 0.0L}, 1.0L}, 1, {2.0L, 0.0L}, {2.0L, 0.0L}},
      {"apart", {{0.0L, 0.0L}, 1.0L}, {{5.0L, 0.0L}, 1.0L}, 0, untouched, untouched},
      {"second inside the first", {{0.0L, 0.0L}, 5.0L}, {{1.0L, 0.0L}, 1.0L}, 0, untouched, untouched},
      {"first inside the second", {{1.0L, 0.0L}, 1.0L}, {{0.0L, 0.0L}, 5.0L}, 0, untouched, untouched},
      {"concentric", {{1.6L, 0.4L}, 7.2L}, {{1.6L, 0.4L}, 5.5L}, 0, untouched, untouched},
      {"the same circle", {{1.6L, 0.4L}, 7.2L}, {{1.6L, 0.4L}, 7.2L}, 0, untouched, untouched},
  };
  for (const IntersectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CircleIntersection got = IntersectedWithFaultsUnmasked(c);
    EXPECT_EQ(got.count, c.count);
    EXPECT_EQ(got.intersect, c.count > 0);
    EXPECT_TRUE(Same(got.S1, c.S1));
    EXPECT_TRUE(Same(got.S2, c.S2));
  }
}

// The rule at its edges: circles that cross meet in two points unless their
// half chord is at most 1e-9 (R1 + R2), then in one, the foot of the radical
// line on the centre line; circles that do not cross touch while their gap is
// at most that share, at the middle of the gap. Every point within the share
// of both circles, and within 1e-12 of the scene's size of the exact one (the
// expectations: the exact points, as tools/geometry_reference.py gives them).
TEST(IntersectCircles, TheCountAndThePointsFollowTheGapAndTheHalfChord) {
  const IntersectionCase cases[] = {
      // Nearly coincident: a whole chord across them.
      {"centres 1e-10 apart, equal radii",
       {{0.0L, 0.0L}, 1.0L},
       {{1e-10L, 0.0L}, 1.0L},
       2,
       {0.5e-10L, 1.0L},
       {0.5e-10L, -1.0L}},
      {"centres a hair apart on a slant",
       {{0.0L, 0.0L}, 1.0L},
       {{1e-13L, 1e-13L}, 1.0L},
       2,
       {-0.707106781186497524400844L, 0.707106781186597524400844L},
       {0.707106781186597524400844L, -0.707106781186497524400844L}},
      {"radii 1e-9 apart, centres 2e-9 apart",
       {{0.0L, 0.0L}, 5.0L},
       {{0.0L, 2e-9L}, 5.000000001L},
       2,
       {-4.33012701948897074546L, -2.49999999901831255300L},
       {4.33012701948897074546L, -2.49999999901831255300L}},
      {"large, the smaller a hair off inner tangency",
       {{0.0L, 0.0L}, 1000000.0L},
       {{1.000001L, 0.0L}, 999999.0L},
       2,
       {999999.000001999998475695L, 1414.21179460752928755704L},
       {999999.000001999998475695L, -1414.21179460752928755704L}},
      // One inside the other, their gap 1e-18 or so: touching at the middle.
      {"nearly concentric, nearly equal",
       {{0.0L, 0.0L}, 2.0L},
       {{1e-20L, 1e-20L}, 2.000000000000000001L},
       1,
       {-1.41421356237309504918L, -1.41421356237309504918L},
       {-1.41421356237309504918L, -1.41421356237309504918L}},
      // Crossing by an extended unit: the half chord 3.3e-10 is below the
      // share, so one point, the foot.
      {"crossing with a tiny half chord",
       {{0.0L, 0.0L}, 1.0L},
       {{0x1.fffffffffffffffep+0L, 0.0L}, 1.0L},
       1,
       {0x1.fffffffffffffffep-1L, 0.0L},
       {0x1.fffffffffffffffep-1L, 0.0L}},
      // Apart or one inside the other by a hair: the middle of the gap,
      // within the share; beyond it none.
      {"a hair apart outside",
       {{0.0L, 0.0L}, 1.0L},
       {{2.000000001L, 0.0L}, 1.0L},
       1,
       {1.0000000005L, 0.0L},
       {1.0000000005L, 0.0L}},
      {"apart by more than the share",
       {{0.0L, 0.0L}, 1.0L},
       {{2.000000003L, 0.0L}, 1.0L},
       0,
       kUntouchedPoint,
       kUntouchedPoint},
      {"a hair apart inside",
       {{0.0L, 0.0L}, 2.0L},
       {{0.999999999L, 0.0L}, 1.0L},
       1,
       {1.9999999995L, 0.0L},
       {1.9999999995L, 0.0L}},
      {"the larger second, a hair apart inside",
       {{0.0L, 0.0L}, 1.0L},
       {{0.0L, -1e-12L}, 1.000000000002L},
       1,
       {0.0L, 1.000000000000499999996L},
       {0.0L, 1.000000000000499999996L}},
      {"inside by more than the share",
       {{0.0L, 0.0L}, 2.0L},
       {{0.999999995L, 0.0L}, 1.0L},
       0,
       kUntouchedPoint,
       kUntouchedPoint},
      // Tangent in decimals: whichever side the extended values fall on, one
      // point, the one of contact.
      {"tangent outside in decimals", {{0.0L, 0.0L}, 0.7L}, {{1.3L, 0.0L}, 0.6L}, 1, {0.7L, 0.0L}, {0.7L, 0.0L}},
      {"tangent inside in decimals", {{0.0L, 0.0L}, 1.3L}, {{0.6L, 0.0L}, 0.7L}, 1, {1.3L, 0.0L}, {1.3L, 0.0L}},
      {"tangent on a slant in decimals",
       {{0.1L, 0.2L}, 0.3L},
       {{0.46L, 0.68L}, 0.3L},
       1,
       {0.28L, 0.44L},
       {0.28L, 0.44L}},
      {"exactly tangent", {{0.0L, 0.0L}, 5.0L}, {{6.0L, 8.0L}, 5.0L}, 1, {3.0L, 4.0L}, {3.0L, 4.0L}},
  };
  for (const IntersectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CircleIntersection got = IntersectedWithFaultsUnmasked(c);
    ASSERT_EQ(got.count, c.count);
    EXPECT_EQ(got.intersect, c.count > 0);
    if (c.count == 0) {
      EXPECT_TRUE(Same(got.S1, kUntouchedPoint));
      EXPECT_TRUE(Same(got.S2, kUntouchedPoint));
      continue;
    }
    ExpectNearTheExactPoints(c, got);
    // On both circles within the share.
    const Real tol = geometry::kTouchingShare * (c.C1.R + c.C2.R);
    for (const Point& S : {got.S1, got.S2}) {
      for (const Circle& C : {c.C1, c.C2}) {
        EXPECT_LE(std::fabs(std::hypot(S.x - C.M.x, S.y - C.M.y) - C.R), tol) << Hex(S);
      }
    }
    if (c.count == 1) {
      EXPECT_TRUE(Same(got.S1, got.S2));
    }
  }
}

// Circles of any size the program reads (values up to 1e1000 and down to the
// smallest extended reals), near each other or far from the origin: no
// floating-point fault, a count of 0, 1 or 2 and finite points. Circles
// that only differ in size by a power of two give the same count.
TEST(IntersectCircles, CirclesOfAnySizeAnywhereRaiseNoFault) {
  const Real values[] = {0.0L, 1e-4950L, -3e-4000L, 1e-2000L, -1e-20L, 0.75L, 1.0L, -2.5L, 1e20L, -7e999L, 1e1000L};
  const Real radii[] = {1e-4950L, 1e-4000L, 1e-20L, 1.0L, 3.0L, 1e20L, 1e1000L};
  int counted[3] = {0, 0, 0};
  for (const Real x : values) {
    for (const Real y : values) {
      for (const Real r1 : radii) {
        for (const Real r2 : radii) {
          for (int family = 0; family < 2; ++family) {
            // Centres apart by x and y, or both at x and apart by y alone.
            const Circle C1{{family == 0 ? 0.0L : x, family == 0 ? x : 0.0L}, r1};
            const Circle C2{{x, y}, r2};
            bool intersect = false;
            Point S1{}, S2{};
            std::int16_t count = -1;
            {
              FpFaultsUnmasked faults;
              geometry::IntersectCircles(C1, C2, intersect, S1, S2, count);
            }
            ASSERT_TRUE(count >= 0 && count <= 2) << Hex(x) << " " << Hex(y) << " " << Hex(r1) << " " << Hex(r2);
            ++counted[count];
            if (count > 0) {
              EXPECT_TRUE(std::isfinite(S1.x) && std::isfinite(S1.y) && std::isfinite(S2.x) && std::isfinite(S2.y));
            }
            // The same circles scaled by 2^-64: the same count.
            const Circle D1{{std::ldexp(C1.M.x, -64), std::ldexp(C1.M.y, -64)}, std::ldexp(r1, -64)};
            const Circle D2{{std::ldexp(x, -64), std::ldexp(y, -64)}, std::ldexp(r2, -64)};
            if (std::ldexp(std::ldexp(r1, -64), 64) != r1 || std::ldexp(std::ldexp(r2, -64), 64) != r2 ||
                std::ldexp(std::ldexp(x, -64), 64) != x || std::ldexp(std::ldexp(y, -64), 64) != y) {
              continue;  // a value below the range once scaled
            }
            std::int16_t scaled = -1;
            {
              FpFaultsUnmasked faults;
              geometry::IntersectCircles(D1, D2, intersect, S1, S2, scaled);
            }
            EXPECT_EQ(scaled, count) << Hex(x) << " " << Hex(y) << " " << Hex(r1) << " " << Hex(r2);
          }
        }
      }
    }
  }
  EXPECT_GT(counted[0], 0);
  EXPECT_GT(counted[1], 0);
  EXPECT_GT(counted[2], 0);
}

TEST(IntersectCircles, SetsTheCountOnEveryCall) {
  bool intersect = false;
  Point S1{};
  Point S2{};
  std::int16_t count = 0;
  geometry::IntersectCircles(kDemoCircle1, kDemoCircle2, intersect, S1, S2, count);
  ASSERT_EQ(count, 2);
  geometry::IntersectCircles({{0.0L, 0.0L}, 1.0L}, {{5.0L, 0.0L}, 1.0L}, intersect, S1, S2, count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(intersect);
  // The points of the earlier call stay.
  EXPECT_TRUE(Same(S1, kDemoS1));
  EXPECT_TRUE(Same(S2, kDemoS2));
}

// Where the radical line cut with the first circle goes wrong, the library
// gives the frame's result: a radical line whose base point lies far away
// (B tiny), circles too small for the solver's fixed tolerance, too large
// for it.
TEST(IntersectCircles, TakesTheFramesResultWhereTheRadicalLinesIsWrong) {
  // The points: the exact ones.
  const IntersectionCase cases[] = {
      // (4, +-3) turned by the centre line's slope (exact values from 40-digit
      // decimals).
      {"B = 2e-6",
       {{0.0L, 0.0L}, 5.0L},
       {{8.0L, 0.000001L}, 5.0L},
       2,
       {3.999999625000000000008L, 3.000000499999934895833L},
       {4.000000374999999999992L, -2.999999499999934895833L}},
      {"B = 2e-7",
       {{0.0L, 0.0L}, 5.0L},
       {{8.0L, 0.0000001L}, 5.0L},
       2,
       {3.9999999625L, 3.000000049999999348958L},
       {4.0000000375L, -2.999999949999999348958L}},
      {"small and overlapping",
       {{0.0L, 0.0L}, 0.0003L},
       {{0.0005L, 0.0L}, 0.0003L},
       2,
       {0.00025L, 0.000165831239517769992L},
       {0.00025L, -0.000165831239517769992L}},
      {"large and overlapping by a hair",
       {{0.0L, 0.0L}, 1e6L},
       {{2e6L - 1e-2L, 0.0L}, 1e6L},
       2,
       {1e6L - 0.5e-2L, 99.999999874999999922L},
       {1e6L - 0.5e-2L, -99.999999874999999922L}},
      {"large and apart by a hair, within the touching distance",
       {{0.0L, 0.0L}, 1e6L},
       {{2e6L + 1e-3L, 0.0L}, 1e6L},
       1,
       {1e6L + 0.5e-3L, 0.0L},
       {1e6L + 0.5e-3L, 0.0L}},
  };
  for (const IntersectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CircleIntersection got = IntersectedWithFaultsUnmasked(c);
    EXPECT_EQ(got.count, c.count);
    EXPECT_TRUE(got.intersect);
    ExpectNearTheExactPoints(c, got);
  }
}

TEST(IntersectCircles, TellsIdenticalFromConcentricCircles) {
  EXPECT_TRUE(geometry::CirclesCoincide({{1.0L, 1.0L}, 3.0L}, {{1.0L, 1.0L}, 3.0L}));
  EXPECT_FALSE(geometry::CirclesCoincide({{1.0L, 1.0L}, 3.0L}, {{1.0L, 1.0L}, 2.0L}));
  EXPECT_FALSE(geometry::CirclesCoincide({{1.0L, 1.0L}, 3.0L}, {{1.0L, 1.0000000001L}, 3.0L}));
  geometry::CircleFrame frame{};
  geometry::IntersectInFrame({{1.0L, 1.0L}, 3.0L}, {{1.0L, 1.0L}, 2.0L}, frame);
  EXPECT_TRUE(frame.concentric);
  EXPECT_EQ(frame.count, 0);
  geometry::IntersectInFrame({{0.0L, 0.0L}, 5.0L}, {{6.0L, 0.0L}, 5.0L}, frame);
  EXPECT_FALSE(frame.concentric);
  EXPECT_TRUE(Same(frame.Foot, {3.0L, 0.0L}));
  EXPECT_TRUE(Same(frame.Direction, {0.0L, -1.0L}));
  EXPECT_TRUE(Same(frame.S1, {3.0L, 4.0L}));
  EXPECT_TRUE(Same(frame.S2, {3.0L, -4.0L}));
}

}  // namespace
