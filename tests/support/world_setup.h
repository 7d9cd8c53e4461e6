#pragma once

// The world set-up that tests, benchmarks and fuzz targets repeat, in the
// order the library needs it (the manual in plot/plot.h teaches it step by
// step). Graphics must be open for the screen mapping: StartGraphics first.

#include "plot/plot.h"

namespace testsupport {

// The world window completed from `scale` and the corner the client set,
// both viewports, and the mappings (the plotter's only while plotting).
inline void CompleteWorld(plot::Real scale) {
  plot::SetWorldFromScale(scale);
  plot::SetScreenViewport();
  plot::SetPlotterViewport();
  plot::ComputeMappings();
}

// The demonstration's world: 1 cm per unit from the corner (-15, -10).
inline void SetUpDemoWorld() {
  plot::ScaleCmPerUnit = 1.0L;
  plot::WorldWindow.xmin = -15.0L;
  plot::WorldWindow.ymin = -10.0L;
  CompleteWorld(plot::ScaleCmPerUnit);
}

}  // namespace testsupport
