// The world window, the device mappings and WorldToDevice.
#include <gtest/gtest.h>

#include "support/plot_session.h"

namespace {

using plot::DevicePoint;
using plot::DeviceRect;
using plot::Real;

// The demonstration's window at scale 1 from (-15, -10), worked out with exact
// rational arithmetic rounded to the extended format after every operation.
constexpr Real kWidth = 0x6c302863f0b961adp-58L;                  // 27.047...
constexpr Real kHeight = 0x4ecccccccccccccdp-58L;                 // 19.7
constexpr Real kXmax = 0x30302863f0b961adp-58L;                   // 12.047...
constexpr Real kYmax = 0x26cccccccccccccdp-58L;                   // 9.7
constexpr Real kScreenScale = 0x2f40438b7da611c3p-57L;            // 639 / width
constexpr Real kPlotterScaleLandscape = 0xc8c2ec81f3014cabp-55L;  // 7910 / 19.7
constexpr Real kPlotterScalePortrait = 0x248e8394d5713581p-53L;   // 7910 / width

void ExpectRect(const DeviceRect& r, int left, int bottom, int right, int top) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.bottom, bottom);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.top, top);
}

std::pair<int, int> Screen(plot::Point p) {
  DevicePoint s{};
  DevicePoint d{};
  plot::WorldToDevice(p, s, d);
  return {s.x, s.y};
}

std::pair<int, int> Plotter(plot::Point p) {
  DevicePoint s{};
  DevicePoint d{};
  plot::WorldToDevice(p, s, d);
  return {d.x, d.y};
}

using WorldWindow = testsupport::PlotSession;

TEST(PlotterProportion, IsTheExtendedRealNearestTo7910Over10860) {
  // K lies strictly within half an ulp of 7910/10860: 10860 * K brackets 7910
  // with the neighbours of K on either side. The products of these 16-bit
  // integers with 64-bit significands are exact in 128-bit integers.
  const unsigned __int128 k = 0xba75dd1cc23d4a05u;  // K * 2^64
  const unsigned __int128 target = static_cast<unsigned __int128>(7910) << 64;
  const unsigned __int128 below = 10860 * (2 * k - 1);  // 2 * 10860 * (K - ulp/2), scaled
  const unsigned __int128 above = 10860 * (2 * k + 1);
  EXPECT_LT(below, 2 * target);
  EXPECT_GT(above, 2 * target);
  EXPECT_EQ(plot::kPlotterHeightPerWidth, static_cast<Real>(0xba75dd1cc23d4a05u) / 0x1p64L);
}

TEST_F(WorldWindow, TheScaleSetsTheWindowAndTheClipWindow) {
  plot::WorldWindow.xmin = -15.0L;
  plot::WorldWindow.ymin = -10.0L;
  plot::SetWorldFromScale(1.0L);
  EXPECT_EQ(plot::WorldWindow.width, kWidth);
  EXPECT_EQ(plot::WorldWindow.height, kHeight);
  EXPECT_EQ(plot::WorldWindow.height, 9.85L * 2.0L);
  EXPECT_EQ(plot::WorldWindow.xmax, kXmax);
  EXPECT_EQ(plot::WorldWindow.ymax, kYmax);
  EXPECT_EQ(plot::ClipWindow.xmin, -15.0L);
  EXPECT_EQ(plot::ClipWindow.ymin, -10.0L);
  EXPECT_EQ(plot::ClipWindow.xmax, kXmax);
  EXPECT_EQ(plot::ClipWindow.ymax, kYmax);
  // Half the scale, twice the window.
  plot::SetWorldFromScale(0.5L);
  EXPECT_EQ(plot::WorldWindow.height, (9.85L / 0.5L) * 2.0L);
  EXPECT_EQ(plot::ClipWindow.ymax, plot::WorldWindow.ymax);
}

// The window of any scale and corner, computed aside, is the one the set-up
// computes, to the bit.
TEST_F(WorldWindow, TheWindowComputedAsideIsTheSetUpsOwn) {
  const struct {
    Real scale, xmin, ymin;
  } cases[] = {
      {1.0L, -15.0L, -10.0L}, {2.0L, 994.7L, 1995.1L}, {0.3L, -1e-3L, 7.0L},
      {5e-7L, 1e6L, -3e6L},   {1e4000L, 0.0L, 0.0L},  {1e-4000L, -15.0L, -10.0L},
  };
  for (const auto& c : cases) {
    plot::WorldWindow.xmin = c.xmin;
    plot::WorldWindow.ymin = c.ymin;
    plot::SetWorldFromScale(c.scale);
    struct plot::WorldWindow aside {};
    aside.xmin = c.xmin;
    aside.ymin = c.ymin;
    plot::CompleteWindowFromScale(c.scale, aside);
    EXPECT_EQ(aside.width, plot::WorldWindow.width) << c.scale;
    EXPECT_EQ(aside.height, plot::WorldWindow.height) << c.scale;
    EXPECT_EQ(aside.xmax, plot::WorldWindow.xmax) << c.scale;
    EXPECT_EQ(aside.ymax, plot::WorldWindow.ymax) << c.scale;
  }
}

