// Region codes and segment clipping.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "plot/clip.h"
#include "plot/clip_exact.h"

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

// ------------------------------------------- far end points, exactly

// The exact rational value of an extended real.
mpq_class Exact(Real v) {
  if (v == 0.0L) return 0;
  int e = 0;
  const Real f = std::frexp(std::fabs(v), &e);
  mpq_class q{mpz_class(static_cast<unsigned long>(std::ldexp(f, 64)))};
  e -= 64;
  if (e >= 0) {
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(e));
  } else {
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-e));
  }
  return v < 0.0L ? mpq_class(-q) : q;
}

struct ExactPoint {
  mpq_class x, y;
};

// The first point of the segment a-b inside the closed window, seen from a,
// or none: the smallest parameter among a itself and the segment's
// crossings with the four edge lines that lie in the window.
std::optional<ExactPoint> ExactEntry(Point a, Point b, WorldRect w) {
  const mpq_class ax = Exact(a.x), ay = Exact(a.y), dx = Exact(b.x) - ax, dy = Exact(b.y) - ay;
  const mpq_class xmin = Exact(w.xmin), ymin = Exact(w.ymin), xmax = Exact(w.xmax), ymax = Exact(w.ymax);
  const auto inside = [&](const ExactPoint& p) { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; };
  std::optional<mpq_class> best;
  const auto consider = [&](const mpq_class& t) {
    if (t < 0 || t > 1) return;
    if (!inside({ax + t * dx, ay + t * dy})) return;
    if (!best || t < *best) best = t;
  };
  consider(0);
  for (const mpq_class& edge : {xmin, xmax}) {
    if (dx != 0) consider((edge - ax) / dx);
  }
  for (const mpq_class& edge : {ymin, ymax}) {
    if (dy != 0) consider((edge - ay) / dy);
  }
  if (!best) return std::nullopt;
  return ExactPoint{ax + *best * dx, ay + *best * dy};
}

// Whether v is the extended real nearest to x (within half a unit in the
// last place on either side).
bool IsNearest(Real v, const mpq_class& x) {
  const mpq_class twice = 2 * x;
  return Exact(std::nextafter(v, -INFINITY)) + Exact(v) <= twice &&
         twice <= Exact(v) + Exact(std::nextafter(v, INFINITY));
}

std::string Text(Point p) {
  char text[128];
  std::snprintf(text, sizeof text, "(%La, %La)", p.x, p.y);
  return text;
}

// Clips a-b and compares both ends with the exact answer: rejected when the
// segment misses the window, otherwise each end the nearest extended point
// to where the segment enters the window from that end.
void ExpectExactClip(Point a, Point b, WorldRect w, bool expectVisible, const std::string& what) {
  const std::optional<ExactPoint> fromA = ExactEntry(a, b, w);
  const std::optional<ExactPoint> fromB = ExactEntry(b, a, w);
  ASSERT_EQ(fromA.has_value(), expectVisible) << what << ": the case is not what it was built for";
  Point p1 = a;
  Point p2 = b;
  bool visible = !expectVisible;
  plot::ClipSegment(p1, p2, w, visible);
  EXPECT_EQ(visible, expectVisible) << what << ": " << Text(p1) << " " << Text(p2);
  if (!visible || !fromA || !fromB) return;
  EXPECT_TRUE(IsNearest(p1.x, fromA->x) && IsNearest(p1.y, fromA->y))
      << what << ": first end " << Text(p1) << ", exactly " << fromA->x.get_d() << ", " << fromA->y.get_d();
  EXPECT_TRUE(IsNearest(p2.x, fromB->x) && IsNearest(p2.y, fromB->y))
      << what << ": second end " << Text(p2) << ", exactly " << fromB->x.get_d() << ", " << fromB->y.get_d();
}

// The example of a client's "endless" line: from far below and left up to a
// point inside the window, almost vertical. The crossing formula cancels
// (1e30 minus 1e30) and its crossings land at 0, left of and above the
// window, until it would repeat one; the segment really enters through the
// bottom edge near x = 9.83, not at a corner.
TEST(ClipSegment, AFarEndPointEntersWhereTheSegmentReallyCrossesTheEdge) {
  const WorldRect w{2.307884706120632L, -40.054608589345186L, 16.83311161602517L, -15.351729307456733L};
  const Point far{-1e30L, -1e4000L};
  const Point inside{9.832341538487512L, -16.328992920819616L};
  ExpectExactClip(far, inside, w, true, "the example");
  Point p1 = far;
  Point p2 = inside;
  bool visible = false;
  plot::ClipSegment(p1, p2, w, visible);
  EXPECT_EQ(p1.y, w.ymin);
  EXPECT_EQ(p1.x, 9.832341538487512L);  // 1e30 over 1e4000 moves it by nothing
  EXPECT_EQ(p2.x, inside.x);
  EXPECT_EQ(p2.y, inside.y);

  // Far away in every direction, through each edge of the window.
  const Point centre{9.5L, -27.7L};
  const struct {
    const char* what;
    Point far;
  } cases[] = {
      {"from below", {1e25L, -1e30L}},    {"from above", {-3e24L, 1e30L}},      {"from the right", {1e30L, 7e28L}},
      {"from the left", {-1e30L, 2e29L}}, {"from far below", {5.0L, -1e2000L}}, {"from far right", {1e3000L, -30.0L}},
  };
  for (const auto& c : cases) ExpectExactClip(c.far, centre, w, true, c.what);
}

