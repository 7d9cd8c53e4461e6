// Reading the numbers of the command line, the check that a window can be
// drawn, and the window fitted to two circles.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/view.h"
#include "plot/types.h"
#include "plot/world.h"

namespace {

using demo::Circle;
using demo::Point;
using demo::Real;

TEST(ReadExtended, DecimalsAreTheNearestExtendedRealAsLiteralsAre) {
  const struct {
    const char* text;
    Real value;
  } cases[] = {
      {"0.1", 0.1L},
      {"1.6", 1.6L},
      {"-4.8", -4.8L},
      {"+7.2", 7.2L},
      {".5", 0.5L},
      {"5.", 5.0L},
      {"1e36", 1e36L},
      {"1E-5", 1e-5L},
      {"-9.99999999999999999949e35", -9.99999999999999999949e35L},
      {"6.283185307180586477", 6.283185307180586477L},
      {"0.000000000000000000000000000001", 1e-30L},
      {"1e-4950", 1e-4950L},                                          // a subnormal
      {"1e-5000", 0.0L},                                              // below the smallest subnormal: 0, as a literal
      {"1.18973149535723176502e4932", 1.18973149535723176502e4932L},  // the largest
      {"-0", -0.0L},
  };
  for (const auto& c : cases) {
    Real v = 123.0L;
    ASSERT_TRUE(demo::ReadExtended(c.text, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
  }
}

TEST(ReadExtended, AnythingElseIsRefused) {
  for (const char* text : {"",    "+",    "-",   ".",        "e5", ".e5", "1e",  "1e+",    "1.2.3",     "0x10", "0x1p3",
                           "inf", "-inf", "nan", "infinity", " 1", "1 ",  "1,2", "1e5000", "-1.2e4933", "1f",   "١"}) {
    Real v = 123.0L;
    EXPECT_FALSE(demo::ReadExtended(text, v)) << text;
    EXPECT_EQ(v, 123.0L) << text;
  }
}

TEST(WindowFits, WindowsThatTheMappingsCanHold) {
  const struct {
    const char* what;
    Real scale;
    Point corner;
    bool fits;
  } cases[] = {
      {"the demonstration", 1.0L, {-15.0L, -10.0L}, true},
      {"far out at a coarse scale", 1e-6L, {1e9L, -1e9L}, true},
      {"a million units out at 1 cm", 1.0L, {1e6L, 0.0L}, true},
      {"too far out at 1 cm", 1.0L, {1e7L, 0.0L}, false},
      {"too far down at 1 cm", 1.0L, {0.0L, -1e7L}, false},
      {"2e6 units out at 1 cm", 1.0L, {2e6L, 0.0L}, true},
      // 2^30 plotter units of 7910 / 19.7 per cm: 2674197.7 units at 1 cm.
      {"the far corner just within 2^30", 1.0L, {2674173.0L - 28.0L, 0.0L}, true},
      {"the far corner just beyond 2^30", 1.0L, {2674174.0L - 27.0L, 0.0L}, false},
      {"the near corner just within 2^30", 1.0L, {-2674173.0L, 0.0L}, true},
      {"the near corner just beyond 2^30", 1.0L, {-2674174.0L, 0.0L}, false},
      {"a tiny window at the origin", 1e36L, {0.0L, 0.0L}, true},
      {"a tiny window away from it", 1e36L, {-15.0L, -10.0L}, false},
      {"a huge window", 1e-38L, {-15.0L, -10.0L}, true},
      {"ticks too short for 48 bits", 1e38L, {0.0L, 0.0L}, false},
      {"ticks too long for 48 bits", 1e-39L, {-15.0L, -10.0L}, false},
      {"a tiny window beyond the ticks", 1e4000L, {0.0L, 0.0L}, false},
      {"a huge window beyond the ticks", 1e-4000L, {-15.0L, -10.0L}, false},
      {"a window too large to hold", 1e-4940L, {0.0L, 0.0L}, false},
      {"scale 0", 0.0L, {0.0L, 0.0L}, false},
      {"no scale", std::nanl(""), {0.0L, 0.0L}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(demo::WindowFits(c.scale, c.corner), c.fits) << c.what;
}

// The check masks the faults it may run into and leaves the caller's
// floating-point environment as it was.
TEST(WindowFits, LeavesTheFloatingPointEnvironmentAlone) {
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_FALSE(demo::WindowFits(1e-4940L, {0.0L, 0.0L}));
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID), 0);
}

// The series value just above `scale`: 1, 2, 5 times a power of ten.
Real NextInSeries(Real scale) {
  const int d = static_cast<int>(std::floor(std::log10(scale) + 1e-9L));
  for (const int e : {d, d + 1}) {
    for (const int m : {1, 2, 5}) {
      char text[32];
      std::snprintf(text, sizeof text, "%de%d", m, e);
      const Real v = std::strtold(text, nullptr);
      if (v > scale) return v;
    }
  }
  return 0.0L;
}

TEST(FitWindow, TheLargestScaleOfTheSeriesWithTheCirclesCentred) {
  const struct {
    const char* what;
    Circle c1, c2;
    Real scale;
  } cases[] = {
      {"the demonstration", {{1.6L, 0.4L}, 7.2L}, {{-4.8L, -0.7L}, 5.5L}, 1.0L},
      {"far from the origin", {{1000.0L, 2000.0L}, 3.0L}, {{1004.0L, 2001.0L}, 2.0L}, 2.0L},
      {"small", {{0.1L, 0.1L}, 0.05L}, {{0.15L, 0.1L}, 0.01L}, 100.0L},
      {"wide", {{-300.0L, 0.0L}, 1.0L}, {{300.0L, 0.0L}, 1.0L}, 0.02L},
      {"tall", {{0.0L, -3e6L}, 1.0L}, {{0.0L, 3e6L}, 1.0L}, 2e-6L},
      {"one inside the other", {{5.0L, 5.0L}, 0.3L}, {{5.0L, 5.0L}, 0.1L}, 20.0L},
  };
  for (const auto& c : cases) {
    Real scale = 0.0L;
    Point corner{};
    ASSERT_TRUE(demo::FitWindow(c.c1, c.c2, scale, corner)) << c.what;
    EXPECT_EQ(scale, c.scale) << c.what;
    // The window the run computes from them: the box within kFitShare of it,
    // centred; the next scale of the series would not hold it.
    struct plot::WorldWindow w {};
    w.xmin = corner.x;
    w.ymin = corner.y;
    plot::CompleteWindowFromScale(scale, w);
    const Real xlo = std::fmin(c.c1.M.x - c.c1.R, c.c2.M.x - c.c2.R);
    const Real xhi = std::fmax(c.c1.M.x + c.c1.R, c.c2.M.x + c.c2.R);
    const Real ylo = std::fmin(c.c1.M.y - c.c1.R, c.c2.M.y - c.c2.R);
    const Real yhi = std::fmax(c.c1.M.y + c.c1.R, c.c2.M.y + c.c2.R);
    EXPECT_LE(xhi - xlo, demo::kFitShare * w.width) << c.what;
    EXPECT_LE(yhi - ylo, demo::kFitShare * w.height) << c.what;
    EXPECT_LE(std::fabs((xlo + xhi) / 2.0L - (w.xmin + w.xmax) / 2.0L), 1e-15L * w.width) << c.what;
    EXPECT_LE(std::fabs((ylo + yhi) / 2.0L - (w.ymin + w.ymax) / 2.0L), 1e-15L * w.height) << c.what;
    struct plot::WorldWindow next {};
    plot::CompleteWindowFromScale(NextInSeries(scale), next);
    EXPECT_TRUE(xhi - xlo > demo::kFitShare * next.width || yhi - ylo > demo::kFitShare * next.height) << c.what;
  }
}

TEST(FitWindow, RefusesAWindowThatCannotBeDrawn) {
  Real scale = 7.0L;
  Point corner{7.0L, 7.0L};
  // A radius of 1 a long way out: at every scale down to the smallest the
  // ticks allow, the corner lies beyond the mappings' integers.
  EXPECT_FALSE(demo::FitWindow({{1e50L, 1e50L}, 1.0L}, {{1e50L, 1e50L}, 2.0L}, scale, corner));
  EXPECT_EQ(scale, 7.0L);
  EXPECT_EQ(corner.x, 7.0L);
}

// Where the largest scale that holds the circles puts the window too far out,
// the smaller ones are tried: 2e6 units out, scale 2 would reach 1.6e9
// plotter units, scale 1 reaches 8e8. At 1e15 the scale is 2e-9.
TEST(FitWindow, TriesSmallerScalesUntilTheWindowFits) {
  const struct {
    Circle c1, c2;
    Real scale;
  } cases[] = {
      {{{1e6L, 0.0L}, 1.0L}, {{1e6L, 0.0L}, 2.0L}, 2.0L},
      {{{2e6L, 0.0L}, 1.0L}, {{2e6L, 0.0L}, 2.0L}, 1.0L},
      {{{1e15L, 1e15L}, 1.0L}, {{1e15L, 1e15L}, 2.0L}, 2e-9L},
  };
  for (const auto& c : cases) {
    Real scale = 0.0L;
    Point corner{};
    ASSERT_TRUE(demo::FitWindow(c.c1, c.c2, scale, corner)) << static_cast<double>(c.c1.M.x);
    EXPECT_EQ(scale, c.scale) << static_cast<double>(c.c1.M.x);
    EXPECT_TRUE(demo::WindowFits(scale, corner));
  }
}

}  // namespace
