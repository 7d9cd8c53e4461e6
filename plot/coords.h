#pragma once

// The coordinate system: frame, axes, ticks and their pens.

#include "platform/screen/framebuffer.h"
#include "plot/types.h"

namespace plot {

// The coordinate system of the world window, on the screen and, while
// plotting, on the plotter (thin pen).

// The pens of the coordinate system: frame and axes in dark grey, ticks in
// light grey. After the ticks the pen is white, the colour in which a
// client's drawing in CurrentPen goes on.
inline constexpr std::int16_t kFramePen = platform::kDarkGrey;
inline constexpr std::int16_t kTickPen = platform::kLightGrey;
inline constexpr std::int16_t kPenAfterTicks = platform::kWhite;

// The window's outline in kFramePen.
void DrawFrame();
// Both axes through the world origin in kFramePen; an axis outside the window
// lands on the nearest edge of the frame.
void DrawAxes();

// Tick marks along both axes in kTickPen, from the origin outwards: major ticks
// every majorStep reaching halfLength to each side of the axis, minor ticks
// every minorStep reaching a third of that. The runs stop short of the
// window's edges. The three arguments are held as 48-bit reals. CurrentPen is
// kPenAfterTicks afterwards.
//
// A run whose step is not a positive number (0, negative, NaN) draws no ticks:
// 0 reads as "no ticks of this kind". A run never draws more than
// kMaxTicksPerRun ticks, so a step that is tiny against the window cannot keep
// it going for ages.
void DrawTicks(Real halfLength, Real minorStep, Real majorStep);

// A run spans at most the 10860 plotter units of the widest drawing area (and
// at most 640 pixels); this many ticks along it would lie less than a third of
// a plotter unit apart. A run that needs more has a step far too small for its
// window, and the ticks past the limit are left out.
inline constexpr int kMaxTicksPerRun = 32768;

}  // namespace plot
