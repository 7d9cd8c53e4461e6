// The demonstration: circle scene and result report, through the library
// with the trace driver.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "geometry/geometry.h"
#include "platform/screen/graphics.h"
#include "plot/clip.h"
#include "plot/session.h"
#include "plot/plotter/plotter.h"
#include "plot/state.h"
#include "plot/world.h"
#include "support/files.h"
#include "support/temp_path.h"
#include "support/world_setup.h"

namespace {

using demo::Real;

// The demonstration's plot set up on the trace driver: window (-15, -10) at
// 1 cm per unit, mappings computed, nothing drawn yet.
class Demo : public testing::Test {
 protected:
  void SetUp() override {
    demo::ResetForTest();
    trace_ = testsupport::TempPath("demo.trace");
    ASSERT_TRUE(platform::SelectScreenDriver("trace:" + trace_));
    plot::StartGraphics("");
    testsupport::SetUpDemoWorld();
  }
  void TearDown() override { platform::ResetForTest(); }
  // The trace of what was drawn after the set-up.
  std::vector<std::string> Drawn() {
    platform::CloseGraph();
    auto lines = testsupport::SplitLines(testsupport::ReadFile(trace_));
    EXPECT_GE(lines.size(), 3u);
    return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
  }
  std::string trace_;
};

// At angle 0 the cosine is 1 and the sine 0, so the results can be compared exactly with the sums
// of the literals.
TEST_F(Demo, PointOnCircleAddsTheProductToTheCentre) {
  demo::SetCircles();
  Real x = 0, y = 0;
  demo::PointOnCircle(demo::Circle1, 0.0L, x, y);
  EXPECT_EQ(x, 1.6L + 7.2L);
  EXPECT_EQ(y, 0.4L);
  demo::PointOnCircle(demo::Circle2, std::numbers::pi_v<Real> / 2, x, y);
  // Pi/2 is itself rounded, so its cosine is tiny but not exactly 0. The exact check repeats the
  // same long double expression, and the next one allows a small distance from -4.8. The sine does
  // round to 1, which is why y can be compared exactly.
  EXPECT_EQ(x, -4.8L + 5.5L * std::cos(std::numbers::pi_v<Real> / 2));
  EXPECT_NEAR(static_cast<double>(x), -4.8, 1e-15);
  EXPECT_EQ(y, -0.7L + 5.5L);
}

TEST_F(Demo, ArcIsOneMoveAndNPlusOneLinesFromVertexToVertex) {
  plot::CurrentPen = 15;
  demo::SetCircles();
  demo::DrawArc(demo::Circle1, 0.0L, 6.283185307180586477L, 80);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 1u + 81u * 2u);
  EXPECT_EQ(drawn[0].rfind("MoveTo ", 0), 0u);
  // The first line has equal ends; inside the window every line starts
  // where the last ended.
  int lastX = -1, lastY = -1, firstX = -1, firstY = -1;
  for (std::size_t i = 1; i < drawn.size(); i += 2) {
    EXPECT_EQ(drawn[i], "SetColor 15");
    int x1, y1, x2, y2;
    ASSERT_EQ(std::sscanf(drawn[i + 1].c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2), 4) << drawn[i + 1];
    if (i == 1) {
      EXPECT_EQ(x1, x2);
      EXPECT_EQ(y1, y2);
      firstX = x1;
      firstY = y1;
    } else {
      EXPECT_EQ(x1, lastX);
      EXPECT_EQ(y1, lastY);
    }
    lastX = x2;
    lastY = y2;
  }
  // The polyline closes: the last point is the first.
  EXPECT_EQ(lastX, firstX);
  EXPECT_EQ(lastY, firstY);
}

