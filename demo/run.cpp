#include "demo/run.h"

#include "plot/graphics.h"
#include "plot/plotter/plotter.h"
#include "plot/state.h"

namespace demo {

void SetUpPlot() {
  plot::StartPlotter();
  plot::StartGraphics("");
  plot::PlotOrientation = 0;
  plot::CurrentPoint = {plot::WorldWindow.xmin, plot::WorldWindow.ymin};
}

void RunDemo(const RunOptions& options) {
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
  plot::FinishPlot();
}

}  // namespace demo
