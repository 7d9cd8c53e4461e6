// The run sequence: the plot set up, the circles computed and drawn, the
// report written, the plot finished.

#include "demo/run.h"

#include "demo/demo.h"
#include "demo/view.h"
#include "geometry/geometry.h"
#include "plot/plot.h"

namespace demo {

void SetUpPlot() {
  plot::StartPlotter();
  plot::StartGraphics("");
  plot::SetWorldFromScale(plot::ScaleCmPerUnit);
  plot::SetScreenViewport();
  plot::SetPlotterViewport();
  plot::ComputeMappings();
  // The orientation is read only by StartPlotter, the first step above: set
  // back to landscape here, it changes nothing in this run (a --portrait
  // job has been started in portrait already). It stays, as the set-up's
  // own step, for a client that starts the plotter again.
  plot::PlotOrientation = plot::kLandscape;
  plot::CurrentPoint = {plot::WorldWindow.xmin, plot::WorldWindow.ymin};
  plot::DrawFrame();
  plot::DrawAxes();
  // Ticks on paper: every 1, 2 or 5 x 10^k world units, at least 1 cm
  // apart, 0.05 cm to each side of the axis; at scale 1 every unit, 0.05
  // long. The scale has been checked (WindowFits) before the run.
  Real step = 1.0L;
  TickStep(plot::ScaleCmPerUnit, step);
  plot::DrawTicks(kTickHalfLengthCm / plot::ScaleCmPerUnit, step, step);
}

void RunDemo(const RunOptions& options) {
  // The channel, the switch, the scale and the window's corner. Options can
  // turn plotting on (to a named channel or to the one asked for), choose
  // portrait, the scale and the corner before the set-up, and the circles.
  // The documents of the plotter's page are asked for first, so that a plot
  // file's name typed at the prompt is checked against theirs as well.
  for (const std::string& file : options.exports) plot::ExportDrawing(file);
  plot::SetPlotDialect(options.plotDialect);
  if (!options.plot) {
    plot::SelectPlotChannel(plot::kChannelLpt1);
  } else if (options.plotFile) {
    plot::SelectPlotChannelNamed(*options.plotFile);
  } else {
    plot::SelectPlotChannel(plot::kChannelAsk);
  }
  plot::PlotEnabled = options.plot;
  // A document of the plotter's page needs the plotter side; without a job
  // asked for, its bytes go nowhere (the printer port gets none).
  if (!options.exports.empty()) {
    plot::PlotEnabled = true;
    plot::DiscardPlotJob = !options.plot;
  }
  plot::ScaleCmPerUnit = options.scale.value_or(kDemonstrationScale);
  const geometry::Point origin = options.origin.value_or(kDemonstrationOrigin);
  plot::WorldWindow.xmin = origin.x;
  plot::WorldWindow.ymin = origin.y;
  if (options.portrait) plot::PlotOrientation = plot::kPortrait;
  SetUpPlot();
  SetCircles();
  if (options.circle1) Circle1 = *options.circle1;
  if (options.circle2) Circle2 = *options.circle2;
  ComputeRadicalAxis();
  ComputeIntersection();
  DrawScene();
  WriteReport();
  plot::FinishPlot();
}

}  // namespace demo