// From inside the window to a far point beyond one of its corners, aimed a
// hair beside the corner on either side: the segment leaves through the
// one edge or the other, right next to the corner. Before, the corner
// itself came back.
TEST(ClipSegment, AFarEndBeyondACornerLeavesThroughTheEdgeItCrosses) {
  const WorldRect w{2.307884706120632L, -40.054608589345186L, 16.83311161602517L, -15.351729307456733L};
  const Point inside{9.832341538487512L, -27.328992920819616L};
  const struct {
    const char* name;
    Point corner;
    Real inX, inY;  // into the window along its edges
  } corners[] = {
      {"upper right", {w.xmax, w.ymax}, -1.0L, -1.0L},
      {"upper left", {w.xmin, w.ymax}, 1.0L, -1.0L},
      {"lower left", {w.xmin, w.ymin}, 1.0L, 1.0L},
      {"lower right", {w.xmax, w.ymin}, -1.0L, 1.0L},
  };
  for (const auto& c : corners) {
    for (const bool alongX : {true, false}) {
      for (const Real hair : {1e-6L, 1e-15L}) {
        // Aimed at a point of the top or bottom edge (alongX) or of a side,
        // a hair from the corner.
        const Point aim = alongX ? Point{c.corner.x + c.inX * hair, c.corner.y}
                                 : Point{c.corner.x, c.corner.y + c.inY * hair};
        for (const Real far : {1e30L, 1e300L}) {
          const Point beyond{inside.x + far * (aim.x - inside.x), inside.y + far * (aim.y - inside.y)};
          const std::string what = std::string(c.name) + (alongX ? ", along x" : ", along y") + " by " +
                                   std::to_string(hair) + ", " + std::to_string(static_cast<double>(far));
          ExpectExactClip(beyond, inside, w, true, what);
          // The far end lands on the edge it was aimed at.
          Point p1 = beyond;
          Point p2 = inside;
          bool visible = false;
          plot::ClipSegment(p1, p2, w, visible);
          EXPECT_EQ(alongX ? p1.y : p1.x, alongX ? c.corner.y : c.corner.x) << what;
          EXPECT_NE(alongX ? p1.x : p1.y, alongX ? c.corner.x : c.corner.y) << what;
        }
      }
    }
  }
}

// Segments with both ends far, passing a hair beside a corner of a window:
// on the side that cuts off the corner (visible, a tiny piece) and on the
// side that misses it (rejected). Each is a line through the origin (far
// points on it stay exact: (-F, -F m) and (2F, 2F m) for a power of two F),
// with the window beside it right of the origin, and the end towards the
// origin comes first: the cancelled crossings are then the line's crossings
// with the axes, which lie on that end's side of the window, so the formula
// swings instead of ending. Before, the corner came back as visible either
// way.
TEST(ClipSegment, BothEndsFarBesideACornerAreCutExactlyOrRejected) {
  const struct {
    const char* name;
    Real ux, uy;  // outwards from the window, across the corner
    Real m;       // the slope of a line that can cut the corner off
  } corners[] = {
      {"upper right", 1.0L, 1.0L, -1.75L},
      {"lower left", -1.0L, -1.0L, -0.625L},
      {"upper left", -1.0L, 1.0L, 1.375L},
      {"lower right", 1.0L, -1.0L, 0.5L},
  };
  for (const auto& c : corners) {
    const Point onLine{16.0L, 16.0L * c.m};
    for (const Real hair : {1e-6L, 1e-15L}) {
      for (const bool cut : {true, false}) {
        // The corner beyond the line (the line cuts it off) or short of it,
        // and a window of 10 x 7 behind it.
        const Real s = cut ? hair : -hair;
        const Point corner{onLine.x + s * c.ux, onLine.y + s * c.uy};
        const WorldRect w{c.ux > 0 ? corner.x - 10.0L : corner.x, c.uy > 0 ? corner.y - 7.0L : corner.y,
                          c.ux > 0 ? corner.x : corner.x + 10.0L, c.uy > 0 ? corner.y : corner.y + 7.0L};
        for (const Real far : {0x1p100L, 0x1p1000L}) {
          const Point a{-far, -far * c.m};
          const Point b{2.0L * far, 2.0L * far * c.m};
          const std::string what = std::string(c.name) + (cut ? ", cut" : ", missed") + " by " +
                                   std::to_string(hair) + ", 2^" + std::to_string(std::ilogb(far));
          ExpectExactClip(a, b, w, cut, what);
        }
      }
    }
  }
}

