// The circles, the scale and the window's corner from the command line, run
// as a user runs the built program: the report, the drawing on the screen and
// the plot job follow the values, and bad values are usage errors before
// anything is drawn or written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Exists;
using testsupport::Headless;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunTraced;
using testsupport::TracedRun;
using testsupport::SplitLines;
using testsupport::TextsOfTrace;

struct DevicePoint {
  double x, y;
};

// A device rectangle and the world window drawn into it; y of the device
// grows downwards on the screen and upwards on the plotter.
struct Frame {
  double left, right, low, high;  // low: the device y of the world's ymin
  double xmin, ymin, xmax, ymax;

  double WorldX(double x) const { return xmin + (x - left) / (right - left) * (xmax - xmin); }
  double WorldY(double y) const { return ymin + (y - low) / (high - low) * (ymax - ymin); }
  // One device unit in world units, the larger of the two directions.
  double Unit() const {
    return std::fmax((xmax - xmin) / std::fabs(right - left), (ymax - ymin) / std::fabs(high - low));
  }
};

struct Drawing {
  DevicePoint frame[4]{};          // the frame's corners as drawn first
  std::vector<DevicePoint> pen15;  // every end of a line in pen 15: the circles
};

// The screen's drawing from a trace: the frame is the first MoveTo and its
// four LineTo; the circles are the ends of the Lines drawn in colour 15.
Drawing ScreenDrawing(const std::string& trace) {
  Drawing d;
  int corner = -1;
  int colour = -1;
  for (const std::string& line : SplitLines(trace)) {
    std::istringstream in(line);
    std::string call;
    in >> call;
    if (call == "SetColor") in >> colour;
    if (corner < 4 && (call == "MoveTo" || call == "LineTo")) {
      if (corner >= 0) in >> d.frame[corner].x >> d.frame[corner].y;
      ++corner;
    }
    if (call == "Line" && colour == 15) {
      DevicePoint a{}, b{};
      in >> a.x >> a.y >> b.x >> b.y;
      d.pen15.push_back(a);
      d.pen15.push_back(b);
    }
  }
  return d;
}

// The plotter's drawing from an HP-GL/2 job: the frame is the first four
// pen-down positions; the circles are the pen-down positions in pen 15.
Drawing PlotDrawing(const std::string& job) {
  Drawing d;
  int corners = 0;
  int pen = -1;
  bool down = false;
  std::istringstream in(job);
  for (std::string command; std::getline(in, command, ';');) {
    if (command.rfind("SI", 0) == 0) break;  // the report's text follows
    if (command.rfind("SP", 0) == 0) pen = std::atoi(command.c_str() + 2);
    if (command.rfind("PD", 0) == 0) down = true;
    if (command.rfind("PU", 0) == 0) down = false;
    if (command.rfind("PA", 0) == 0 && down) {
      DevicePoint p{};
      std::istringstream xy(command.substr(2));
      char comma = 0;
      xy >> p.x >> comma >> p.y;
      if (corners < 4) d.frame[corners++] = p;
      if (pen == 15) d.pen15.push_back(p);
    }
  }
  return d;
}

struct WorldCircle {
  double x, y, r;
};

// Each drawn point lies on one of the circles (within two device units), and
// each circle has points all the way round (in each quarter).
void ExpectTheCircles(const Drawing& d, bool yDown, double xmin, double ymin, double xmax, double ymax,
                      const std::vector<WorldCircle>& circles, const std::string& what) {
  double left = d.frame[0].x, right = d.frame[0].x, top = d.frame[0].y, bottom = d.frame[0].y;
  for (const DevicePoint& p : d.frame) {
    left = std::fmin(left, p.x);
    right = std::fmax(right, p.x);
    top = std::fmin(top, p.y);
    bottom = std::fmax(bottom, p.y);
  }
  const Frame f{left, right, yDown ? bottom : top, yDown ? top : bottom, xmin, ymin, xmax, ymax};
  const double tolerance = 2.0 * f.Unit();
  ASSERT_FALSE(d.pen15.empty()) << what;
  std::vector<std::vector<int>> quarters(circles.size(), std::vector<int>(4, 0));
  for (const DevicePoint& p : d.pen15) {
    const double x = f.WorldX(p.x);
    const double y = f.WorldY(p.y);
    bool on = false;
    for (std::size_t i = 0; i < circles.size(); ++i) {
      const WorldCircle& c = circles[i];
      if (std::fabs(std::hypot(x - c.x, y - c.y) - c.r) <= tolerance) {
        on = true;
        ++quarters[i][(x >= c.x ? 0 : 1) + (y >= c.y ? 0 : 2)];
      }
    }
    EXPECT_TRUE(on) << what << ": (" << p.x << ", " << p.y << ") is world (" << x << ", " << y << "), on no circle";
  }
  for (std::size_t i = 0; i < circles.size(); ++i) {
    for (int q = 0; q < 4; ++q) EXPECT_GE(quarters[i][q], 5) << what << ": circle " << i + 1 << ", quarter " << q;
  }
}