TEST_F(WorldWindow, ScreenMappingOfTheWorkedExample) {
  SetUpDemoWindow();
  ExpectRect(plot::ScreenViewport, 0, 479, 639, 0);
  ExpectRect(plot::ScreenArea, 0, 473, 639, 6);
  EXPECT_EQ(plot::ScreenMapping.scaleX, kScreenScale);
  EXPECT_EQ(plot::ScreenMapping.scaleY, kScreenScale);
  EXPECT_EQ(plot::ScreenMapping.offsetX, 354.0L);
  EXPECT_EQ(plot::ScreenMapping.offsetY, 237.0L);
  EXPECT_EQ(Screen({-15.0L, -10.0L}), std::make_pair(0, 473));
  EXPECT_EQ(Screen({0.0L, 0.0L}), std::make_pair(354, 237));
  EXPECT_EQ(Screen({kXmax, kYmax}), std::make_pair(639, 8));
  EXPECT_EQ(Screen({1.0L, 0.0L}), std::make_pair(378, 237));
  // Far points land on the border.
  EXPECT_EQ(Screen({100.0L, 100.0L}), std::make_pair(639, 8));
  EXPECT_EQ(Screen({-100.0L, -100.0L}), std::make_pair(0, 473));
  EXPECT_EQ(Screen({0.0L, 1e30L}), std::make_pair(354, 8));
  // Plotting off: no plotter mapping, and the plotter output is left alone.
  ExpectRect(plot::PlotterViewport, 0, 0, 0, 0);
  EXPECT_EQ(plot::PlotterMapping.scaleX, 0.0L);
  DevicePoint s{};
  DevicePoint d{-7, 99};
  plot::WorldToDevice({1.0L, 1.0L}, s, d);
  EXPECT_EQ(d.x, -7);
  EXPECT_EQ(d.y, 99);
}

TEST_F(WorldWindow, PlotterMappingInLandscapeFitsTheHeightOnEquality) {
  StartPlotting(0);
  SetUpDemoWindow();
  ExpectRect(plot::PlotterViewport, 0, 0, 10860, 7910);
  // Both ratios are the extended value of 10860/7910.
  EXPECT_EQ(10860.0L / 7910.0L, plot::WorldWindow.width / plot::WorldWindow.height);
  ExpectRect(plot::PlotterArea, 0, 0, 10860, 7910);
  EXPECT_EQ(plot::PlotterMapping.scaleX, kPlotterScaleLandscape);
  EXPECT_EQ(plot::PlotterMapping.scaleY, kPlotterScaleLandscape);
  EXPECT_EQ(plot::PlotterMapping.offsetX, 6022.0L);
  EXPECT_EQ(plot::PlotterMapping.offsetY, 4015.0L);
  EXPECT_EQ(Plotter({-15.0L, -10.0L}), std::make_pair(0, 0));
  EXPECT_EQ(Plotter({0.0L, 0.0L}), std::make_pair(6022, 4015));
  EXPECT_EQ(Plotter({kXmax, kYmax}), std::make_pair(10859, 7909));
  EXPECT_EQ(Plotter({1e6L, 1e6L}), std::make_pair(10859, 7909));
  EXPECT_EQ(Plotter({-1e6L, -1e6L}), std::make_pair(0, 0));
  // The screen is the same as with plotting off.
  ExpectRect(plot::ScreenArea, 0, 473, 639, 6);
  EXPECT_EQ(Screen({kXmax, kYmax}), std::make_pair(639, 8));
}

TEST_F(WorldWindow, PlotterMappingInPortraitFitsTheWidth) {
  StartPlotting(1);
  SetUpDemoWindow();
  ExpectRect(plot::PlotterViewport, 0, 0, 7910, 10860);
  ExpectRect(plot::PlotterArea, 0, 2549, 7910, 8311);
  EXPECT_EQ(plot::PlotterMapping.scaleX, kPlotterScalePortrait);
  EXPECT_EQ(plot::PlotterMapping.scaleY, kPlotterScalePortrait);
  EXPECT_EQ(plot::PlotterMapping.offsetX, 4386.0L);
  EXPECT_EQ(plot::PlotterMapping.offsetY, 5473.0L);
  // One unit below the area's bottom: offset and coordinate are both truncated.
  EXPECT_EQ(Plotter({-15.0L, -10.0L}), std::make_pair(0, 2548));
  EXPECT_EQ(Plotter({0.0L, 0.0L}), std::make_pair(4386, 5473));
  EXPECT_EQ(Plotter({kXmax, kYmax}), std::make_pair(7909, 8309));
  EXPECT_EQ(Plotter({-50.0L, 50.0L}), std::make_pair(0, 8309));
}

