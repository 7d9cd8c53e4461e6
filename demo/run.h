#pragma once

// What the command line adds to a run, and the run itself (RunDemo).

#include <optional>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "plot/plotter/plotter.h"

namespace demo {

// What the command line adds to the demonstration; the defaults are the
// demonstration exactly as it is.
struct RunOptions {
  bool plot = false;                   // switch plotting on for the whole run
  std::optional<std::string> plotFile;  // the channel, as if typed at the prompt; none: ask
  bool portrait = false;               // plot orientation 1
  plot::PlotDialect plotDialect = plot::PlotDialect::Pcl;  // the job's language
  int pens = plot::kDefaultPlotterPens;  // the pens of a plain HP-GL plotter
  std::vector<std::string> exports;    // documents of the plotter's page (.svg, .pdf)
  // Instead of the demonstration's circles, scale and window corner.
  std::optional<geometry::Circle> circle1;
  std::optional<geometry::Circle> circle2;
  std::optional<geometry::Real> scale;  // cm per world unit
  std::optional<geometry::Point> origin;  // the world window's lower left corner
};

// The demonstration's own scale and window corner, where no option gives one.
inline constexpr geometry::Real kDemonstrationScale = 1.0L;
inline constexpr geometry::Point kDemonstrationOrigin{-15.0L, -10.0L};

// The whole run: set-up, computation, drawing, report, finish.
void RunDemo(const RunOptions& options = {});
// Plot set-up: plotter start, graphics, world window, mappings, coordinate system.
void SetUpPlot();

}  // namespace demo
