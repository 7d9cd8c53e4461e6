// function_graph: a client of the circles plot library. It draws the graph of
// a damped oscillation with its envelope in world coordinates, inside the
// library's frame, axes and tick marks, with a text panel, on the screen and
// as an HP-GL/2 plot job into the file named on the command line, and, when
// asked, as the plotter's page in a document.
//
//   function_graph PLOTFILE [--screen=DRIVER] [--export=FILE.svg|FILE.pdf]...
//
// DRIVER is one of the screen drivers (window, terminal, png:FILE,
// trace:FILE, none; default auto, or CIRCLES_SCREEN). The program waits for
// a key at the end; with keys from standard input, its end counts as one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/fault.h"
#include "platform/screen/graphics.h"
#include "plot/plot.h"

namespace {

using plot::Point;
using plot::Real;

constexpr Real kAmplitude = 8.0L;
constexpr Real kDecay = 6.0L;  // the envelope falls to 1/e every 6 units
constexpr int kSamples = 400;

Real Envelope(Real x) { return kAmplitude * std::exp(-std::fabs(x) / kDecay); }
Real Curve(Real x) { return Envelope(x) * std::cos(x); }

// A polyline through kSamples + 1 points of f from the left edge of the
// world window to its right edge, clipped to the window by the library.
void Graph(Real (*f)(Real), Real sign, std::int16_t pen) {
  const Real x0 = plot::WorldWindow.xmin;
  const Real step = (plot::WorldWindow.xmax - x0) / static_cast<Real>(kSamples);
  plot::WorldMoveTo({x0, sign * f(x0)});
  for (int i = 1; i <= kSamples; ++i) {
    const Real x = x0 + step * static_cast<Real>(i);
    plot::WorldLine(plot::CurrentPoint, {x, sign * f(x)}, pen);
  }
}

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plotFile;
  std::string screen = "auto";
  std::vector<std::string> documents;
  if (const char* env = std::getenv("CIRCLES_SCREEN"); env != nullptr && *env != '\0') screen = env;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--screen=", 0) == 0) {
      screen = std::string(arg.substr(9));
    } else if (arg.rfind("--export=", 0) == 0 && plot::ExportKindFor(arg.substr(9))) {
      documents.emplace_back(arg.substr(9));
    } else if (plotFile.empty() && !arg.empty() && arg[0] != '-') {
      plotFile = std::string(arg);
    } else {
      std::fprintf(stderr, "usage: function_graph PLOTFILE [--screen=DRIVER] [--export=FILE.svg|FILE.pdf]...\n");
      return 2;
    }
  }
  if (plotFile.empty() || !platform::SelectScreenDriver(screen)) {
    std::fprintf(stderr, "usage: function_graph PLOTFILE [--screen=DRIVER] [--export=FILE.svg|FILE.pdf]...\n");
    return 2;
  }

  // The library's start, then the plot channel and the switches.
  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  plot::SelectPlotChannelNamed(plotFile);
  plot::PlotEnabled = true;
  plot::ScaleCmPerUnit = 1.0L;  // one unit to the centimetre
  plot::WorldWindow.xmin = -13.5L;
  plot::WorldWindow.ymin = -9.85L;
  // The plotter's page as documents too: asked for before the plotter
  // starts, written by FinishPlot.
  for (const std::string& document : documents) plot::ExportDrawing(document);

  // Set-up: plotter, screen, world window, mappings, coordinate system.
  plot::StartPlotter();
  plot::StartGraphics("");
  plot::SetWorldFromScale(plot::ScaleCmPerUnit);
  plot::SetScreenViewport();
  plot::SetPlotterViewport();
  plot::ComputeMappings();
  plot::CurrentPoint = {plot::WorldWindow.xmin, plot::WorldWindow.ymin};
  plot::DrawFrame();
  plot::DrawAxes();
  plot::DrawTicks(0.1L, 1.0L, 5.0L);

  // The envelope above and below in blue, the curve in red.
  Graph(Envelope, 1.0L, 1);
  Graph(Envelope, -1.0L, 1);
  Graph(Curve, 1.0L, 4);

  plot::TextPanelLines lines;
  lines[0] = "f(x) = 8 exp(-|x|/6) cos x, with its envelope";
  lines[1] = "x from " + Format("%.2f", static_cast<double>(plot::WorldWindow.xmin)) + " to " +
             Format("%.2f", static_cast<double>(plot::WorldWindow.xmax)) + ", " + std::to_string(kSamples) +
             " chords each";
  plot::WriteTextPanel(lines, 2);

  // The end sequence, the documents, one key; then the end of the job: a
  // file takes its name, a network plotter's connection is ended cleanly.
  plot::FinishPlot();
  plot::EndPlotJob();
  return 0;
}