TEST_F(WorldWindow, ANarrowDeviceFitsTheHeightAndCentresTheWidth) {
  // A tall screen viewport (as if pixels were twice as high as wide): the
  // other branch, with the aspect ratio applied.
  plot::WorldWindow.xmin = -15.0L;
  plot::WorldWindow.ymin = -10.0L;
  plot::SetWorldFromScale(1.0L);
  plot::ScreenViewport = {0, 479, 639, 0};
  plot::AspectRatio = 2.0L;
  plot::ComputeScreenMapping();
  const Real scaleY = 479.0L / kHeight;
  const Real scaleX = scaleY / 2.0L;
  EXPECT_EQ(plot::ScreenMapping.scaleY, scaleY);
  EXPECT_EQ(plot::ScreenMapping.scaleX, scaleX);
  // m = int((639 - 12.16 * 27.05) / 2) = int(155.07...) = 155
  ExpectRect(plot::ScreenArea, 155, 479, 484, 0);
  EXPECT_EQ(plot::ScreenMapping.offsetX, 155.0L + 182.0L);  // int(15 * 12.157...) = 182
  EXPECT_EQ(plot::ScreenMapping.offsetY, 479.0L - 243.0L);  // int(10 * 24.314...) = 243
}

TEST_F(WorldWindow, AWindowRightOfAndAboveTheOriginTruncatesItsOffsetsUpwards) {
  SetUpDemoWindow();
  // The client moves the window and computes the mappings again.
  plot::WorldWindow.xmin = 0.5L;
  plot::WorldWindow.ymin = 0.5L;
  plot::ComputeMappings();
  // -0.5 * 23.6255... = -11.81 truncates to -11.
  EXPECT_EQ(plot::ScreenMapping.offsetX, -11.0L);
  EXPECT_EQ(plot::ScreenMapping.offsetY, 473.0L + 11.0L);
  // xmax follows the moved xmin, the clip window keeps the old rectangle.
  EXPECT_EQ(plot::WorldWindow.xmax, 0.5L + kWidth);
  EXPECT_EQ(plot::ClipWindow.xmin, -15.0L);
  EXPECT_EQ(plot::ClipWindow.xmax, kXmax);
  // The window's lower left corner: 23.63 * 0.5 - 11 + 0.5 = 1.31 and
  // 484 - 11.81 + 0.5 = 472.69, a pixel off the area's corner (0, 473) since
  // the offsets were truncated upwards; a point left of and below the window
  // is clamped onto that corner.
  EXPECT_EQ(Screen({0.5L, 0.5L}), std::make_pair(1, 472));
  EXPECT_EQ(Screen({-3.0L, -3.0L}), std::make_pair(1, 472));
}

// The screen mapping needs the aspect ratio that only the graphics start
// records. Computed before it, the mapping would put every point on one row;
// instead the program ends as a drawing call without graphics does, before
// anything of the mapping is stored, with plotting on or off.
TEST(WorldWindowDeathTest, TheScreenMappingBeforeTheGraphicsStartIsTheGraphicsError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const notInitializedLine = "^BGI Error: Graphics not initialized \\(use InitGraph\\)\n$";
  for (const bool plotting : {false, true}) {
    plot::ResetForTest();
    plot::PlotEnabled = plotting;
    plot::PlotterWidth = 10860;
    plot::PlotterHeight = 7910;
    plot::WorldWindow.xmin = -15.0L;
    plot::WorldWindow.ymin = -10.0L;
    plot::SetWorldFromScale(1.0L);
    plot::SetScreenViewport();
    plot::SetPlotterViewport();
    ASSERT_EQ(plot::AspectRatio, 0.0L);
    EXPECT_EXIT(plot::ComputeMappings(), testing::ExitedWithCode(1), notInitializedLine) << plotting;
    EXPECT_EXIT(plot::ComputeScreenMapping(), testing::ExitedWithCode(1), notInitializedLine) << plotting;
  }
  // The plotter's mapping needs no screen: it is computed as before.
  plot::ComputePlotterMapping();
  EXPECT_EQ(plot::PlotterMapping.offsetX, 6022.0L);
  EXPECT_EQ(plot::PlotterMapping.offsetY, 4015.0L);
  plot::ResetForTest();
}

}  // namespace
