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
// every minorStep reaching a third of that. The three arguments are held as
// 48-bit reals. CurrentPen is kPenAfterTicks afterwards.
//
// Eight runs, each starting at position 0 and moving by repeated addition
// (or subtraction) of its step while the position is strictly short of its
// bound: major, then minor, towards xmax (bound xmax - 0.001), towards xmin
// (xmin + 0.001), towards ymax (ymax - 0.001), towards ymin (major ymin +
// 0.001, minor ymin + the minor half-length). A tick lies across its axis at
// its position; an axis outside the window lands on the frame, and so do the
// ticks.
//
// Squeezing: a tick whose position lies outside the window (a window that
// does not hold the origin) is clamped onto the window's edge, and all such
// ticks of a run are one and the same: each run draws it once, the first
// time, and then goes on from the first position inside the window, the
// value the repeated addition gives there (taken without walking there, so
// a window far from the origin costs no more than one at it). Every tick at
// a position inside the window is drawn; there is no limit on their number,
// so the steps should suit the window. A position that the addition of its
// step no longer changes ends its run after its tick.
//
// A run whose step is not a positive number (0, negative) draws no ticks:
// 0 reads as "no ticks of this kind".
void DrawTicks(Real halfLength, Real minorStep, Real majorStep);

// A run's way to the window: moves the magnitude m of a position on by
// further additions of step (m >= 0, step > 0, each sum rounded to the
// extended real as the run's repeated addition rounds it) to the first value
// at or beyond target, in a few operations however many additions that is.
// False when the additions stop changing m short of target (m is then where
// they stop).
bool AdvanceTickPosition(Real& m, Real step, Real target);

}  // namespace plot