// A circle the window cuts: each chord from the vertex before it to its own
// vertex, clipped as every world line (the window's edges, the corner), so
// only the arcs inside are drawn; a chord wholly outside draws nothing, and
// none runs along or across the window from where the circle left it.
// CurrentPoint ends where the last line's clipping left its second end.
TEST_F(Demo, ACutCircleShowsOnlyItsArcsInside) {
  plot::CurrentPen = 15;
  const geometry::Circle circles[] = {
      {{8.0L, 0.0L}, 7.0L},    // leaves through the right edge and comes back
      {{-14.0L, 9.0L}, 3.0L},  // around the upper left corner
      {{0.0L, 0.0L}, 11.0L},   // through the top and the bottom and beyond the left
      {{30.0L, 30.0L}, 2.0L},  // wholly outside
  };
  std::vector<std::string> expected;
  geometry::Point lastEnd{};
  for (const geometry::Circle& c : circles) {
    Real x = 0, y = 0;
    demo::PointOnCircle(c, 0.0L, x, y);
    plot::DevicePoint s{}, d{};
    plot::WorldToDevice({x, y}, s, d);
    expected.push_back("MoveTo " + std::to_string(s.x) + " " + std::to_string(s.y));
    geometry::Point previous{x, y};
    const Real h = 6.283185307180586477L / 80.0L;
    for (int i = 0; i <= 80; ++i) {
      demo::PointOnCircle(c, static_cast<Real>(i) * h, x, y);
      geometry::Point a = previous, b{x, y};
      bool visible = false;
      plot::ClipSegment(a, b, plot::ClipWindow, visible);
      if (visible) {
        plot::DevicePoint sa{}, sb{}, da{}, db{};
        plot::WorldToDevice(a, sa, da);
        plot::WorldToDevice(b, sb, db);
        expected.push_back("SetColor 15");
        expected.push_back("Line " + std::to_string(sa.x) + " " + std::to_string(sa.y) + " " + std::to_string(sb.x) +
                           " " + std::to_string(sb.y));
      }
      lastEnd = b;
      previous = {x, y};
    }
  }
  for (const geometry::Circle& c : circles) demo::DrawArc(c, 0.0L, 6.283185307180586477L, 80);
  EXPECT_EQ(plot::CurrentPoint.x, lastEnd.x);
  EXPECT_EQ(plot::CurrentPoint.y, lastEnd.y);
  const auto drawn = Drawn();
  EXPECT_EQ(drawn, expected);
  // Fewer than the 4 x 81 lines of whole circles: the cut ones lose their
  // chords outside, the last all of its.
  EXPECT_LT(drawn.size(), 4u + 2u * 3u * 81u);
  EXPECT_GT(drawn.size(), 4u + 2u * 81u);
}

// The rule of n + 1 lines holds down to n = 0, which gives one line. The four entries are the move
// of the first arc, then the move, SetColor and Line of the second.
TEST_F(Demo, ArcsWithoutChords) {
  plot::CurrentPen = 15;
  demo::SetCircles();
  demo::DrawArc(demo::Circle1, 0.0L, 1.0L, -3);  // negative: the move alone
  demo::DrawArc(demo::Circle1, 0.0L, 1.0L, 0);   // none: a dot at the start
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].rfind("MoveTo ", 0), 0u);
  EXPECT_EQ(drawn[1], drawn[0]);
  EXPECT_EQ(drawn[2], "SetColor 15");
  int x1, y1, x2, y2;
  ASSERT_EQ(std::sscanf(drawn[3].c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2), 4);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
  EXPECT_EQ(drawn[0], "MoveTo " + std::to_string(x1) + " " + std::to_string(y1));
}

// From angle 0 to pi a single chord is the diameter. The five entries are the move and two pairs:
// the dot at the start, then the chord, which reaches 95 pixels to either side of column 354.
TEST_F(Demo, ArcOfOneChordRunsThroughTheCentre) {
  plot::CurrentPen = 15;
  const geometry::Circle c{{0.0L, 0.0L}, 4.0L};
  demo::DrawArc(c, 0.0L, std::numbers::pi_v<Real>, 1);
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 5u);
  // (4, 0) and (-4, 0) around the origin at (354, 237), about 23.6 pixels per unit.
  EXPECT_EQ(drawn[0], "MoveTo 449 237");
  EXPECT_EQ(drawn[2], "Line 449 237 449 237");
  EXPECT_EQ(drawn[4], "Line 449 237 259 237");
}

