#pragma once

#include "plot/types.h"

namespace plot {

// The coordinate system of the world window, on the screen and, while
// plotting, on the plotter (thin pen).

// The window's outline in pen 8.
void DrawFrame();
// Both axes through the world origin in pen 8; an axis outside the window
// lands on the nearest edge of the frame.
void DrawAxes();

// Tick marks along both axes in pen 7, from the origin outwards: major ticks
// every majorStep reaching halfLength to each side of the axis, minor ticks
// every minorStep reaching a third of that. The runs stop short of the
// window's edges. The three arguments are held as 48-bit reals. CurrentPen is
// 15 afterwards.
//
// A run whose step is not a positive number (0, negative, NaN) draws no ticks:
// 0 reads as "no ticks of this kind". A run never draws more than
// kMaxTicksPerRun ticks, so a step that is tiny against the window cannot keep
// it going for ages.
void DrawTicks(Real halfLength, Real minorStep, Real majorStep);

// That many ticks lie less than one plotter unit apart even across the widest
// drawing area (10860 units), let alone the 640-pixel screen.
inline constexpr int kMaxTicksPerRun = 32768;

}  // namespace plot
