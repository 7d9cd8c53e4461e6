// Scenes at the edges of the rules, from the built program and through the
// library: circles whose gap lies at the touching share of R1 + R2 to the
// last decimal, on either side, where the rounded distance of the centres
// alone says the wrong count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "support/circle_intersection.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Headless;
using testsupport::RunProgram;

// The report's result line: the one after the circles (which may take two).
std::string ResultLine(const std::string& trace) {
  std::vector<std::string> report;
  std::size_t at = 0;
  while ((at = trace.find("OutTextXY ", at)) != std::string::npos) {
    const std::size_t quote = trace.find('"', at);
    const std::size_t end = trace.find('\n', quote);
    report.push_back(trace.substr(quote + 1, end - quote - 2));
    at = end;
  }
  for (const std::string& line : report) {
    if (line.rfind("Schnitt zweier Kreise", 0) != 0 && line.rfind("   M2(", 0) != 0) return line;
  }
  return "";
}

struct Case {
  const char* circle1;
  const char* circle2;
  const char* result;
};

// Each second centre lies 1e-9 (R1 + R2) in decimals from touching, so that
// the extended values as read fall a hair inside or outside the rule. The
// share decides only for circles that do not cross: crossing ones, however
// near to touching, meet in two points wherever their half chord is longer
// than the share (here by far, about 1e-4 (R1 + R2)).
const Case kAtTheShare[] = {
    // just within the share: touching, at the middle of the gap (the
    // second inside the other), or crossing (the third: a share inside)
    {"-2.4,-9.6,948", "950.29000095269,-9.6,4.69", "Die Kreise beruehren einander im Punkt: (945.600/-9.600)"},
    {"0.0,0.0,310.0", "1355.99999827200,1807.99999769600,2570.0",
     "Die Kreise beruehren einander im Punkt: (-186.000/-248.000)"},
    {"3.2,-1.1,51.5", "3.2,51.6999999472,1.3", "2 Schnittpunkte:  Punkt1:(3.200/50.400)    Punkt2:(3.200/50.400)"},
    // just beyond the share: apart or crossing
    {"-2,-0.1,4.66", "3.169000005169,-0.1,0.509", "Kreise schneiden nicht"},
    {"4.5,-6.5,9.22", "4.5,4.61999998888,1.9", "2 Schnittpunkte:  Punkt1:(4.500/2.720)    Punkt2:(4.500/2.720)"},
    {"0.0,0.0,1.86", "1.763999998236,2.351999997648,1.08",
     "2 Schnittpunkte:  Punkt1:(1.116/1.488)    Punkt2:(1.116/1.488)"},
    // near one inside the other: touching or not, or crossing where d lies
    // beyond |R1 - R2| (the first and the last)
    {"-9.4,-9.3,73.9", "522.7000006799,-9.3,606",
     "2 Schnittpunkte:  Punkt1:(-83.300/-9.289)    Punkt2:(-83.300/-9.311)"},
    {"-4.2,-9.5,52.3", "48.0010999476011,-9.5,0.0989", "Die Kreise beruehren einander im Punkt: (48.100/-9.500)"},
    {"3,7.4,40.7", "25.19999997336,36.99999996448,3.7", "Kreise schneiden nicht"},
    {"8,9.9,0.249", "33.3506000256494,43.7008000341992,42.5",
     "2 Schnittpunkte:  Punkt1:(7.850/9.701)    Punkt2:(7.851/9.701)"},
};

TEST(TouchingRule, TheGapAtTheShareOfTheRadiiIsDecidedOnTheExactValues) {
  for (const Case& c : kAtTheShare) {
    SCOPED_TRACE(std::string(c.circle1) + "  " + c.circle2);
    const auto r = RunProgram(CirclesBinary(), Headless({"--screen=trace:-", "--fit", std::string("--circle1=") + c.circle1,
                                                         std::string("--circle2=") + c.circle2}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ResultLine(r.out), c.result);
  }
}

// --fit refuses circles only where no scale of its series fits: circles
// smaller than the spacing of the reals at their centre, or far smaller than
// the smallest window, take the largest scale that fits the window's limits
// or the ticks.
TEST(FitRule, CirclesOfNoExtentAtTheirCentreOrOfAnyTinySizeAreFitted) {
  struct FitCase {
    std::vector<std::string> circles;
    const char* scaleLine;
  };
  const FitCase cases[] = {
      {{"--circle1=1e20,0,1", "--circle2=1e20,1,1"}, "1 Einheit entspricht 2.0000E-14  cm"},
      {{"--circle1=1e20,0,1", "--circle2=1e20,0,2"}, "1 Einheit entspricht 2.0000E-14  cm"},
      {{"--circle1=0,0,1e-4000", "--circle2=1e-4000,0,1e-4000"}, "1 Einheit entspricht 1.0000E+37  cm"},
  };
  for (const FitCase& c : cases) {
    std::vector<std::string> args = c.circles;
    args.insert(args.begin(), {"--screen=trace:-", "--fit"});
    SCOPED_TRACE(args[2] + "  " + args[3]);
    const auto r = RunProgram(CirclesBinary(), Headless(args));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\"") + c.scaleLine + "\""), std::string::npos) << r.out.substr(r.out.find("OutTextXY"));
  }
}

// Circles far below 1 in size: their points, not squares lost below the
// extended range.
TEST(TouchingRule, TinyCirclesCrossWhereTheirSizeSays) {
  const auto r = RunProgram(CirclesBinary(), Headless({"--screen=trace:-", "--circle1=0,0,1e-4000",
                                                       "--circle2=1e-4000,0,1e-4000"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"2 Schnittpunkte:  Punkt1:(5.00E-4001/8.66E-4001)\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"    Punkt2:(5.00E-4001/-8.66E-4001)\""), std::string::npos) << r.out;
}

// A decimal as the program reads it: the extended real nearest to it.
geometry::Circle Parse(const char* text) {
  char* end = nullptr;
  const long double x = std::strtold(text, &end);
  const long double y = std::strtold(end + 1, &end);
  const long double r = std::strtold(end + 1, &end);
  return {{x, y}, r};
}

TEST(TouchingRule, ALibraryClientGetsTheSameCounts) {
  for (const Case& c : kAtTheShare) {
    SCOPED_TRACE(std::string(c.circle1) + "  " + c.circle2);
    const testsupport::CircleIntersection got = testsupport::IntersectedCircles(Parse(c.circle1), Parse(c.circle2));
    const std::string result = c.result;
    const int expected = result.rfind("Kreise schneiden", 0) == 0 ? 0 : result.rfind("Die Kreise", 0) == 0 ? 1 : 2;
    EXPECT_EQ(got.count, expected);
    EXPECT_EQ(got.intersect, expected > 0);
  }
}

}  // namespace
