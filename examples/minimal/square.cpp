#include "plot/plot.h"

int main() {
  platform::SelectScreenDriver("png:square.png");  // or "window", "trace:-", ...
  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  plot::SelectPlotChannelNamed("square.plt");
  plot::PlotEnabled = true;
  plot::ScaleCmPerUnit = 1.0L;
  plot::WorldWindow.xmin = -13.5L;
  plot::WorldWindow.ymin = -9.85L;
  plot::ExportDrawing("square.svg");  // or .pdf; written by FinishPlot
  plot::StartPlotter();
  plot::StartGraphics("");
  plot::SetWorldFromScale(plot::ScaleCmPerUnit);
  plot::SetScreenViewport();
  plot::SetPlotterViewport();
  plot::ComputeMappings();
  plot::DrawFrame();
  plot::DrawAxes();
  plot::WorldMoveTo({-5.0L, -5.0L});
  for (plot::Point p : {plot::Point{5.0L, -5.0L}, {5.0L, 5.0L}, {-5.0L, 5.0L}, {-5.0L, -5.0L}}) {
    plot::WorldLine(plot::CurrentPoint, p, platform::kRed);
  }
  plot::FinishPlot();  // end sequence, the document, end marker, one key, graphics closed
  plot::EndPlotJob();  // the end of the job, on every kind of channel
}
