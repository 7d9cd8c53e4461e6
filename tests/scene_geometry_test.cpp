// Scenes of one's own, from the built program and through the library: the
// intersection against a high-precision computation of the same decimal
// inputs, the radical line across the window, the ticks on paper, the frame
// on the device, the report's numbers.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "support/circle_intersection.h"
#include "support/run_binary.h"

namespace {

using geometry::Circle;
using geometry::Point;
using geometry::Real;
using testsupport::RunTraced;
using testsupport::TracedRun;
using testsupport::SplitLines;
using testsupport::TextsOfTrace;

// The radical line as the trace has it: the Line drawn in green (colour 2),
// or "" when there is none.
std::string GreenLine(const std::string& trace) {
  const std::vector<std::string> lines = SplitLines(trace);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "SetColor 2" && lines[i + 1].rfind("Line ", 0) == 0) return lines[i + 1];
  }
  return "";
}

// Whether the radical line of the trace, if any, runs from one edge of the
// frame to another (the frame: the first MoveTo and the LineTo two lines
// later, the opposite corners). A line may end a pixel inside where the
// clipped end rounds so.
::testing::AssertionResult GreenLineSpansTheFrame(const std::string& trace) {
  const std::string green = GreenLine(trace);
  if (green.empty()) return ::testing::AssertionSuccess();
  const std::vector<std::string> lines = SplitLines(trace);
  int left = 0, bottom = 0, right = 0, top = 0;
  if (lines.size() < 7 || std::sscanf(lines[2].c_str(), "MoveTo %d %d", &left, &bottom) != 2 ||
      std::sscanf(lines[6].c_str(), "LineTo %d %d", &right, &top) != 2) {
    return ::testing::AssertionFailure() << "no frame";
  }
  int x1, y1, x2, y2;
  if (std::sscanf(green.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2) != 4) {
    return ::testing::AssertionFailure() << green;
  }
  const auto onFrame = [&](int x, int y) {
    const bool nearX = std::abs(x - left) <= 1 || std::abs(x - right) <= 1;
    const bool nearY = std::abs(y - top) <= 1 || std::abs(y - bottom) <= 1;
    return (nearX || nearY) && x >= left && x <= right && y >= top && y <= bottom;
  };
  if (onFrame(x1, y1) && onFrame(x2, y2)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << green << " in the frame " << left << " " << bottom << " " << right << " "
                                       << top;
}

// ---------------------------------------------------------------------------
// The exact geometry of two circles, with 400-bit reals.

class Big {
 public:
  Big() { mpfr_init2(v_, 400); mpfr_set_zero(v_, 1); }
  explicit Big(Real x) : Big() { mpfr_set_ld(v_, x, MPFR_RNDN); }
  Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  friend Big operator+(const Big& a, const Big& b) { Big r; mpfr_add(r.v_, a.v_, b.v_, MPFR_RNDN); return r; }
  friend Big operator-(const Big& a, const Big& b) { Big r; mpfr_sub(r.v_, a.v_, b.v_, MPFR_RNDN); return r; }
  friend Big operator*(const Big& a, const Big& b) { Big r; mpfr_mul(r.v_, a.v_, b.v_, MPFR_RNDN); return r; }
  friend Big operator/(const Big& a, const Big& b) { Big r; mpfr_div(r.v_, a.v_, b.v_, MPFR_RNDN); return r; }
  friend Big Sqrt(const Big& a) { Big r; mpfr_sqrt(r.v_, a.v_, MPFR_RNDN); return r; }
  friend Big Abs(const Big& a) { Big r; mpfr_abs(r.v_, a.v_, MPFR_RNDN); return r; }
  friend bool operator<(const Big& a, const Big& b) { return mpfr_less_p(a.v_, b.v_) != 0; }
  friend bool operator<=(const Big& a, const Big& b) { return mpfr_lessequal_p(a.v_, b.v_) != 0; }
  long double Ld() const { return mpfr_get_ld(v_, MPFR_RNDN); }

 private:
  mpfr_t v_;
};

struct Exact {
  int count = 0;
  bool ambiguous = false;  // a gap or half chord within a hair of the share
  Big x1, y1, x2, y2;      // the points (the one point twice)
  Big size;                // |M1| + |M2| + R1 + R2
};

// The rule on the exact values: circles that cross meet in two points
// unless the half chord is at most 1e-9 (R1 + R2), then at the foot of the
// radical line on the centre line; circles that do not cross touch while
// their gap is at most that share, at the middle of the gap.
Exact ExactIntersection(Circle c1, Circle c2) {
  Exact e;
  const Big X1(c1.M.x), Y1(c1.M.y), R1(c1.R), X2(c2.M.x), Y2(c2.M.y), R2(c2.R);
  const Big dx = X2 - X1, dy = Y2 - Y1;
  const Big d2 = dx * dx + dy * dy;
  const Big d = Sqrt(d2);
  const Big sum = R1 + R2, spread = Abs(R1 - R2);
  e.size = Sqrt(X1 * X1 + Y1 * Y1) + Sqrt(X2 * X2 + Y2 * Y2) + sum;
  const Big tol = Big(1.0L) / Big(1e9L) * sum;  // the decimal 1e-9, not its nearest real
  if (!(Big() < d2)) return e;                  // concentric: no single points to report
  const auto near = [&](const Big& v) { return Abs(v - tol) / tol < Big(1e-6L); };
  const Big ux = dx / d, uy = dy / d;
  Big along;  // from M1 along u to the point (or the foot)
  Big h;
  if (spread * spread < d2 && d2 < sum * sum) {
    along = (d2 + R1 * R1 - R2 * R2) / (Big(2.0L) * d);
    h = Sqrt((sum * sum - d2) * (d2 - spread * spread) / (Big(4.0L) * d2));
    e.ambiguous = near(h);
    e.count = h <= tol ? 1 : 2;
    if (e.count == 1) h = Big();
  } else {
    const bool apart = sum * sum <= d2;
    const Big gap = apart ? d - sum : spread - d;
    e.ambiguous = near(gap);
    if (!(gap <= tol)) return e;
    e.count = 1;
    along = apart ? (R1 - R2 + d) / Big(2.0L) : (R2 <= R1 ? (sum + d) / Big(2.0L) : (d - sum) / Big(2.0L));
  }
  const Big fx = X1 + along * ux, fy = Y1 + along * uy;
  // Along the radical line's direction (uy, -ux): the first point first.
  e.x1 = fx - h * uy;
  e.y1 = fy + h * ux;
  e.x2 = fx + h * uy;
  e.y2 = fy - h * ux;
  return e;
}

// Each coordinate's distance from the exact point, in shares of the scene's
// size.
long double WorstShare(const Exact& e, Point S1, Point S2) {
  const Big far[] = {Abs(Big(S1.x) - e.x1), Abs(Big(S1.y) - e.y1), Abs(Big(S2.x) - e.x2), Abs(Big(S2.y) - e.y2)};
  Big worst;
  for (const Big& f : far) {
    if (worst < f) worst = f;
  }
  return (worst / e.size).Ld();
}

// A decimal of `digits` significant digits between 10^low and 10^high.
std::string RandomDecimal(std::mt19937_64& rng, int digits, int low, int high, bool negative) {
  std::uniform_int_distribution<int> digit(0, 9), exponent(low, high);
  std::string text = negative ? "-" : "";
  text += static_cast<char>('1' + digit(rng) % 9);
  text += '.';
  for (int i = 1; i < digits; ++i) text += static_cast<char>('0' + digit(rng));
  return text + "e" + std::to_string(exponent(rng));
}

Real Read(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

// Two circles written as decimals: a size, a distance from the origin, and
// centres placed so that the circles cross, touch nearly or miss, with the
// centre line at any angle, also almost level (the radical line's base
// point far away) and almost upright.
struct Scene {
  std::string c1[3], c2[3];
};

Scene RandomScene(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int size = std::uniform_int_distribution<int>(-6, 6)(rng);
  const int far = std::uniform_int_distribution<int>(-3, 9)(rng);
  Scene s;
  const double offX = (unit(rng) - 0.5) * std::pow(10.0, far), offY = (unit(rng) - 0.5) * std::pow(10.0, far);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6e", offX);
  s.c1[0] = buf;
  std::snprintf(buf, sizeof buf, "%.6e", offY);
  s.c1[1] = buf;
  s.c1[2] = RandomDecimal(rng, 7, size, size, false);
  s.c2[2] = RandomDecimal(rng, 7, size, size + (unit(rng) < 0.3 ? 1 : 0), false);
  const double r1 = static_cast<double>(Read(s.c1[2])), r2 = static_cast<double>(Read(s.c2[2]));
  // The distance: between the touching ones mostly, sometimes near one.
  double d = std::fabs(r1 - r2) + unit(rng) * (r1 + r2 - std::fabs(r1 - r2));
  const double pick = unit(rng);
  if (pick < 0.1) d = (r1 + r2) * (1.0 + (unit(rng) - 0.5) * 1e-7);
  if (pick > 0.9) d = (r1 + r2) * (1.0 + unit(rng) * 0.5);
  double angle = unit(rng) * 6.283185307179586;
  if (unit(rng) < 0.3) angle = (unit(rng) - 0.5) * 1e-9;  // almost level
  if (unit(rng) < 0.1) angle = 1.5707963267948966 + (unit(rng) - 0.5) * 1e-9;
  std::snprintf(buf, sizeof buf, "%.15e", offX + d * std::cos(angle));
  s.c2[0] = buf;
  std::snprintf(buf, sizeof buf, "%.15e", offY + d * std::sin(angle));
  s.c2[1] = buf;
  return s;
}

Circle CircleOf(const std::string (&v)[3]) { return {{Read(v[0]), Read(v[1])}, Read(v[2])}; }

// The library's answer for random circles: the count by the rule and each
// coordinate within 1e-12 of the scene's size of the exact one; the frame's
// own points within a few units in the last place of that size.
TEST(SceneGeometry, IntersectionsAgreeWithTheExactGeometry) {
  std::mt19937_64 rng(20);
  int checked = 0;
  long double worstKept = 0.0L, worstFrame = 0.0L;
  for (int i = 0; i < 20000; ++i) {
    const Scene s = RandomScene(rng);
    const Circle c1 = CircleOf(s.c1), c2 = CircleOf(s.c2);
    const Exact e = ExactIntersection(c1, c2);
    if (e.ambiguous) continue;
    const auto [intersect, S1, S2, count] = testsupport::IntersectedCircles(c1, c2);
    geometry::CircleFrame frame{};
    geometry::IntersectInFrame(c1, c2, frame);
    const std::string what = s.c1[0] + "," + s.c1[1] + "," + s.c1[2] + " " + s.c2[0] + "," + s.c2[1] + "," + s.c2[2];
    ASSERT_EQ(count, e.count) << what;
    ASSERT_EQ(frame.count, e.count) << what;
    ASSERT_EQ(intersect, e.count > 0) << what;
    if (e.count == 0) continue;
    const long double kept = WorstShare(e, S1, S2), inFrame = WorstShare(e, frame.S1, frame.S2);
    ASSERT_LE(kept, 1e-12L) << what;
    ASSERT_LE(inFrame, 1e-17L) << what;
    worstKept = std::max(worstKept, kept);
    worstFrame = std::max(worstFrame, inFrame);
    ++checked;
  }
  EXPECT_GT(checked, 1000);
  std::printf("worst coordinate off the exact point, in shares of the scene's size: %.3Le reported, %.3Le framed\n",
              worstKept, worstFrame);
}

// Pairs at the edges of the rule, as extended values: centres at the sum or
// the difference of the radii and a few units in the last place either side,
// or a share of 1e-19 to 1e-7 of it either side, on the axes and on slants;
// nearly coincident circles (centres and radii a hair apart); far from the
// origin and near it. Against the exact geometry as above.
TEST(SceneGeometry, EdgePairsAgreeWithTheExactGeometry) {
  std::mt19937_64 rng(28);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int checked = 0, perCount[3] = {0, 0, 0};
  for (int i = 0; i < 20000; ++i) {
    const Real r1 = std::ldexp(static_cast<Real>(0.5 + unit(rng)), std::uniform_int_distribution<int>(-30, 30)(rng));
    Real r2 = r1 * static_cast<Real>(std::pow(10.0, (unit(rng) - 0.5) * 2.0));
    const int kind = i % 4;
    if (kind == 3) r2 = r1 * (1.0L + static_cast<Real>(std::pow(10.0, -7.0 - 12.0 * unit(rng))));
    Real d = kind == 0   ? r1 + r2
             : kind == 1 ? std::fabs(r1 - r2)
                         : r1 * static_cast<Real>(std::pow(10.0, -19.0 * unit(rng)));
    if (kind < 2 && unit(rng) < 0.5) {
      // A share of d, either side.
      d *= 1.0L + (unit(rng) < 0.5 ? -1.0L : 1.0L) * static_cast<Real>(std::pow(10.0, -7.0 - 12.0 * unit(rng)));
    } else if (kind < 2) {
      for (int k = std::uniform_int_distribution<int>(-4, 4)(rng); k != 0; k += k > 0 ? -1 : 1) {
        d = std::nextafter(d, k > 0 ? 2.0L * d : 0.0L);
      }
    }
    if (!(d > 0.0L)) continue;
    // The centre line on an axis, on the slant (3/5, 4/5), or anywhere.
    const double pick = unit(rng);
    const double angle = unit(rng) * 6.283185307179586;
    const Real cx = pick < 0.4 ? 1.0L : pick < 0.7 ? 0.6L : static_cast<Real>(std::cos(angle));
    const Real cy = pick < 0.4 ? 0.0L : pick < 0.7 ? 0.8L : static_cast<Real>(std::sin(angle));
    const Real far = unit(rng) < 0.5 ? 0.0L : r1 * static_cast<Real>(std::pow(10.0, 6.0 * unit(rng)));
    const Circle c1{{far, -far / 3.0L}, r1};
    const Circle c2{{far + d * cx, -far / 3.0L + d * cy}, r2};
    const Exact e = ExactIntersection(c1, c2);
    if (e.ambiguous) continue;
    const auto [intersect, S1, S2, count] = testsupport::IntersectedCircles(c1, c2);
    char what[256];
    std::snprintf(what, sizeof what, "(%La, %La) %La  (%La, %La) %La", c1.M.x, c1.M.y, c1.R, c2.M.x, c2.M.y, c2.R);
    ASSERT_EQ(count, e.count) << what;
    ASSERT_EQ(intersect, e.count > 0) << what;
    ++perCount[e.count];
    if (e.count == 0) continue;
    ASSERT_LE(WorstShare(e, S1, S2), 1e-12L) << what;
    // On both circles within the share.
    const Big tol = Big(geometry::kTouchingShare) * (Big(r1) + Big(r2));
    for (const Point& p : {S1, S2}) {
      for (const Circle& c : {c1, c2}) {
        const Big dx = Big(p.x) - Big(c.M.x), dy = Big(p.y) - Big(c.M.y);
        ASSERT_TRUE(Abs(Sqrt(dx * dx + dy * dy) - Big(c.R)) <= tol) << what;
      }
    }
    ++checked;
  }
  // Every outcome is met many times over.
  EXPECT_GT(perCount[0], 1000);
  EXPECT_GT(perCount[1], 1000);
  EXPECT_GT(perCount[2], 1000);
}

// A number of the report and half a unit of its last digit.
struct Shown {
  long double value;
  long double halfUnit;
};

Shown ParseShown(const std::string& text) {
  Shown s{std::strtold(text.c_str(), nullptr), 0.5L};
  const std::size_t dot = text.find('.');
  const std::size_t e = text.find('E');
  int decimals = 0;
  if (dot != std::string::npos) decimals = static_cast<int>((e == std::string::npos ? text.size() : e) - dot - 1);
  const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  s.halfUnit = 0.5L * std::pow(10.0L, static_cast<long double>(exponent - decimals));
  return s;
}

// The built program on random scenes at random scales: the report's points
// are the exact ones, to the digits it shows.
TEST(SceneGeometry, TheReportedPointsAreTheExactOnes) {
  std::mt19937_64 rng(2026);
  const char* scales[] = {"0.5", "1", "2", "20", "0.01", "3.7"};
  int checked = 0;
  for (int i = 0; i < 40; ++i) {
    const Scene s = RandomScene(rng);
    const Circle c1 = CircleOf(s.c1), c2 = CircleOf(s.c2);
    const Exact e = ExactIntersection(c1, c2);
    if (e.ambiguous) continue;
    std::vector<std::string> args = {"--circle1=" + s.c1[0] + "," + s.c1[1] + "," + s.c1[2],
                                     "--circle2=" + s.c2[0] + "," + s.c2[1] + "," + s.c2[2]};
    if (i % 2 == 0) {
      args.push_back("--fit");
    } else {
      // A window at a scale of the list, its corner at the first circle's
      // centre less half a window.
      const std::string scale = scales[(i / 2) % 6];
      const double S = std::atof(scale.c_str());
      char origin[96];
      std::snprintf(origin, sizeof origin, "--origin=%.6e,%.6e", static_cast<double>(c1.M.x) - 13.0 / S,
                    static_cast<double>(c1.M.y) - 9.0 / S);
      args.push_back("--scale=" + scale);
      args.push_back(origin);
    }
    const TracedRun run = RunTraced(args);
    if (run.exitCode == testsupport::kUsageStatus) continue;  // a window the program cannot hold: refused before it runs
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(GreenLineSpansTheFrame(run.trace)) << args[0] << " " << args[1];
    std::string report;
    for (const std::string& line : TextsOfTrace(run.trace)) {
      EXPECT_LE(line.size(), 80u) << line;
      report += line + "\n";
    }
    std::smatch m;
    const std::string what = args[0] + " " + args[1] + "\n" + report;
    if (e.count == 0) {
      EXPECT_NE(report.find("Kreise schneiden nicht"), std::string::npos) << what;
      continue;
    }
    const std::regex point(e.count == 2 ? "Punkt1:\\(([^/]+)/([^)]+)\\)[\\s\\S]*Punkt2:\\(([^/]+)/([^)]+)\\)"
                                        : "im Punkt: \\(([^/]+)/([^)]+)\\)");
    ASSERT_TRUE(std::regex_search(report, m, point)) << what;
    const Big allowed = Big(1e-12L) * e.size;
    const Big* want[] = {&e.x1, &e.y1, &e.x2, &e.y2};
    for (std::size_t k = 1; k < m.size(); ++k) {
      const Shown got = ParseShown(m[k].str());
      const Big off = Abs(Big(got.value) - *want[k - 1]);
      // Half a unit of the last digit shown, the share of the scene's size
      // the points are promised to, and the rounding of the text's value
      // into an extended real.
      EXPECT_TRUE(off <= Big(got.halfUnit * (1.0L + 1e-15L)) + allowed + Abs(Big(got.value)) * Big(1e-18L))
          << what << " value " << k << ": " << m[k].str() << " vs " << want[k - 1]->Ld();
      // A coordinate that is 0 (or as good as: the computation's errors
      // alone lie far above it) is shown as the line's own zero, and so is
      // one shown as zero at all.
      if (Abs(*want[k - 1]) < allowed * Big(1e-13L) || got.value == 0.0L) {
        EXPECT_EQ(m[k].str(), "0.000") << what;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

// ---------------------------------------------------------------------------
// The cases that were drawn or reported wrongly, as a user gives them.

TEST(SceneCases, ReportAndRadicalLineAsTheGeometryHasThem) {
  const struct {
    std::vector<std::string> args;
    const char* result;  // the result line of the report
    const char* green;   // the radical line on the screen, "" for none
  } cases[] = {
      // A tiny B put the base point far away and cancelled the quadratic.
      {{"--circle1=0,0,5", "--circle2=8,0.000001,5"},
       "2 Schnittpunkte:  Punkt1:(4.000/3.000)    Punkt2:(4.000/-3.000)",
       "Line 449 8 449 473"},
      {{"--circle1=0,0,5", "--circle2=8,0.0000001,5"},
       "2 Schnittpunkte:  Punkt1:(4.000/3.000)    Punkt2:(4.000/-3.000)",
       "Line 449 8 449 473"},
      // Small circles that overlap: the solver's fixed tolerance said touching.
      {{"--fit", "--circle1=0,0,0.0003", "--circle2=0.0005,0,0.0003"},
       "2 Schnittpunkte:  Punkt1:(0.000250/0.000166)    Punkt2:(0.000250/-0.000166)",
       "Line 319 8 319 474"},
      // Small circles that touch.
      {{"--fit", "--circle1=0,0,0.001", "--circle2=0.002,0,0.001"},
       "Die Kreise beruehren einander im Punkt: (0.00100/0.000)",
       "Line 319 8 319 474"},
      {{"--circle1=1,1,3", "--circle2=1,1,3"}, "Die Kreise sind identisch", ""},
      {{"--circle1=1,1,3", "--circle2=1,1,2"}, "Kreise schneiden nicht", ""},
      // Across the whole window, wherever the circles' points lie.
      {{"--circle1=0,0,5", "--circle2=6,0,5"},
       "2 Schnittpunkte:  Punkt1:(3.000/4.000)    Punkt2:(3.000/-4.000)",
       "Line 425 8 425 473"},
      {{"--circle1=0,0,1", "--circle2=10,10,1"}, "Kreise schneiden nicht", "Line 361 8 639 285"},
      // A line that misses the window is not drawn.
      {{"--circle1=0,0,1", "--circle2=30,30,1"}, "Kreise schneiden nicht", ""},
      {{"--circle1=-8,0,2", "--circle2=8,0,2"}, "Kreise schneiden nicht", "Line 354 8 354 473"},
      // The demonstration's circles keep their piece 13 to 25.
      {{"--circle1=1.6,0.4,7.2", "--circle2=-4.8,-0.7,5.5", "--scale=0.5"},
       "2 Schnittpunkte:  Punkt1:(-2.346/-5.622)    Punkt2:(-4.130/4.759)",
       "Line 151 431 127 292"},
  };
  for (const auto& c : cases) {
    const TracedRun run = RunTraced(c.args);
    const std::string what = c.args[0] + " " + c.args[1];
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
    const std::vector<std::string> report = TextsOfTrace(run.trace);
    std::string all;
    for (const std::string& line : report) all += line + "\n";
    EXPECT_NE(all.find(std::string(c.result) + "\n"), std::string::npos) << what << "\n" << all;
    EXPECT_EQ(GreenLine(run.trace), c.green) << what;
    // Any line but the demonstration's piece runs across the whole frame.
    if (std::string(c.args[0]) != "--circle1=1.6,0.4,7.2") {
      EXPECT_TRUE(GreenLineSpansTheFrame(run.trace)) << what;
    }
  }
}

// The result line as a user meets it: circles nearly coincident or nearly
// tangent meet where their points say, a touching point lies on both
// circles, and a coordinate that is zero shows as zero while a small one
// shows in full.
TEST(SceneCases, TheResultLineIsWhatThePointsSay) {
  const struct {
    std::vector<std::string> args;
    const char* result;
  } cases[] = {
      {{"--circle1=0,0,1", "--circle2=1e-10,0,1"},
       "2 Schnittpunkte:  Punkt1:(5.0000E-11/1.000)    Punkt2:(5.0000E-11/-1.000)"},
      {{"--circle1=0,0,5", "--circle2=0,2e-9,5.000000001"},
       "2 Schnittpunkte:  Punkt1:(-4.330/-2.500)    Punkt2:(4.330/-2.500)"},
      {{"--circle1=0,0,1000000", "--circle2=1.000001,0,999999"},
       "2 Schnittpunkte:  Punkt1:(999999.000/1414.212)    Punkt2:(999999.000/-1414.212)"},
      {{"--circle1=0,0,2", "--circle2=1e-20,1e-20,2.000000000000000001"},
       "Die Kreise beruehren einander im Punkt: (-1.414/-1.414)"},
      {{"--circle1=0,0,0.7", "--circle2=1.3,0,0.6"}, "Die Kreise beruehren einander im Punkt: (0.700/0.000)"},
      {{"--circle1=0,0,1.3", "--circle2=0.6,0,0.7"}, "Die Kreise beruehren einander im Punkt: (1.300/0.000)"},
      {{"--circle1=0,0,1", "--circle2=2.000000001,0,1"}, "Die Kreise beruehren einander im Punkt: (1.000/0.000)"},
      {{"--circle1=0,0,1", "--circle2=2.000000003,0,1"}, "Kreise schneiden nicht"},
      // Zeros: the exact (1/0) and (0/0.1), (0.1/0) shown as zero.
      {{"--circle1=0,0,1", "--circle2=1,1,1"}, "2 Schnittpunkte:  Punkt1:(0.000/1.000)    Punkt2:(1.000/0.000)"},
      {{"--circle1=0,0,0.1", "--circle2=0.1,0.1,0.1"},
       "2 Schnittpunkte:  Punkt1:(0.000/0.100)    Punkt2:(0.100/0.000)"},
      {{"--circle1=0,0,5", "--circle2=0,8,5"}, "2 Schnittpunkte:  Punkt1:(-3.000/4.000)    Punkt2:(3.000/4.000)"},
      {{"--circle1=-3,-3,3", "--circle2=3,-3,3"}, "Die Kreise beruehren einander im Punkt: (0.000/-3.000)"},
      // Small values well above the share keep their digits.
      {{"--circle1=0,0,1e-3", "--circle2=1.5e-3,0,1e-3"},
       "2 Schnittpunkte:  Punkt1:(0.000750/0.000661)    Punkt2:(0.000750/-0.000661)"},
      {{"--circle1=0,0,1", "--circle2=1e-9,1,1"}, "2 Schnittpunkte:  Punkt1:(-0.866/0.500)    Punkt2:(0.866/0.500)"},
      {{"--circle1=1e-8,0,1", "--circle2=1e-8,1.5,1"},
       "2 Schnittpunkte:  Punkt1:(-0.661/0.750)    Punkt2:(0.661/0.750)"},
      {{"--circle1=3e-11,0,1", "--circle2=3e-11,2,1"}, "Die Kreise beruehren einander im Punkt: (3.0000E-11/1.000)"},
  };
  for (const auto& c : cases) {
    const TracedRun run = RunTraced(c.args);
    const std::string what = c.args[0] + " " + c.args[1];
    ASSERT_EQ(run.exitCode, 0) << what << ": " << run.err;
    std::string all;
    for (const std::string& line : TextsOfTrace(run.trace)) all += line + "\n";
    EXPECT_NE(all.find(std::string(c.result) + "\n"), std::string::npos) << what << "\n" << all;
  }
}

// Every point on the screen within 0..639 x 0..479 and every plotter point on
// the page, for windows right of and above the origin (the truncated
// offsets), far from it, and in portrait.
TEST(SceneCases, TheDrawingStaysOnTheDevice) {
  const struct {
    std::vector<std::string> args;
    int plotterWidth, plotterHeight;
  } cases[] = {
      {{"--origin=100,0"}, 10860, 7910},
      {{"--origin=100,0", "--portrait"}, 7910, 10860},
      {{"--origin=100.3,50.7", "--scale=3"}, 10860, 7910},
      {{"--origin=2e6,0"}, 10860, 7910},
      {{"--origin=-2e6,-1e6", "--portrait"}, 7910, 10860},
      {{"--origin=100000,100000", "--circle1=100005,100005,3", "--circle2=100008,100006,2"}, 10860, 7910},
  };
  const std::regex pa("PA(-?[0-9]+),(-?[0-9]+)");
  for (const auto& c : cases) {
    const TracedRun run = RunTraced(c.args);
    ASSERT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
    int right = 0;
    for (const std::string& line : SplitLines(run.trace)) {
      std::istringstream in(line);
      std::string verb;
      in >> verb;
      if (verb != "MoveTo" && verb != "LineTo" && verb != "Line") continue;
      for (int x, y; in >> x >> y;) {
        EXPECT_TRUE(x >= 0 && x <= 639 && y >= 0 && y <= 479) << c.args[0] << ": " << line;
        right = std::max(right, x);
      }
    }
    // The frame's right edge is on the screen, at its last column when the
    // offsets were truncated upwards.
    EXPECT_EQ(right, c.args[0].rfind("--origin=-", 0) == 0 ? 638 : 639) << c.args[0];
    for (auto it = std::sregex_iterator(run.job.begin(), run.job.end(), pa); it != std::sregex_iterator(); ++it) {
      const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
      EXPECT_TRUE(x >= 0 && x < c.plotterWidth && y >= 0 && y < c.plotterHeight) << c.args[0] << ": " << it->str();
    }
  }
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The ticks: one step of the series 1, 2, 5 x 10^k at least 1 cm long on
// paper; a run squeezed onto the frame draws that tick once; the ticks inside
// the window are there wherever it lies.
TEST(SceneCases, TicksOnPaper) {
  const struct {
    std::vector<std::string> args;
    int ticks;  // pen-7 lines of the job
  } cases[] = {
      // 27 x 19.7 cm: every unit, 96 ticks (13 + 13 + 15 + 15 + 4 x 10).
      {{"--scale=1"}, 96},
      // 27052 x 19700 units. 0.001 as read lies below 1/1000: 1000 units
      // are a hair short of 1 cm, so the step is 2000: x 0..26000, y
      // 0..18000; the runs towards the origin draw nothing.
      {{"--scale=0.001", "--origin=0,0"}, 14 * 2 + 10 * 2},
      // The product 100 x 0.01 rounds to 1: the step is 100.
      {{"--scale=0.01", "--origin=0,0"}, 28 * 2 + 20 * 2},
      // A window far from the origin: one squeezed tick per run outwards and
      // every unit inside, 28 x 2 + 20 x 2.
      {{"--origin=100000,100000"}, 4 + 28 * 2 + 20 * 2},
      // Below the origin: y -999981..-999999 downwards.
      {{"--origin=2e6,-1e6"}, 4 + 29 * 2 - 2 + 19 * 2},
  };
  for (const auto& c : cases) {
    const TracedRun run = RunTraced(c.args);
    ASSERT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
    EXPECT_EQ(CountOf(run.job, "SP7;"), c.ticks) << c.args[0];
  }
}

}  // namespace
