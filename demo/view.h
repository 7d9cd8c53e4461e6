#pragma once

// The circles, the scale and the world window's corner that the command line
// can choose instead of the demonstration's own: reading their values, fitting
// the window to the circles, and the check that a window can be drawn at all.

#include <string>
#include <string_view>

#include "demo/demo.h"

namespace demo {

// The largest magnitude of a circle's coordinate or radius: the radical line
// and the intersection square differences of these values and divide by
// coefficients down to 1e-12, and even their squares then stay far inside the
// extended range.
inline constexpr Real kLargestCircleValue = 1e1000L;

// A decimal number, [+-]digits[.digits][e[+-]digits] (digits on at least one
// side of the point), read as the extended real nearest to it, as the
// program's literals are. False for any other text and for a number beyond the
// extended range.
bool ReadExtended(std::string_view text, Real& value);

// Whether the world window of this scale (cm per world unit) with this lower
// left corner can be drawn: its size and far corner are finite, and each of
// its corners lies within 2^30 device units of the origin on the screen and on
// the plotter in either orientation, so that every mapping stays inside its
// 32-bit integers. No floating-point fault is raised.
bool WindowFits(Real scale, Point corner);

// The scale and corner for two circles: the largest scale of the 1-2-5 series
// (..., 0.1, 0.2, 0.5, 1, 2, 5, 10, ...; each the extended real nearest to the
// decimal) at which the box around both circles takes at most kFitShare of the
// window's width and of its height, and the corner that puts the box's centre
// in the window's centre. False when no such window fits (WindowFits). No
// floating-point fault is raised.
inline constexpr Real kFitShare = 0.9L;
bool FitWindow(Circle c1, Circle c2, Real& scale, Point& corner);

}  // namespace demo
