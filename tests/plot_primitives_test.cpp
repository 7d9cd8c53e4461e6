// Moves, lines and rectangles in world coordinates, on the screen (through the
// trace of the drawing calls) and on the plot channel.
#include <gtest/gtest.h>

#include "support/plot_session.h"

namespace {

using plot::Point;
using plot::Real;

constexpr Real kXmax = 0x30302863f0b961adp-58L;  // the demonstration's xmax
constexpr Real kYmax = 0x26cccccccccccccdp-58L;  // and ymax

class WorldPrimitives : public testsupport::PlotSession {
 protected:
  void SetUp() override {
    PlotSession::SetUp();
    SetUpDemoWindow();
  }
};

TEST_F(WorldPrimitives, ScreenRectangleSetsTheColourBeforeEachSide) {
  plot::ScreenRectangle({1, 20, 30, 4}, 5);
  plot::ScreenLineTo({7, 7}, 2);  // goes on from (left, bottom)
  EXPECT_EQ(Trace(),
            "MoveTo 1 20\n"
            "SetColor 5\nLineTo 30 20\n"
            "SetColor 5\nLineTo 30 4\n"
            "SetColor 5\nLineTo 1 4\n"
            "SetColor 5\nLineTo 1 20\n"
            "SetColor 2\nLineTo 7 7\n");
}

TEST_F(WorldPrimitives, TheWholeWindowIsOutlinedOnBothDevices) {
  StartPlotting(0);
  SetUpDemoWindow();
  plot::SegmentVisible = true;
  plot::CurrentPoint = {1.0L, 2.0L};
  plot::WorldRectangle(plot::WorldWindow.Rect(), 8);
  EXPECT_EQ(Trace(),
            "MoveTo 0 473\n"
            "SetColor 8\nLineTo 639 473\n"
            "SetColor 8\nLineTo 639 8\n"
            "SetColor 8\nLineTo 0 8\n"
            "SetColor 8\nLineTo 0 473\n");
  EXPECT_EQ(Stream(), "PU;PA0,0;SP8;PD;PA10859,0;SP8;PD;PA10859,7909;SP8;PD;PA0,7909;SP8;PD;PA0,0;PU");
  // Not clipped, and the clipping state is left alone.
  EXPECT_TRUE(plot::SegmentVisible);
  EXPECT_EQ(plot::CurrentPoint.x, 1.0L);
  EXPECT_EQ(plot::CurrentPoint.y, 2.0L);
}

TEST_F(WorldPrimitives, ARectangleLargerThanTheWindowRunsAlongItsBorder) {
  plot::WorldRectangle({-100.0L, -100.0L, 100.0L, 100.0L}, 3);
  EXPECT_EQ(Trace(),
            "MoveTo 0 473\n"
            "SetColor 3\nLineTo 639 473\n"
            "SetColor 3\nLineTo 639 8\n"
            "SetColor 3\nLineTo 0 8\n"
            "SetColor 3\nLineTo 0 473\n");
  EXPECT_EQ(Stream(), "");  // plotting off
}

TEST_F(WorldPrimitives, WorldMoveToInsideAndOutside) {
  StartPlotting(0);
  SetUpDemoWindow();
  plot::WorldMoveTo({3.0L, 4.0L});
  EXPECT_TRUE(plot::SegmentVisible);
  EXPECT_EQ(plot::CurrentPoint.x, 3.0L);
  EXPECT_EQ(plot::CurrentPoint.y, 4.0L);
  // Outside: the screen position goes to the clamped point on the border,
  // CurrentPoint keeps the point as passed in.
  plot::WorldMoveTo({100.0L, 100.0L});
  EXPECT_FALSE(plot::SegmentVisible);
  EXPECT_EQ(plot::CurrentPoint.x, 100.0L);
  EXPECT_EQ(plot::CurrentPoint.y, 100.0L);
  plot::WorldMoveTo({kXmax, kYmax});  // a corner counts as inside
  EXPECT_TRUE(plot::SegmentVisible);
  EXPECT_EQ(Trace(), "MoveTo 425 142\nMoveTo 639 8\nMoveTo 639 8\n");
  EXPECT_EQ(Stream(), "PU;PA7226,5621;PU;PA10859,7909;PU;PA10859,7909;");
}

// Each step of a polyline drawn as WorldLine(CurrentPoint, next vertex).
struct Step {
  Point to;
  bool visible;
  Point current;  // CurrentPoint afterwards
};

TEST_F(WorldPrimitives, APolylineLeavesTheWindowAndComesBack) {
  StartPlotting(0);
  SetUpDemoWindow();
  plot::WorldMoveTo({0.0L, 0.0L});
  const Step steps[] = {
      // cut where it leaves: CurrentPoint is the cut point, not the vertex
      {{20.0L, 0.0L}, true, {kXmax, 0.0L}},
      // from the cut point to a vertex beyond the same edge: a single dot
      {{25.0L, 3.0L}, true, {kXmax, 0.0L}},
      // back in: straight from the last cut point to the vertex inside
      {{5.0L, 5.0L}, true, {5.0L, 5.0L}},
  };
  for (const Step& s : steps) {
    plot::WorldLine(plot::CurrentPoint, s.to, 15);
    EXPECT_EQ(plot::SegmentVisible, s.visible);
    EXPECT_EQ(plot::CurrentPoint.x, s.current.x);
    EXPECT_EQ(plot::CurrentPoint.y, s.current.y);
  }
  EXPECT_EQ(Trace(),
            "MoveTo 354 237\n"
            "SetColor 15\nLine 354 237 639 237\n"
            "SetColor 15\nLine 639 237 639 237\n"
            "SetColor 15\nLine 639 237 472 119\n");
  EXPECT_EQ(Stream(),
            "PU;PA6022,4015;"
            "PU;PA6022,4015;SP15;PD;PA10859,4015;"
            "PU;PA10859,4015;SP15;PD;PA10859,4015;"
            "PU;PA10859,4015;SP15;PD;PA8029,6022;");
}

TEST_F(WorldPrimitives, ASegmentWhollyOutsideDrawsNothingAndStillMovesTheCurrentPoint) {
  StartPlotting(0);
  SetUpDemoWindow();
  plot::SegmentVisible = true;
  // The first end is moved onto the left edge at (-15, 25), above the window
  // like the second end: rejected. CurrentPoint is the second end.
  plot::WorldLine({-20.0L, 0.0L}, {-14.0L, 30.0L}, 2);
  EXPECT_FALSE(plot::SegmentVisible);
  EXPECT_EQ(plot::CurrentPoint.x, -14.0L);
  EXPECT_EQ(plot::CurrentPoint.y, 30.0L);
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(Stream(), "");
}

TEST_F(WorldPrimitives, ASegmentThatEntersIsCutAtItsFirstEndOnly) {
  plot::WorldLine({-20.0L, 0.0L}, {1.0L, 0.0L}, 2);
  EXPECT_TRUE(plot::SegmentVisible);
  EXPECT_EQ(plot::CurrentPoint.x, 1.0L);
  EXPECT_EQ(plot::CurrentPoint.y, 0.0L);
  // Line does not move the screen's current position.
  plot::ScreenLineTo({5, 5}, 4);
  EXPECT_EQ(Trace(), "SetColor 2\nLine 0 237 378 237\nSetColor 4\nLineTo 5 5\n");
}

TEST_F(WorldPrimitives, TheScreenIsTheSameWithPlottingOnOrOff) {
  auto draw = [] {
    plot::WorldMoveTo({-20.0L, 3.0L});
    plot::WorldLine(plot::CurrentPoint, {3.0L, 4.0L}, 15);
    plot::WorldLine(plot::CurrentPoint, {-14.0L, 30.0L}, 15);
    plot::WorldRectangle({-1.0L, -1.0L, 1.0L, 1.0L}, 8);
  };
  draw();
  const std::string off = Trace();
  EXPECT_EQ(Stream(), "");
  // A second session with plotting on.
  TearDown();
  SetUp();
  StartPlotting(1);
  SetUpDemoWindow();
  draw();
  EXPECT_EQ(Trace(), off);
  EXPECT_NE(Stream(), "");
}

}  // namespace
