#pragma once

// Region codes and the clipping of a segment to a window.

#include <cstdint>

#include "plot/types.h"

namespace plot {

// Where a point lies against a window: 8 above, 4 below, 2 right, 1 left;
// 0 inside or on the boundary (all comparisons are strict).
using RegionCode = std::uint8_t;

inline constexpr RegionCode kAbove = 8;
inline constexpr RegionCode kBelow = 4;
inline constexpr RegionCode kRight = 2;
inline constexpr RegionCode kLeft = 1;

void OutCode(Real x, Real y, RegionCode& code, WorldRect w);

// Cuts the segment p1-p2 to the window w in place (the window needs
// xmin <= xmax and ymin <= ymax). visible tells whether anything of it
// remains; after a rejection an end point that was moved keeps its moved
// value. p1 and p2 may be one and the same variable: such a point is accepted
// or rejected as it stands, never moved.
//
// Every crossing is taken on the line through the end points as passed in.
// An end point whose crossings with a side edge and with the top or bottom
// edge both fall just outside the window, by rounding, near a corner would
// swing between the two for ever, and a far end point (a million window
// sizes and more) can cancel the formula so that its crossings land
// anywhere. When a point is about to be moved onto an edge it was moved onto
// before, the formula has no answer for it: the point where the segment
// enters the window from that end is computed exactly instead (each
// coordinate the extended real nearest to the exact one), and a segment that
// misses the window is rejected. Everywhere else the results are the
// formula's.
void ClipSegment(Point& p1, Point& p2, WorldRect w, bool& visible);

}  // namespace plot
