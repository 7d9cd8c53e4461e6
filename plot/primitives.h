#pragma once

// Drawing primitives on device points (the screen) and in world coordinates.

#include <cstdint>

#include "plot/types.h"

namespace plot {

// Screen operations on device points.
void ScreenMoveTo(DevicePoint p);
// SetColor(colour), then a line from the screen's current position to p.
void ScreenLineTo(DevicePoint p, std::int16_t colour);
// Outline of r: a move to (left, bottom), then lines to (right, bottom),
// (right, top), (left, top) and back, the colour set before each.
void ScreenRectangle(DeviceRect r, std::int16_t colour);

// Drawing in world coordinates, on the screen and, while plotting, on the
// plotter. A colour is the screen colour and the plotter's pen number.

// Moves the screen position (and the plotter pen) to p clamped into the
// window; SegmentVisible tells whether p lies in ClipWindow; CurrentPoint
// becomes p as passed in.
void WorldMoveTo(Point p);
// Draws the part of p1-p2 inside ClipWindow; CurrentPoint becomes the second
// end as the clipping left it, whether anything was drawn or not.
void WorldLine(Point p1, Point p2, std::int16_t colour);
// Outline of r, not clipped: corners outside the window land on its border.
void WorldRectangle(WorldRect r, std::int16_t colour);

}  // namespace plot
