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
// left corner can be drawn: its size and far corner are finite; each of its
// limits lies within 2^30 device units of the origin (|limit x device units
// per world unit| <= 2^30) on the screen and on the plotter in either
// orientation, with the units per world unit the mappings compute, so that
// every mapping stays inside its 32-bit integers; and its ticks' half-length
// (kTickHalfLengthCm / scale) and step (TickStep) are 48-bit reals. No
// floating-point fault is raised.
bool WindowFits(Real scale, Point corner);

// The ticks of a scene: half-length 0.05 cm on paper, and major and minor
// step the smallest value of the series 1, 2, 5 x 10^k (each the extended
// real nearest to its decimal) whose length on paper, step x scale, is at
// least 1 cm. At scale 1 that is the step 1. False when the series has no
// such value within the extended range. No floating-point fault is raised.
inline constexpr Real kTickHalfLengthCm = 0.05L;
bool TickStep(Real scale, Real& step);
// The same for callers that have masked the faults themselves.
bool TickStepQuietly(Real scale, Real& step);
bool FitsQuietly(Real scale, Point corner);

// Below this scale the ticks' half-length leaves the 48-bit range: --fit
// looks no further down.
inline constexpr Real kSmallestScale = 1e-40L;
// --fit searches no scale above this one (beyond every scale the ticks allow).
inline constexpr Real kLargestFitStart = 1e38L;

// The scale and corner for two circles: the largest scale of the 1-2-5 series
// (..., 0.1, 0.2, 0.5, 1, 2, 5, 10, ...; each the extended real nearest to the
// decimal) at which the box around both circles takes at most kFitShare of the
// window's width and of its height and the window fits (WindowFits), with the
// corner that puts the box's centre in the window's centre. When the largest
// such scale gives a window too far out for the mappings, the smaller scales
// of the series are tried in turn. False when no scale down to
// kSmallestScale fits. No floating-point fault is raised.
inline constexpr Real kFitShare = 0.9L;
bool FitWindow(Circle c1, Circle c2, Real& scale, Point& corner);

}  // namespace demo
