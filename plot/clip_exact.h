#pragma once

// Where a segment enters a window, in exact arithmetic: the clipper's answer
// where its own crossing formula cannot give one (a far end point cancels
// it, or rounding near a corner keeps it swinging).

#include "plot/types.h"

namespace plot {

// The segment from a to b against the closed window w, computed exactly on
// the values as they are (no rounding until the result): false when no
// point of the segment lies in the window (an empty window, xmin > xmax or
// ymin > ymax, holds none); otherwise true, and `entry` is the first point
// of the segment inside the window, seen from a (a itself when a lies
// inside). A coordinate on the edge where it enters is that edge's own
// value; the other coordinate is the extended real nearest to the exact
// crossing, so `entry` lies in the window. Every value must be finite. No
// floating-point fault is raised; the time grows with the spread of the
// values' binary exponents (a few microseconds for coordinates from 1e-20
// to 1e30, well under a millisecond at the extremes of the extended range).
bool ExactSegmentEntry(Point a, Point b, const WorldRect& w, Point& entry);

}  // namespace plot