// The radical line is computed before DrawScene, which does not take it as an argument. It appears
// in colour 2 although CurrentPen is 15. With two entries for it and 163 for each circle, the
// second circle's move is at index 2 + 163 = 165.
TEST_F(Demo, SceneIsTheRadicalLinePieceThenBothCircles) {
  plot::CurrentPen = 15;
  demo::SetCircles();
  geometry::RadicalLine(demo::Circle1, demo::Circle2, demo::RadicalAxis);
  demo::DrawScene();
  const auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u + 2u * (1u + 81u * 2u));
  EXPECT_EQ(drawn[0], "SetColor 2");
  EXPECT_EQ(drawn[1].rfind("Line ", 0), 0u);
  EXPECT_EQ(drawn[2], "MoveTo 562 228");    // (8.8, 0.4)
  EXPECT_EQ(drawn[2 + 163], "MoveTo 371 254");  // (0.7, -0.7)
}

// The circles must be set first, as both calculations read them. The results go into the demo's
// global variables, from which ReportLines, called without arguments, makes its text.
void Compute() {
  demo::SetCircles();
  geometry::RadicalLine(demo::Circle1, demo::Circle2, demo::RadicalAxis);
  geometry::IntersectCircles(demo::Circle1, demo::Circle2, demo::CirclesIntersect, demo::Intersection1,
                             demo::Intersection2, demo::IntersectionCount);
}

TEST_F(Demo, ReportOfTheDemonstration) {
  Compute();
  EXPECT_EQ(demo::IntersectionCount, 2);
  EXPECT_TRUE(demo::CirclesIntersect);
  const auto lines = demo::ReportLines();
  EXPECT_EQ(lines[0], "Schnitt zweier Kreise: M1(1.600/0.400) R1 7.200   M2(-4.800/-0.700) R2 5.500");
  EXPECT_EQ(lines[1], "2 Schnittpunkte:  Punkt1:(-2.346/-5.622)    Punkt2:(-4.130/4.759)");
  EXPECT_EQ(lines[2], "Weltgrenzen: X von -15.0 bis  12.0   Y von -10.0 bis   9.7");
  EXPECT_EQ(lines[3], "1 Einheit entspricht 1.000  cm");
  // The entries after the four report lines are empty strings.
  for (std::size_t i = 4; i < lines.size(); ++i) EXPECT_EQ(lines[i], "");
}

// The centres are about 18.4 apart and the radii add up to 8.2, so the circles miss each other.
// Only the second line changes its wording.
TEST_F(Demo, ReportOfCirclesThatMissOrTouch) {
  demo::SetCircles();
  demo::Circle2 = {{20.0L, 0.0L}, 1.0L};
  geometry::IntersectCircles(demo::Circle1, demo::Circle2, demo::CirclesIntersect, demo::Intersection1,
                             demo::Intersection2, demo::IntersectionCount);
  auto lines = demo::ReportLines();
  EXPECT_EQ(lines[1], "Kreise schneiden nicht");
  EXPECT_EQ(lines[0], "Schnitt zweier Kreise: M1(1.600/0.400) R1 7.200   M2(20.000/0.000) R2 1.000");
  EXPECT_EQ(lines[2], "Weltgrenzen: X von -15.0 bis  12.0   Y von -10.0 bis   9.7");
  EXPECT_EQ(lines[3], "1 Einheit entspricht 1.000  cm");

  // Now the distance of 2 equals the sum of the radii, so the circles touch from outside at (1, 0)
  // and the count is 1.
  demo::Circle1 = {{0.0L, 0.0L}, 1.0L};
  demo::Circle2 = {{2.0L, 0.0L}, 1.0L};
  geometry::IntersectCircles(demo::Circle1, demo::Circle2, demo::CirclesIntersect, demo::Intersection1,
                             demo::Intersection2, demo::IntersectionCount);
  ASSERT_EQ(demo::IntersectionCount, 1);
  lines = demo::ReportLines();
  EXPECT_EQ(lines[1], "Die Kreise beruehren einander im Punkt: (1.000/0.000)");
}

