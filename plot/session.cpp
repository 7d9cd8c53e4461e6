// The library's start and reset and the graphics session; the one file of
// plot/ that knows the state, the plot channel and the documents together.

#include "plot/session.h"

#include "platform/screen/graphics.h"
#include "plot/device.h"
#include "plot/export/export.h"
#include "plot/plotter/plotter.h"
#include "plot/state.h"

namespace plot {
namespace {

constexpr std::int16_t kEndMarkerColour = platform::kDarkGrey;

}  // namespace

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
  detail::ResetModuleState();
}

void OpenGraphics(std::int16_t driver, std::int16_t mode, std::string_view path) {
  GraphDriver = driver;
  GraphMode = mode;
  DriverPath = std::string(path.substr(0, kMaxPathText));
  device::DetectGraph(GraphDriver, GraphMode);
  device::InitGraph(GraphDriver, GraphMode, DriverPath);
  ScreenMaxX = device::GetMaxX();
  ScreenMaxY = device::GetMaxY();
  std::uint16_t xasp = 0;
  std::uint16_t yasp = 0;
  device::GetAspectRatio(xasp, yasp);
  AspectRatio = static_cast<Real>(xasp) / static_cast<Real>(yasp);
  device::ClearDevice();
}

void StartGraphics(std::string_view path) { OpenGraphics(0, 0, path); }

void WaitForKey() {
  // Whoever looks at the plot file while the screen waits finds all that
  // was drawn.
  FlushPlotChannel();
  while (device::KeyPressed()) (void)device::ReadKey();
  while (!device::KeyPressed()) {
  }
  (void)device::ReadKey();
}

void FinishPlot() {
  if (PlotEnabled) {
    PlotterWrite(kPenAway);
    PlotterWrite(kPrinterReset);
  }
  FinishExport();
  const std::int16_t x = ScreenMaxX;
  const std::int16_t y = ScreenMaxY;
  device::SetColor(kEndMarkerColour);
  device::Line(x - 10, y - 10, x - 10, y - 30);
  device::Line(x - 10, y - 30, x - 30, y - 30);
  device::Line(x - 30, y - 30, x - 30, y - 10);
  device::Line(x - 30, y - 10, x - 10, y - 10);
  device::Line(x - 10, y - 10, x - 30, y - 30);
  device::Line(x - 30, y - 10, x - 10, y - 30);
  WaitForKey();
  device::CloseGraph();
}

}  // namespace plot