// The demonstration's own values, written out as options, make the
// demonstration byte for byte: each is read as its literal is.
TEST(CircleOptions, TheDemonstrationsOwnValuesGiveTheDemonstration) {
  const std::string dir = testsupport::MakeTempDir();
  const auto r =
      RunProgram(CirclesBinary(), Headless({"--screen=trace:-", "--plot=" + dir + "/run.plt", "--circle1=1.6,0.4,7.2",
                                            "--circle2=-4.8,-0.7,5.5", "--scale=1", "--origin=-15,-10"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, testsupport::Golden("demo.trace"));
  EXPECT_EQ(ReadFile(dir + "/run.plt"), testsupport::Golden("demo-landscape.plt"));
  // Spelt differently, the same extended reals.
  const auto s =
      RunProgram(CirclesBinary(), Headless({"--screen=trace:-", "--circle1=+16e-1,.4,7.20",
                                            "--circle2=-48E-1,-0.70,5.5e0", "--scale=1.", "--origin=-1.5e1,-10.000"}));
  EXPECT_EQ(s.out, testsupport::Golden("demo.trace"));
}

// Touching, apart, one inside the other, concentric, identical: the report's
// wording for the count, and both circles drawn where they are, on the
// screen and on the plotter, in the demonstration's window.
TEST(CircleOptions, EveryKindOfPairIsReportedAndDrawn) {
  const struct {
    const char* what;
    const char* circle1;
    const char* circle2;
    WorldCircle c1, c2;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"touching",
       "0,0,2",
       "4,0,2",
       {0, 0, 2},
       {4, 0, 2},
       "Schnitt zweier Kreise: M1(0.000/0.000) R1 2.000   M2(4.000/0.000) R2 2.000",
       "Die Kreise beruehren einander im Punkt: (2.000/0.000)"},
      {"apart",
       "-8,1,2.5",
       "5,-2,3",
       {-8, 1, 2.5},
       {5, -2, 3},
       "Schnitt zweier Kreise: M1(-8.000/1.000) R1 2.500   M2(5.000/-2.000) R2 3.000",
       "Kreise schneiden nicht"},
      {"one inside the other",
       "0,0,6",
       "1.5,0.5,2",
       {0, 0, 6},
       {1.5, 0.5, 2},
       "Schnitt zweier Kreise: M1(0.000/0.000) R1 6.000   M2(1.500/0.500) R2 2.000",
       "Kreise schneiden nicht"},
      {"concentric",
       "-1,2,6",
       "-1,2,3",
       {-1, 2, 6},
       {-1, 2, 3},
       "Schnitt zweier Kreise: M1(-1.000/2.000) R1 6.000   M2(-1.000/2.000) R2 3.000",
       "Kreise schneiden nicht"},
      {"identical",
       "2,-1,4",
       "2,-1,4",
       {2, -1, 4},
       {2, -1, 4},
       "Schnitt zweier Kreise: M1(2.000/-1.000) R1 4.000   M2(2.000/-1.000) R2 4.000",
       "Die Kreise sind identisch"},
      {"crossing",
       "0,0,5",
       "6,0,5",
       {0, 0, 5},
       {6, 0, 5},
       "Schnitt zweier Kreise: M1(0.000/0.000) R1 5.000   M2(6.000/0.000) R2 5.000",
       "2 Schnittpunkte:  Punkt1:(3.000/4.000)    Punkt2:(3.000/-4.000)"},
  };
  for (const auto& c : cases) {
    const TracedRun run = RunTraced({std::string("--circle1=") + c.circle1, std::string("--circle2=") + c.circle2});
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    const std::vector<std::string> report = TextsOfTrace(run.trace);
    ASSERT_EQ(report.size(), 4u) << c.what;
    EXPECT_EQ(report[0], c.line1) << c.what;
    EXPECT_EQ(report[1], c.line2) << c.what;
    EXPECT_EQ(report[2], "Weltgrenzen: X von -15.0 bis  12.0   Y von -10.0 bis   9.7") << c.what;
    EXPECT_EQ(report[3], "1 Einheit entspricht 1.000  cm") << c.what;
    const double xmax = -15.0 + 2.0 * (9.85 / (7910.0 / 10860.0));
    ExpectTheCircles(ScreenDrawing(run.trace), true, -15.0, -10.0, xmax, 9.7, {c.c1, c.c2},
                     std::string(c.what) + " on the screen");
    ExpectTheCircles(PlotDrawing(run.job), false, -15.0, -10.0, xmax, 9.7, {c.c1, c.c2},
                     std::string(c.what) + " on the plotter");
  }
}

// A scale and a corner of one's own: the window follows from them as the
// demonstration's does.
TEST(CircleOptions, ScaleAndOriginMoveAndSizeTheWindow) {
  const TracedRun run = RunTraced({"--scale=2", "--origin=-8,-6", "--circle1=-3,-1,2", "--circle2=0,0,1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> report = TextsOfTrace(run.trace);
  ASSERT_EQ(report.size(), 4u);
  // 5.52 and 3.85 with one decimal would show two significant digits only.
  EXPECT_EQ(report[2], "Weltgrenzen: X von  -8.0 bis  5.52   Y von  -6.0 bis  3.85");
  EXPECT_EQ(report[3], "1 Einheit entspricht 2.000  cm");
  const double width = 2.0 * (9.85 / (2.0 * (7910.0 / 10860.0)));
  ExpectTheCircles(ScreenDrawing(run.trace), true, -8.0, -6.0, -8.0 + width, -6.0 + 9.85, {{-3, -1, 2}, {0, 0, 1}},
                   "on the screen");
  ExpectTheCircles(PlotDrawing(run.job), false, -8.0, -6.0, -8.0 + width, -6.0 + 9.85, {{-3, -1, 2}, {0, 0, 1}},
                   "on the plotter");
}

// --fit with circles far from the origin: a scale of the 1-2-5 series, the
// circles whole and centred in the window with room to spare.
TEST(CircleOptions, FitPutsCirclesFarFromTheOriginWholeAndCentredIntoTheWindow) {
  const TracedRun run = RunTraced({"--circle1=1000,2000,3", "--circle2=1004,2001,2", "--fit"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> report = TextsOfTrace(run.trace);
  // The first line would be 85 characters long: the second circle goes on a
  // line of its own.
  ASSERT_EQ(report.size(), 5u);
  EXPECT_EQ(report[0], "Schnitt zweier Kreise: M1(1000.000/2000.000) R1 3.000");
  EXPECT_EQ(report[1], "   M2(1004.000/2001.000) R2 2.000");
  EXPECT_EQ(report[2], "2 Schnittpunkte:  Punkt1:(1002.255/2001.978)    Punkt2:(1002.921/1999.316)");
  // The box 997..1006 x 1997..2003 is 9 x 6; at 5 cm per unit the window
  // is 5.4 x 3.9 units, at 2 it is 13.5 x 9.85.
  EXPECT_EQ(report[3], "Weltgrenzen: X von 994.7 bis 1008.3   Y von 1995.1 bis 2004.9");
  EXPECT_EQ(report[4], "1 Einheit entspricht 2.000  cm");
  const double width = 2.0 * (9.85 / (2.0 * (7910.0 / 10860.0)));
  const double xmin = 1001.5 - width / 2.0;
  const double ymin = 2000.0 - 9.85 / 2.0;
  for (const bool screen : {true, false}) {
    const Drawing d = screen ? ScreenDrawing(run.trace) : PlotDrawing(run.job);
    const char* what = screen ? "on the screen" : "on the plotter";
    ExpectTheCircles(d, screen, xmin, ymin, xmin + width, ymin + 9.85, {{1000, 2000, 3}, {1004, 2001, 2}}, what);
    // Every point of the circles inside the frame, away from its edges, and
    // the circles' box in its middle.
    double left = 1e9, right = -1e9, low = 1e9, high = -1e9;
    for (const DevicePoint& p : d.frame) {
      left = std::fmin(left, p.x);
      right = std::fmax(right, p.x);
      low = std::fmin(low, p.y);
      high = std::fmax(high, p.y);
    }
    double bl = 1e9, br = -1e9, bb = 1e9, bt = -1e9;
    for (const DevicePoint& p : d.pen15) {
      bl = std::fmin(bl, p.x);
      br = std::fmax(br, p.x);
      bb = std::fmin(bb, p.y);
      bt = std::fmax(bt, p.y);
    }
    const double unit = screen ? 1.0 : 3.0;  // pixels; plotter units
    EXPECT_GT(bl - left, 0.04 * (right - left)) << what;
    EXPECT_GT(right - br, 0.04 * (right - left)) << what;
    EXPECT_GT(bb - low, 0.04 * (high - low)) << what;
    EXPECT_GT(high - bt, 0.04 * (high - low)) << what;
    EXPECT_LE(std::fabs((bl + br) / 2.0 - (left + right) / 2.0), 1.0 * unit) << what;
    EXPECT_LE(std::fabs((bb + bt) / 2.0 - (low + high) / 2.0), 1.0 * unit) << what;
  }
}

// Bad values: a line that names the option, the usage, status 2, and
// nothing drawn or written (neither the trace nor the plot job exists).
TEST(CircleOptions, BadValuesAreUsageErrorsBeforeAnythingIsDrawn) {
  const struct {
    std::vector<std::string> args;
    const char* complaint;
  } cases[] = {
      {{"--circle1=1,2"}, "circles: --circle1 needs three numbers X,Y,R, not '1,2'"},
      {{"--circle2=1,2,3,4"}, "circles: --circle2 needs three numbers X,Y,R, not '1,2,3,4'"},
      {{"--circle1=1,,3"}, "circles: --circle1 needs three numbers X,Y,R, not '1,,3'"},
      {{"--circle1="}, "circles: --circle1 needs three numbers X,Y,R, not ''"},
      {{"--circle1=0,0,0"}, "circles: --circle1: the radius must be greater than 0"},
      {{"--circle2=0,0,-1"}, "circles: --circle2: the radius must be greater than 0"},
      {{"--circle1=0,0,-0"}, "circles: --circle1: the radius must be greater than 0"},
      {{"--circle2=0,0,1e-5000"},
       "circles: --circle2: '1e-5000' is too small: closer to 0 than any number the program holds"},
      {{"--circle1=1e-5000,0,0.0e-5000"}, "circles: --circle1: the radius must be greater than 0"},
      {{"--circle1=x,0,1"}, "circles: --circle1: 'x' is not a finite decimal number"},
      {{"--circle1=nan,0,1"}, "circles: --circle1: 'nan' is not a finite decimal number"},
      {{"--circle2=0,inf,1"}, "circles: --circle2: 'inf' is not a finite decimal number"},
      {{"--circle1=0x1p3,0,1"}, "circles: --circle1: '0x1p3' is not a finite decimal number"},
      {{"--circle1= 1,0,1"}, "circles: --circle1: ' 1' is not a finite decimal number"},
      {{"--circle1=1e5000,0,1"}, "circles: --circle1: '1e5000' is not a finite decimal number"},
      {{"--circle1=1e1001,0,1"}, "circles: --circle1: '1e1001,0,1' has a value beyond 1e1000"},
      {{"--scale=0"}, "circles: --scale: the scale must be greater than 0"},
      {{"--scale=-2"}, "circles: --scale: the scale must be greater than 0"},
      {{"--scale=1e-5000"}, "circles: --scale: '1e-5000' is too small: closer to 0 than any number the program holds"},
      {{"--scale=0.00e-5000"}, "circles: --scale: the scale must be greater than 0"},
      {{"--scale=-1e-5000"}, "circles: --scale: the scale must be greater than 0"},
      {{"--scale=2,3"}, "circles: --scale needs a number CM, not '2,3'"},
      {{"--scale=1e-4940"},
       "circles: --scale: the world window overflows (too large, too small or too far from the origin)"},
      {{"--scale=1e4000"},
       "circles: --scale: the world window overflows (too large, too small or too far from the origin)"},
      {{"--origin=1"}, "circles: --origin needs two numbers X,Y, not '1'"},
      {{"--origin=1e30,0"},
       "circles: --origin: the world window overflows (too large, too small or too far from the origin)"},
      {{"--scale=1e-3", "--origin=-1e10,0"},
       "circles: --scale and --origin: the world window overflows (too large, too small or too far from the origin)"},
      {{"--fit", "--scale=2"}, "circles: --fit chooses the scale and the origin: not with --scale or --origin"},
      {{"--origin=0,0", "--fit"}, "circles: --fit chooses the scale and the origin: not with --scale or --origin"},
      {{"--circle1=1e50,1e50,1", "--circle2=1e50,1e50,2", "--fit"},
       "circles: --fit: no scale gives a world window around these circles that can be drawn (too far from the origin for their size, or too large or too small for the tick marks)"},
      // The ticks' half-length and step must be 48-bit reals.
      {{"--scale=1e-4000"},
       "circles: --scale: the world window overflows (too large, too small or too far from the origin)"},
      {{"--scale=1e-39"},
       "circles: --scale: the world window overflows (too large, too small or too far from the origin)"},
      {{"--scale=1e38", "--origin=0,0"},
       "circles: --scale and --origin: the world window overflows (too large, too small or too far from the origin)"},
      {{"--circle1=1e1000,-1e1000,1e1000", "--circle2=-1e1000,1e1000,1", "--fit"},
       "circles: --fit: no scale gives a world window around these circles that can be drawn (too far from the origin for their size, or too large or too small for the tick marks)"},
      {{"--circle1"}, "circles: --circle1 needs a value: --circle1=X,Y,R"},
      {{"--fit=1"}, "circles: --fit takes no value"},
  };
  for (const auto& c : cases) {
    const std::string dir = testsupport::MakeTempDir();
    std::vector<std::string> args = {"--screen=trace:" + dir + "/run.trace", "--plot=" + dir + "/run.plt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunProgram(CirclesBinary(), Headless(args));
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << c.args[0];
    EXPECT_EQ("circles: " + testsupport::UsageComplaint(r.err), c.complaint) << r.err;
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_FALSE(Exists(dir + "/run.trace")) << c.args[0];
    EXPECT_FALSE(Exists(dir + "/run.plt")) << c.args[0];
  }
}

// Values at the ends of what is accepted run to the end without a fault: the
// largest circles, tiny ones, a tiny and a huge window at the origin (the
// scales at which the ticks are still 48-bit reals), a window far out.
TEST(CircleOptions, ExtremeButAcceptedValuesRunToTheEnd) {
  const std::vector<std::vector<std::string>> cases = {
      {"--circle1=1e1000,-1e1000,1e1000", "--circle2=-1e1000,1e1000,1"},
      {"--circle1=1e30,-1e30,1e30", "--circle2=-1e30,1e30,1", "--fit"},
      {"--circle1=0,0,1e-4000", "--circle2=1e-4000,0,1e-4000"},
      {"--circle1=0,0,1e-30", "--circle2=1e-30,0,1e-30", "--fit"},
      // far smaller than any window: the largest scale the ticks allow
      {"--circle1=0,0,1e-4000", "--circle2=1e-4000,0,1e-4000", "--fit"},
      {"--circle1=1e15,1e15,1", "--circle2=1e15,1e15,2", "--fit"},
      {"--scale=1e36", "--origin=0,0"},
      {"--scale=1e-38"},
      {"--origin=1e5,-1e5"},
      {"--origin=2e6,0"},
  };
  for (const auto& args : cases) {
    const TracedRun run = RunTraced(args);
    EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err, "") << args[0];
    const std::vector<std::string> report = TextsOfTrace(run.trace);
    EXPECT_GE(report.size(), 4u) << args[0];
    for (const std::string& line : report) EXPECT_LE(line.size(), 80u) << line;
  }
}

}  // namespace