// The exact entry on its own, at the ends of the extended range: subnormal
// crossings, the widest spread of exponents, a turned-over window, segments
// that are a point or run along an edge.
TEST(ExactSegmentEntry, IsTheNearestPointToTheExactEntryOrNone) {
  const Real tiny = 0x1p-16445L;  // the smallest subnormal
  const Real huge = 0x1p16383L;
  const struct {
    const char* what;
    Point a, b;
    WorldRect w;
  } cases[] = {
      {"subnormal crossing", {-1.0L, 0x1p-16442L}, {0x1p-16441L, 0x3p-16442L}, {0.0L, 0.0L, 0x1p-16440L, 0x1p-16440L}},
      {"crossing below the smallest subnormal", {-1.0L, 0.0L}, {1.0L, 3.0L * tiny}, {0.0L, 0.0L, 1.0L, 1.0L}},
      {"half the smallest subnormal", {-1.0L, 0.0L}, {1.0L, 2.0L * tiny}, {-0.5L, 0.0L, 1.0L, 1.0L}},
      {"widest spread", {-huge, 3.0L * tiny}, {huge, 0.75L}, {-tiny, -1.0L, 1.0L, 1.0L}},
      {"from the far side", {huge, -huge}, {-1.0L, 1.0L + 0x1p-60L}, {-0.5L, -0.5L, 0.5L, 0.5L}},
      {"turned-over window", {-5.0L, 0.5L}, {5.0L, 0.5L}, {1.0L, 0.0L, -1.0L, 1.0L}},
      {"a point inside", {0.25L, 0.5L}, {0.25L, 0.5L}, {0.0L, 0.0L, 1.0L, 1.0L}},
      {"a point outside", {2.0L, 0.5L}, {2.0L, 0.5L}, {0.0L, 0.0L, 1.0L, 1.0L}},
      {"along the top edge", {-3.0L, 1.0L}, {0.5L, 1.0L}, {0.0L, 0.0L, 1.0L, 1.0L}},
      {"parallel above", {-3.0L, 1.5L}, {0.5L, 1.5L}, {0.0L, 0.0L, 1.0L, 1.0L}},
      {"through a corner exactly", {-1.0L, -1.0L}, {3.0L, 3.0L}, {0.0L, 0.0L, 1.0L, 1.0L}},
      {"past a corner by one unit in the last place", {-1.0L, -1.0L}, {3.0L, 3.0L}, {0.0L, 0x1p-64L, 1.0L, 1.0L}},
  };
  for (const auto& c : cases) {
    const std::optional<ExactPoint> want = ExactEntry(c.a, c.b, c.w);
    Point entry{7.0L, 7.0L};
    const bool got = plot::ExactSegmentEntry(c.a, c.b, c.w, entry);
    ASSERT_EQ(got, want.has_value()) << c.what;
    if (!got) continue;
    EXPECT_TRUE(IsNearest(entry.x, want->x)) << c.what << ": " << Text(entry);
    EXPECT_TRUE(IsNearest(entry.y, want->y)) << c.what << ": " << Text(entry);
    EXPECT_TRUE(entry.x >= c.w.xmin && entry.x <= c.w.xmax && entry.y >= c.w.ymin && entry.y <= c.w.ymax) << c.what;
  }
  // Ties go to even: halfway between 0 and the smallest subnormal is 0, one
  // and a half of it is two; 1 + 2^-64 is 1, and 1 + 3 * 2^-64 is 1 + 2^-62.
  const struct {
    Point a, b;
    Real y;
  } ties[] = {
      {{-1.0L, 0.0L}, {1.0L, tiny}, 0.0L},
      {{-1.0L, 0.0L}, {1.0L, 3.0L * tiny}, 2.0L * tiny},
      {{-1.0L, 1.0L}, {1.0L, 1.0L + 0x1p-63L}, 1.0L},
      {{-1.0L, 1.0L}, {1.0L, 1.0L + 0x3p-63L}, 1.0L + 0x1p-62L},
  };
  for (const auto& t : ties) {
    Point entry{};
    ASSERT_TRUE(plot::ExactSegmentEntry(t.a, t.b, {0.0L, 0.0L, 1.0L, 2.0L}, entry));
    EXPECT_EQ(entry.x, 0.0L);
    EXPECT_EQ(entry.y, t.y) << Text(entry);
  }
}

}  // namespace
