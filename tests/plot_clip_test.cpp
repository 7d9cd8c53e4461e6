// Region codes and segment clipping.
#include <gtest/gtest.h>

#include "plot/clip.h"

namespace {

using plot::Point;
using plot::Real;
using plot::RegionCode;
using plot::WorldRect;

constexpr WorldRect kWindow{0.0L, 0.0L, 10.0L, 10.0L};

TEST(OutCode, ClassifiesAgainstTheWindowWithStrictComparisons) {
  struct Case {
    Real x, y;
    RegionCode code;
  } cases[] = {
      {10.0L, 10.0L, 0}, {10.5L, 10.0L, 2}, {-1.0L, 11.0L, 9}, {11.0L, -1.0L, 6},  {5.0L, 10.5L, 8},
      {0.0L, 0.0L, 0},   {5.0L, -0.5L, 4},  {-0.5L, 5.0L, 1},  {11.0L, 11.0L, 10}, {-1.0L, -1.0L, 5},
  };
  for (const Case& c : cases) {
    RegionCode code = 0xF0;
    plot::OutCode(c.x, c.y, code, kWindow);
    EXPECT_EQ(code, c.code) << "(" << c.x << ", " << c.y << ")";
  }
}

struct ClipCase {
  const char* what;
  Point p1, p2;
  bool visible;
  Point q1, q2;  // the end points afterwards
};

TEST(ClipSegment, CutsToTheWindowInPlace) {
  const ClipCase cases[] = {
      {"enters from the left", {-5.0L, 5.0L}, {5.0L, 5.0L}, true, {0.0L, 5.0L}, {5.0L, 5.0L}},
      {"top edge before the right edge", {5.0L, 5.0L}, {15.0L, 20.0L}, true, {5.0L, 5.0L}, {25.0L / 3.0L, 10.0L}},
      {"both ends cut", {-2.0L, 5.0L}, {5.0L, 12.0L}, true, {0.0L, 7.0L}, {3.0L, 10.0L}},
      {"bottom, then left, then the other end", {-10.0L, -5.0L}, {20.0L, 25.0L}, true, {0.0L, 5.0L}, {5.0L, 10.0L}},
      {"rejected after a move", {-5.0L, 8.0L}, {5.0L, 20.0L}, false, {0.0L, 14.0L}, {5.0L, 20.0L}},
      {"both left: rejected at once", {-5.0L, 1.0L}, {-1.0L, 9.0L}, false, {-5.0L, 1.0L}, {-1.0L, 9.0L}},
      {"both ends on the boundary", {0.0L, 0.0L}, {10.0L, 10.0L}, true, {0.0L, 0.0L}, {10.0L, 10.0L}},
      {"wholly inside", {1.0L, 2.0L}, {3.0L, 4.0L}, true, {1.0L, 2.0L}, {3.0L, 4.0L}},
      {"horizontal, through both sides", {-5.0L, 3.0L}, {15.0L, 3.0L}, true, {0.0L, 3.0L}, {10.0L, 3.0L}},
      {"vertical, through top and bottom", {4.0L, 12.0L}, {4.0L, -2.0L}, true, {4.0L, 10.0L}, {4.0L, 0.0L}},
      {"vertical, left of the window", {-1.0L, -5.0L}, {-1.0L, 15.0L}, false, {-1.0L, -5.0L}, {-1.0L, 15.0L}},
      {"past the corner outside", {-5.0L, 9.0L}, {1.0L, 16.0L}, false, {0.0L, 35.0L / 6.0L + 9.0L}, {1.0L, 16.0L}},
  };
  for (const ClipCase& c : cases) {
    Point p1 = c.p1;
    Point p2 = c.p2;
    bool visible = !c.visible;
    plot::ClipSegment(p1, p2, kWindow, visible);
    EXPECT_EQ(visible, c.visible) << c.what;
    EXPECT_EQ(p1.x, c.q1.x) << c.what;
    EXPECT_EQ(p1.y, c.q1.y) << c.what;
    EXPECT_EQ(p2.x, c.q2.x) << c.what;
    EXPECT_EQ(p2.y, c.q2.y) << c.what;
  }
}

TEST(ClipSegment, CrossingsComeFromTheEntryEndPoints) {
  // (-10, -5)-(20, 25) moves its first end twice; the second crossing is
  // taken on the line through the entry points, so it is exactly (0, 5) and
  // not built on the first crossing's value.
  Point p1{-10.0L, -5.1L};
  Point p2{20.0L, 25.0L};
  const Real x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
  bool visible = false;
  plot::ClipSegment(p1, p2, kWindow, visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(p1.x, 0.0L);
  EXPECT_EQ(p1.y, ((y2 - y1) * (0.0L - x1)) / (x2 - x1) + y1);
  EXPECT_EQ(p2.y, 10.0L);
  EXPECT_EQ(p2.x, ((x2 - x1) * (10.0L - y1)) / (y2 - y1) + x1);
}

TEST(ClipSegment, OneVariableAsBothEndsIsOnlyClassified) {
  struct Case {
    Point p;
    bool visible;
  } cases[] = {{{3.0L, 3.0L}, true}, {{12.0L, 3.0L}, false}, {{10.0L, 0.0L}, true}, {{-1.0L, -1.0L}, false}};
  for (const Case& c : cases) {
    Point q = c.p;
    bool visible = !c.visible;
    plot::ClipSegment(q, q, kWindow, visible);
    EXPECT_EQ(visible, c.visible) << q.x << ", " << q.y;
    EXPECT_EQ(q.x, c.p.x);
    EXPECT_EQ(q.y, c.p.y);
  }
}

// A segment from inside the window through its upper right corner, with
// decimal end points found by a numerical search: by rounding, its crossing
// with the top edge lies just right of the window and its crossing with the
// right edge just above it, so the end point would swing between the two for
// ever. It is clamped onto the corner instead.
TEST(ClipSegment, TheEndlessSwingAtACornerEndsOnTheCorner) {
  const Point inside{3.24L, 0.27L};
  const Point beyond{16.76L, 19.73L};
  // The segment really is one of those: both crossings fall outside.
  const Real topX = ((beyond.x - inside.x) * (10.0L - inside.y)) / (beyond.y - inside.y) + inside.x;
  const Real rightY = ((beyond.y - inside.y) * (10.0L - inside.x)) / (beyond.x - inside.x) + inside.y;
  ASSERT_GT(topX, 10.0L);
  ASSERT_GT(rightY, 10.0L);

  Point p1 = inside;
  Point p2 = beyond;
  bool visible = false;
  plot::ClipSegment(p1, p2, kWindow, visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(p1.x, inside.x);
  EXPECT_EQ(p1.y, inside.y);
  EXPECT_EQ(p2.x, 10.0L);
  EXPECT_EQ(p2.y, 10.0L);

  // The same segment the other way round: the first end swings, and is
  // clamped likewise.
  p1 = beyond;
  p2 = inside;
  visible = false;
  plot::ClipSegment(p1, p2, kWindow, visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(p1.x, 10.0L);
  EXPECT_EQ(p1.y, 10.0L);
  EXPECT_EQ(p2.x, inside.x);
  EXPECT_EQ(p2.y, inside.y);
}

TEST(ClipSegment, TheSwingAtALowerLeftCornerEndsThereToo) {
  // The mirror image of the segment above, through (0, 0) of the window
  // (-10, -10, 0, 0).
  const WorldRect window{-10.0L, -10.0L, 0.0L, 0.0L};
  const Point inside{-3.24L, -0.27L};
  const Point beyond{-16.76L, -19.73L};
  Point p1 = inside;
  Point p2 = beyond;
  bool visible = false;
  plot::ClipSegment(p1, p2, window, visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(p2.x, 0.0L - 10.0L);
  EXPECT_EQ(p2.y, 0.0L - 10.0L);
  EXPECT_EQ(p1.x, inside.x);
}

}  // namespace