// The run's result: a coordinate closer to 0 than 1e-12 of the scene's size
// is stored as 0 (so every output of the points has zero there), any other
// as the geometry gives it.
TEST_F(Demo, TheResultStoresCoordinatesBelowTheSceneSharesAsZero) {
  const struct {
    geometry::Circle c1, c2;
  } cases[] = {
      {{{0.0L, 0.0L}, 1.0L}, {{1.0L, 1.0L}, 1.0L}},       // (0/1) and (1/0)
      {{{0.0L, 0.0L}, 0.1L}, {{0.1L, 0.1L}, 0.1L}},       // (0/0.1) and (0.1/0)
      {{{0.0L, 0.0L}, 1e-3L}, {{1.5e-3L, 0.0L}, 1e-3L}},  // nothing near 0
      {{{-3.0L, -3.0L}, 3.0L}, {{3.0L, -3.0L}, 3.0L}},    // touching at (0/-3)
  };
  for (const auto& c : cases) {
    demo::Circle1 = c.c1;
    demo::Circle2 = c.c2;
    demo::ComputeIntersection();
    bool intersect = false;
    geometry::Point S1{}, S2{};
    std::int16_t count = 0;
    geometry::IntersectCircles(c.c1, c.c2, intersect, S1, S2, count);
    ASSERT_EQ(demo::IntersectionCount, count);
    EXPECT_EQ(demo::CirclesIntersect, intersect);
    const Real floor = 1e-12L * geometry::SceneSize(c.c1, c.c2);
    const Real got[] = {demo::Intersection1.x, demo::Intersection1.y, demo::Intersection2.x, demo::Intersection2.y};
    const Real computed[] = {S1.x, S1.y, S2.x, S2.y};
    for (int k = 0; k < 4; ++k) {
      if (std::fabs(computed[k]) < floor) {
        EXPECT_EQ(got[k], 0.0L) << k;
        EXPECT_FALSE(std::signbit(got[k])) << k;
      } else {
        EXPECT_EQ(got[k], computed[k]) << k;
      }
    }
  }
  // The first two have coordinates that come out a hair off 0, the last an
  // exact 0: all shown as the line's own zero.
  demo::Circle1 = {{0.0L, 0.0L}, 1.0L};
  demo::Circle2 = {{1.0L, 1.0L}, 1.0L};
  demo::ComputeIntersection();
  EXPECT_EQ(demo::ReportLines()[1], "2 Schnittpunkte:  Punkt1:(0.000/1.000)    Punkt2:(1.000/0.000)");
}

// A value that the three decimals would show as zero takes more decimals,
// with its sign.
TEST_F(Demo, ReportShowsASmallValueWithThreeSignificantDigits) {
  demo::SetCircles();
  // With three decimals -0.0004 would read as zero, so it is shown as -0.000400. The count and the
  // point are set by hand, and a count of 1 selects the wording for touching circles.
  demo::Circle1.M.x = -0.0004L;
  demo::IntersectionCount = 1;
  demo::Intersection1 = {-0.0004L, 2.0L};
  const auto lines = demo::ReportLines();
  EXPECT_EQ(lines[0], "Schnitt zweier Kreise: M1(-0.000400/0.400) R1 7.200   M2(-4.800/-0.700) R2 5.500");
  EXPECT_EQ(lines[1], "Die Kreise beruehren einander im Punkt: (-0.000400/2.000)");
}

// Numbers too long for the fixed-point form take the exponent form, and a
// line too long for the panel is split so that every value shows whole.
TEST_F(Demo, LongNumbersTakeTheExponentFormAndSplitTheirLines) {
  // Everything the first two lines show is assigned directly, with no geometry call that could
  // replace the values.
  demo::Circle1 = {{1234567.0L, 1234567.0L}, 1234567.0L};
  demo::Circle2 = {{1234567.0L, -1234567.0L}, 1234567.0L};
  demo::IntersectionCount = 2;
  demo::Intersection1 = {-99999.9999L, 1234567.0L};
  demo::Intersection2 = {1234567.0L, -99999.9999L};
  const auto lines = demo::ReportLines();
  // The exponent form is ten characters wide here, and a minus sign costs one digit: 1.23457E+6
  // but -1.2346E+6. In the same way -99999.9999 rounds up to -1.0000E+5.
  EXPECT_EQ(lines[0], "Schnitt zweier Kreise: M1(1.23457E+6/1.23457E+6) R1 1.23457E+6");
  EXPECT_EQ(lines[1], "   M2(1.23457E+6/-1.2346E+6) R2 1.23457E+6");
  // One character too many for one line.
  EXPECT_EQ(lines[2], "2 Schnittpunkte:  Punkt1:(-1.0000E+5/1.23457E+6)");
  EXPECT_EQ(lines[3], "    Punkt2:(1.23457E+6/-1.0000E+5)");
  // Four report lines, the first two of them split in two, make six.
  EXPECT_EQ(demo::ReportLineCount(lines), 6u);
}

}  // namespace
