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
  bool ambiguous = false;  // a gap within a hair of the touching distance
  Big x1, y1, x2, y2;      // the points (the point of contact twice)
  Big scale;               // R1 + R2
};

Exact ExactIntersection(Circle c1, Circle c2) {
  Exact e;
  const Big X1(c1.M.x), Y1(c1.M.y), R1(c1.R), X2(c2.M.x), Y2(c2.M.y), R2(c2.R);
  const Big dx = X2 - X1, dy = Y2 - Y1;
  const Big d = Sqrt(dx * dx + dy * dy);
  const Big sum = R1 + R2;
  e.scale = sum;
  const Big touching = Big(geometry::kTouchingShare) * sum;
  const Big gapOut = Abs(d - sum), gapIn = Abs(d - Abs(R1 - R2));
  for (const Big& gap : {gapOut, gapIn}) {
    const Big margin = Abs(gap - touching) / touching;
    if (margin < Big(1e-6L)) e.ambiguous = true;
  }
  if (gapOut <= touching || gapIn <= touching) {
    e.count = 1;
  } else if (d < sum && Abs(R1 - R2) < d) {
    e.count = 2;
  }
  if (e.count == 0) return e;
  const Big a = (d * d + R1 * R1 - R2 * R2) / (Big(2.0L) * d);
  const Big ux = dx / d, uy = dy / d;
  const Big fx = X1 + a * ux, fy = Y1 + a * uy;
  Big h;
  if (e.count == 2) h = Sqrt(R1 * R1 - a * a);
  // Along the radical line's direction (uy, -ux): the first point first.
  e.x1 = fx - h * uy;
  e.y1 = fy + h * ux;
  e.x2 = fx + h * uy;
  e.y2 = fy - h * ux;
  return e;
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

// The library's answer for random circles: the count by the touching rule
// and each point within 1e-9 (R1 + R2) of the exact one.
TEST(SceneGeometry, IntersectionsAgreeWithTheExactGeometry) {
  std::mt19937_64 rng(20);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const Scene s = RandomScene(rng);
    const Circle c1 = CircleOf(s.c1), c2 = CircleOf(s.c2);
    const Exact e = ExactIntersection(c1, c2);
    if (e.ambiguous) continue;
    bool intersect = false;
    Point S1{}, S2{};
    std::int16_t count = -1;
    geometry::IntersectCircles(c1, c2, intersect, S1, S2, count);
    const std::string what = s.c1[0] + "," + s.c1[1] + "," + s.c1[2] + " " + s.c2[0] + "," + s.c2[1] + "," + s.c2[2];
    ASSERT_EQ(count, e.count) << what;
    ASSERT_EQ(intersect, e.count > 0) << what;
    if (e.count == 0) continue;
    const Big allowed = Big(1e-9L) * e.scale;
    const Big far1 = Abs(Big(S1.x) - e.x1) + Abs(Big(S1.y) - e.y1);
    const Big far2 = Abs(Big(S2.x) - e.x2) + Abs(Big(S2.y) - e.y2);
    if (e.count == 2) {
      ASSERT_TRUE(far1 <= allowed && far2 <= allowed) << what << ": off by " << far1.Ld() << " and " << far2.Ld();
    }
    ++checked;
  }
  EXPECT_GT(checked, 1000);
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
    const Big allowed = Big(1e-9L) * e.scale;
    const Big* want[] = {&e.x1, &e.y1, &e.x2, &e.y2};
    for (std::size_t k = 1; k < m.size(); ++k) {
      const Shown got = ParseShown(m[k].str());
      const Big off = Abs(Big(got.value) - *want[k - 1]);
      // Half a unit of the last digit shown, the touching distance, and the
      // rounding of the text's value into an extended real.
      EXPECT_TRUE(off <= Big(got.halfUnit * (1.0L + 1e-15L)) + allowed + Abs(Big(got.value)) * Big(1e-18L))
          << what << " value " << k << ": " << m[k].str() << " vs " << want[k - 1]->Ld();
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
