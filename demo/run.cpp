#include "demo/run.h"

#include "demo/demo.h"
#include "geometry/geometry.h"
#include "plot/coords.h"
#include "plot/graphics.h"
#include "plot/plotter/plotter.h"
#include "plot/state.h"
#include "plot/world.h"

namespace demo {

void SetUpPlot() {
  plot::StartPlotter();
  plot::StartGraphics("");
  plot::SetWorldFromScale(plot::ScaleCmPerUnit);
  plot::SetScreenViewport();
  plot::SetPlotterViewport();
  plot::ComputeMappings();
  plot::PlotOrientation = 0;
  plot::CurrentPoint = {plot::WorldWindow.xmin, plot::WorldWindow.ymin};
  plot::DrawFrame();
  plot::DrawAxes();
  plot::DrawTicks(0.05L, 1.0L, 1.0L);
}

void RunDemo(const RunOptions& options) {
  // The channel, the switch, the scale and the window's corner. Options can
  // only turn plotting on (to a named channel or to the one asked for) and
  // choose portrait before the set-up.
  if (!options.plot) {
    plot::SelectPlotChannel(1);
  } else if (options.plotFile) {
    plot::SelectPlotChannelNamed(*options.plotFile);
  } else {
    plot::SelectPlotChannel(2);
  }
  plot::PlotEnabled = options.plot;
  plot::ScaleCmPerUnit = 1.0L;
  plot::WorldWindow.xmin = -15.0L;
  plot::WorldWindow.ymin = -10.0L;
  if (options.portrait) plot::PlotOrientation = 1;
  SetUpPlot();
  SetCircles();
  geometry::RadicalLine(Circle1, Circle2, RadicalAxis);
  geometry::IntersectCircles(Circle1, Circle2, CirclesIntersect, Intersection1, Intersection2, IntersectionCount);
  DrawScene();
  WriteReport();
  plot::FinishPlot();
}

}  // namespace demo
