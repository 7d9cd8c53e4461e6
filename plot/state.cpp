#include "plot/state.h"

#include "platform/screen/graphics.h"
#include "plot/export/export.h"
#include "plot/plotter/plotter.h"

namespace plot {

std::int16_t CurrentPen = 0;
bool PlotEnabled = false;
std::uint8_t PlotOrientation = 0;
bool DiscardPlotJob = false;
std::string PlotFileName;

std::int16_t GraphDriver = 0;
std::int16_t GraphMode = 0;
std::string DriverPath;
std::int16_t ScreenMaxX = 0;
std::int16_t ScreenMaxY = 0;
Real AspectRatio = 0.0L;

Real ScaleCmPerUnit = 0.0L;
DeviceRect ScreenViewport{};
DeviceRect ScreenArea{};
Mapping ScreenMapping{};
DeviceRect PlotterViewport{};
DeviceRect PlotterArea{};
std::int16_t PlotterWidth = 0;
std::int16_t PlotterHeight = 0;
Mapping PlotterMapping{};
struct WorldWindow WorldWindow {};
Point CurrentPoint{};
WorldRect ClipWindow{};
bool SegmentVisible = false;

void InitPlotLibrary() {
  SelectPlotChannel(kChannelLpt1);
  PlotEnabled = false;
  PlotOrientation = kLandscape;
  CurrentPoint = {0.0L, 0.0L};
}

void ResetForTest() {
  platform::ResetForTest();
  detail::ForgetPlotChannel();
  detail::ForgetExports();
  CurrentPen = 0;
  PlotEnabled = false;
  PlotOrientation = 0;
  DiscardPlotJob = false;
  PlotFileName.clear();
  GraphDriver = 0;
  GraphMode = 0;
  DriverPath.clear();
  ScreenMaxX = 0;
  ScreenMaxY = 0;
  AspectRatio = 0.0L;
  ScaleCmPerUnit = 0.0L;
  ScreenViewport = {};
  ScreenArea = {};
  ScreenMapping = {};
  PlotterViewport = {};
  PlotterArea = {};
  PlotterWidth = 0;
  PlotterHeight = 0;
  PlotterMapping = {};
  WorldWindow = {};
  CurrentPoint = {};
  ClipWindow = {};
  SegmentVisible = false;
}

}  // namespace plot
