#pragma once

// The world window, the viewports and the mappings to the devices.

#include "plot/types.h"

namespace plot {

// K: the extended real nearest to 7910/10860, the height-to-width ratio of
// the plotter's drawing area in landscape. The hex digits were checked with
// exact rational arithmetic; the division below is correctly rounded, so both
// spellings must agree.
inline constexpr Real kPlotterHeightPerWidth = 0xb.a75dd1cc23d4a05p-4L;
static_assert(kPlotterHeightPerWidth == 7910.0L / 10860.0L);

// Completes the world window from a scale in centimetres per world unit
// (greater than 0): 19.7 cm high, in the proportions of the plotter's drawing
// area, from the client's xmin and ymin. ClipWindow becomes the same rectangle.
void SetWorldFromScale(Real scale);
// The same completion of any window w from its xmin and ymin, with the same
// arithmetic: width, height, xmax and ymax as SetWorldFromScale computes
// them. Nothing else is touched.
void CompleteWindowFromScale(Real scale, struct WorldWindow& w);

// The screen's device rectangle: always 0..639 x 0..479.
void SetScreenViewport();
// The plotter's device rectangle: 0..PlotterWidth x 0..PlotterHeight.
void SetPlotterViewport();

// The world-to-device mappings: proportions kept, picture centred in the
// viewport, the world origin on a whole device coordinate. The screen
// mapping needs the aspect ratio of the graphics start: before it, the
// program ends with the graphics error (exit status 1).
void ComputeScreenMapping();
void ComputePlotterMapping();
// The screen mapping, and the plotter mapping only while plotting.
void ComputeMappings();

// A world point on the screen (always) and on the plotter (only while
// plotting; otherwise `plotter` is left as it was). The point is clamped into
// the world window first, so a far point lands on the border; the device
// point is kept on the device's drawing area (ScreenViewport, 0..639 x
// 0..479; the plotter's 0..PlotterWidth-1 x 0..PlotterHeight-1), which the
// truncated offsets of a window right of or above the origin would leave by
// one unit at its far edge.
void WorldToDevice(Point p, DevicePoint& screen, DevicePoint& plotter);

}  // namespace plot
