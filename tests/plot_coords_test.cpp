// Frame, axes and tick marks on the screen (through the trace of the drawing
// calls) and on the plot channel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/runtime/fault.h"
#include "support/plot_session.h"

namespace {

using plot::DevicePoint;
using plot::Real;

// 0.05 and a third of it as 48-bit reals.
constexpr Real kHalf48 = 0xc.ccccccccdp-8L;   // 0.0500000000000113687
constexpr Real kMinor48 = 0x8.888888889p-9L;  // 0.0166666666666799301

std::string Number(int v) { return std::to_string(v); }

// What one tick from a to b draws, mapped with WorldToDevice.
struct Tick {
  std::string screen;
  std::string plotter;
};

Tick TickAt(plot::Point a, plot::Point b) {
  DevicePoint sa{}, pa{}, sb{}, pb{};
  plot::WorldToDevice(a, sa, pa);
  plot::WorldToDevice(b, sb, pb);
  return {"MoveTo " + Number(sa.x) + " " + Number(sa.y) + "\nSetColor 7\nLineTo " + Number(sb.x) + " " + Number(sb.y) +
              "\n",
          "PU;PA" + Number(pa.x) + "," + Number(pa.y) + ";SP7;PD;PA" + Number(pb.x) + "," + Number(pb.y) + ";"};
}

// The ticks the demonstration's call draws, run by run, at whole positions.
Tick DemoTicks() {
  struct Run {
    bool onX;
    int direction;
    int count;
    Real half;
  } runs[] = {{true, 1, 13, kHalf48},  {true, 1, 13, kMinor48},  {true, -1, 15, kHalf48},  {true, -1, 15, kMinor48},
              {false, 1, 10, kHalf48}, {false, 1, 10, kMinor48}, {false, -1, 10, kHalf48}, {false, -1, 10, kMinor48}};
  Tick all;
  for (const Run& r : runs) {
    for (int k = 0; k < r.count; ++k) {
      const Real p = static_cast<Real>(r.direction * k);
      const Tick t = r.onX ? TickAt({p, -r.half}, {p, r.half}) : TickAt({-r.half, p}, {r.half, p});
      all.screen += t.screen;
      all.plotter += t.plotter;
    }
  }
  return all;
}

// A trace of ticks, three drawing calls each, one tick an item.
std::vector<std::string> ScreenTicks(const std::string& trace) {
  std::vector<std::string> ticks;
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t end = at;
    for (int line = 0; line < 3 && end != std::string::npos; ++line) {
      end = trace.find('\n', end);
      if (end != std::string::npos) ++end;
    }
    ticks.push_back(trace.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
  }
  return ticks;
}

// A plot stream of ticks, one move and one line each.
std::vector<std::string> PlotterTicks(const std::string& stream) {
  std::vector<std::string> ticks;
  for (std::size_t at = stream.find("PU;"); at != std::string::npos;) {
    const std::size_t next = stream.find("PU;", at + 1);
    ticks.push_back(stream.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return ticks;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Coordinates : public testsupport::PlotSession {
 protected:
  void SetUp() override {
    PlotSession::SetUp();
    SetUpDemoWindow();
  }
};

TEST_F(Coordinates, TheDemonstrationsFrameAndAxesOnTheScreen) {
  plot::CurrentPoint = {1.5L, 2.5L};
  plot::DrawFrame();
  EXPECT_EQ(plot::CurrentPen, 8);
  plot::DrawAxes();
  EXPECT_EQ(plot::CurrentPen, 8);
  EXPECT_EQ(plot::CurrentPoint.x, 1.5L);
  EXPECT_EQ(plot::CurrentPoint.y, 2.5L);
  EXPECT_EQ(Trace(),
            "MoveTo 0 473\n"
            "SetColor 8\nLineTo 639 473\n"
            "SetColor 8\nLineTo 639 8\n"
            "SetColor 8\nLineTo 0 8\n"
            "SetColor 8\nLineTo 0 473\n"
            "MoveTo 0 237\nSetColor 8\nLineTo 639 237\n"
            "MoveTo 354 473\nSetColor 8\nLineTo 354 8\n");
  EXPECT_EQ(Stream(), "");
}

TEST_F(Coordinates, TheDemonstrationsTicksOnTheScreen) {
  const std::string want = DemoTicks().screen;
  plot::CurrentPoint = {1.5L, 2.5L};
  plot::DrawTicks(0.05L, 1.0L, 1.0L);
  EXPECT_EQ(plot::CurrentPen, 15);
  EXPECT_EQ(plot::CurrentPoint.x, 1.5L);
  const std::string trace = Trace();
  EXPECT_EQ(trace, want);
  EXPECT_EQ(CountOf(trace, "MoveTo"), 96);
  EXPECT_EQ(CountOf(trace, "SetColor 7\n"), 96);
  // Run 1: the origin, then the major tick at x = 1; run 2 likewise with the
  // minor tick, a single point.
  const std::vector<std::string> ticks = ScreenTicks(trace);
  ASSERT_EQ(ticks.size(), 96u);
  EXPECT_EQ(ticks[0], "MoveTo 354 238\nSetColor 7\nLineTo 354 236\n");
  EXPECT_EQ(ticks[1], "MoveTo 378 238\nSetColor 7\nLineTo 378 236\n");
  EXPECT_EQ(ticks[13], "MoveTo 354 237\nSetColor 7\nLineTo 354 237\n");
  EXPECT_EQ(ticks[14], "MoveTo 378 237\nSetColor 7\nLineTo 378 237\n");
  // Nothing at x = -15 or y = -10, the frame's edges.
  EXPECT_EQ(CountOf(trace, "MoveTo 0 "), 0);
  EXPECT_EQ(CountOf(trace, " 473\n"), 0);
}

TEST_F(Coordinates, WithPlottingOnTheSameLinesGoToThePlotter) {
  StartPlotting(0);
  SetUpDemoWindow();
  const Tick want = DemoTicks();
  plot::DrawFrame();
  plot::DrawAxes();
  plot::DrawTicks(0.05L, 1.0L, 1.0L);
  const std::string frame = "PW0.1PU;PA0,0;SP8;PD;PA10859,0;SP8;PD;PA10859,7909;SP8;PD;PA0,7909;SP8;PD;PA0,0;PUPW";
  const std::string axes = "PW0.1PU;PA0,4015;SP8;PD;PA10859,4015;PU;PA6022,0;SP8;PD;PA6022,7909;PW";
  const std::string stream = Stream();
  EXPECT_EQ(stream, frame + axes + "PW0.1" + want.plotter + "PW");
  // The ticks at x = 1: the second of run 1 and of run 2.
  ASSERT_GT(stream.size(), frame.size() + axes.size() + 7);
  const std::vector<std::string> ticks =
      PlotterTicks(stream.substr(frame.size() + axes.size() + 5, stream.size() - frame.size() - axes.size() - 7));
  ASSERT_EQ(ticks.size(), 96u);
  EXPECT_EQ(ticks[0], "PU;PA6022,3994;SP7;PD;PA6022,4035;");
  EXPECT_EQ(ticks[1], "PU;PA6423,3994;SP7;PD;PA6423,4035;");
  EXPECT_EQ(ticks[13], "PU;PA6022,4008;SP7;PD;PA6022,4021;");
  EXPECT_EQ(ticks[14], "PU;PA6423,4008;SP7;PD;PA6423,4021;");
  EXPECT_EQ(plot::CurrentPen, 15);
}

TEST_F(Coordinates, TheLastRunStopsAtTheMinorHalfLengthAboveTheBottom) {
  // With ymin = -10.01 the tick at y = -10 is past ymin + 0.001 but not past
  // ymin + 0.0167: run 7 draws it, run 8 does not.
  plot::WorldWindow.ymin = -10.01L;
  plot::ComputeMappings();
  plot::DrawTicks(0.05L, 2.0L, 1.0L);
  const std::string trace = Trace();
  // Runs 1-4: 13 + 7 + 15 + 8; runs 5-8: 10 + 5 + 11 + 5 (y = 0, -2, ..., -8).
  EXPECT_EQ(CountOf(trace, "MoveTo"), 13 + 7 + 15 + 8 + 10 + 5 + 11 + 5);
  const Tick last = TickAt({-kHalf48, -10.0L}, {kHalf48, -10.0L});
  EXPECT_EQ(CountOf(trace, last.screen), 1);
}

TEST_F(Coordinates, AWindowWithoutTheOriginSqueezesAxesAndTicksOntoItsEdges) {
  StartPlotting(0);
  plot::WorldWindow.xmin = 1.0L;
  plot::WorldWindow.ymin = 1.0L;
  testsupport::CompleteWorld(1.0L);
  DevicePoint corner{}, plotterCorner{};
  plot::WorldToDevice({1.0L, 1.0L}, corner, plotterCorner);
  DevicePoint right{}, plotterRight{};
  plot::WorldToDevice({plot::WorldWindow.xmax, 1.0L}, right, plotterRight);
  plot::DrawAxes();
  plot::DrawTicks(0.05L, 1.0L, 1.0L);
  const std::string trace = Trace();
  // The x axis runs along the bottom edge.
  const std::string axis = "MoveTo " + Number(corner.x) + " " + Number(corner.y) + "\nSetColor 8\nLineTo " +
                           Number(right.x) + " " + Number(right.y) + "\n";
  EXPECT_EQ(trace.substr(0, axis.size()), axis);
  // Runs 1, 2: x = 0 to 28 (xmax = 28.047); runs 5, 6: y = 0 to 20
  // (ymax = 20.7); the runs towards the origin draw nothing.
  EXPECT_EQ(CountOf(trace, "MoveTo") - 2, 29 + 29 + 21 + 21);
  // The ticks at 0 lie outside and those at 1 on the frame's edges: on the
  // x axis and on the y axis, major and minor, all squeezed into the corner.
  const std::string squeezed = "MoveTo " + Number(corner.x) + " " + Number(corner.y) + "\nSetColor 7\nLineTo " +
                               Number(corner.x) + " " + Number(corner.y) + "\n";
  EXPECT_EQ(CountOf(trace, squeezed), 8);
  EXPECT_EQ(CountOf(Stream(), "SP7;"), 100);
}

TEST_F(Coordinates, ARunWithoutAPositiveStepDrawsNoTicks) {
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  struct Case {
    Real minorStep, majorStep;
    int ticks;
  } cases[] = {
      {0.0L, 1.0L, 48},                    // majors only: 13 + 15 + 10 + 10
      {1.0L, 0.0L, 48},                    // minors only
      {-1.0L, 1.0L, 48},                   // a negative step would walk away from its bound
      {1.0L, -0.5L, 48}, {nan, 1.0L, 48},  // with faults masked; unmasked it is runtime error 207
      {0.0L, -1.0L, 0},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    plot::DrawTicks(0.05L, c.minorStep, c.majorStep);
    EXPECT_EQ(plot::CurrentPen, 15);
    EXPECT_EQ(CountOf(Trace(), "MoveTo"), c.ticks) << c.minorStep << " " << c.majorStep;
  }
}

// A window a million units right of and above the origin: each run outwards
// draws the squeezed tick of the positions 0 to 999999 once, then every
// tick inside; the runs towards the origin draw nothing.
TEST_F(Coordinates, AWindowFarFromTheOriginDrawsOneSqueezedTickPerRunAndAllInside) {
  StartPlotting(0);
  plot::WorldWindow.xmin = 1e6L;
  plot::WorldWindow.ymin = 1e6L;
  testsupport::CompleteWorld(1.0L);
  plot::SetPlotterViewport();
  plot::ComputeMappings();
  plot::DrawTicks(0.05L, 1.0L, 1.0L);
  // x: 1000000 .. 1000027 (xmax - 0.001 = 1000027.046), y: 1000000 .. 1000019.
  const int inside = 28 + 28 + 20 + 20;
  EXPECT_EQ(CountOf(Trace(), "MoveTo"), inside + 4);
  EXPECT_EQ(CountOf(Stream(), "SP7;"), inside + 4);
  // The squeezed one of run 1 lies on the left edge, on the bottom edge (the
  // axis): a dot, first of all.
  EXPECT_EQ(Stream().find("PW0.1PU;PA0,0;SP7;PD;PA0,0;"), 0u);
}

// Beyond 2^64 adding 1 changes nothing: the positions stop short of a window
// at 1e25 for good. The squeezed tick is drawn once and the run ends (without
// the check it would never end).
TEST_F(Coordinates, PositionsThatStopShortOfTheWindowEndTheirRun) {
  plot::WorldWindow.xmin = 1e25L;
  plot::WorldWindow.ymin = -10.0L;
  testsupport::CompleteWorld(1.0L);
  plot::DrawTicks(0.05L, 1.0L, 1.0L);
  // Runs 1, 2 one each; runs 5 to 8 on the left edge: 10 + 10 + 10 + 10.
  EXPECT_EQ(CountOf(Trace(), "MoveTo"), 2 + 40);
}

// The fast way to the window gives the very positions the repeated addition
// gives, where the sums round (beyond 2^64 times the step's last unit) and
// where they do not.
TEST(TickPositions, AdvanceAsTheRepeatedAdditionDoes) {
  struct Case {
    Real start, step, target;
  } cases[] = {
      {0.0L, 1.0L, 123456.5L},
      {0.0L, 0x1.999999999ap-4L, 1e5L},            // 0.1 as a 48-bit real: exact sums
      {0x1p64L - 4096.0L, 1.0L, 0x1p64L + 8.0L},    // stops at 2^64
      {0x1p64L - 4096.0L, 1.5L, 0x1p64L + 9000.0L}, // 3/4 of a unit, then a tie
      {0x1p64L - 4096.0L, 3.0L, 0x1p64L + 90000.0L},  // ties of 1.5 units
      {0x1p64L - 4097.0L, 2.5L, 0x1p64L + 9000.0L},
      {0x1p66L - 8192.0L, 0x1.8p-1L, 0x1p66L + 100.0L},
      {1e18L, 0x1.3333333333p-2L, 1e18L + 5000.0L},
  };
  for (const Case& c : cases) {
    Real walked = c.start;
    bool moving = true;
    while (walked < c.target) {
      const Real next = walked + c.step;
      if (next == walked) {
        moving = false;
        break;
      }
      walked = next;
    }
    Real fast = c.start;
    EXPECT_EQ(plot::AdvanceTickPosition(fast, c.step, c.target), moving) << static_cast<double>(c.target);
    EXPECT_EQ(fast, walked) << static_cast<double>(c.target);
  }
}

// The step is taken as a 48-bit real before anything is drawn.
void NotANumberStep() {
  platform::InstallFaultHandling();
  plot::DrawTicks(0.05L, std::numeric_limits<Real>::quiet_NaN(), 1.0L);
}

TEST(CoordinatesDeathTest, ANotANumberStepIsAnInvalidOperation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(NotANumberStep(), testing::ExitedWithCode(207), "^Runtime error 207 at 0x[0-9A-F]+\\.\n$");
}

}  // namespace
