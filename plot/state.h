#pragma once

// The plot library's module state, each variable written once in one table;
// it holds values only: what starts, resets or reads them lives in the files
// above (session, world, coords, ...), none of which this file may include.

#include <cstdint>
#include <string>

#include "plot/types.h"

namespace plot {

// The orientations of the plot: landscape rotates the plotter's coordinate
// system ("RO90") for a drawing area of 10860 x 7910 plotter units,
// portrait leaves it as it is (7910 x 10860).
inline constexpr std::uint8_t kLandscape = 0;
inline constexpr std::uint8_t kPortrait = 1;
// The sides of that drawing area, plotter units.
inline constexpr std::int16_t kPlotterLongSide = 10860;
inline constexpr std::int16_t kPlotterShortSide = 7910;

// The plot library's module state. Everything starts at zero (numbers 0,
// switches off, texts empty) and lives for the whole run.
//
// One entry X(type, name) for each variable: the declarations below, the
// definitions in state.cpp and the reset to zero (detail::ResetModuleState)
// are all made from this table, so a variable added here is declared,
// defined and reset with the others. Comments in the table are /* */ ones:
// a // comment would swallow the line joined to it.
#define CIRCLES_PLOT_MODULE_STATE(X)                                             \
  /* Pens and switches. */                                                       \
  X(std::int16_t, CurrentPen)                                                    \
  X(bool, PlotEnabled)                                                           \
  X(std::uint8_t, PlotOrientation) /* kLandscape or kPortrait */                 \
  /* Set, the plotter side runs while PlotEnabled as it would (mappings, the     \
     job read for an export) but the job's bytes go nowhere: the plot channel    \
     gets none of them. */                                                       \
  X(bool, DiscardPlotJob)                                                        \
  /* The plot channel's name as typed at the prompt (channel kind 2). The        \
     channel itself lives with the plotter output. */                            \
  X(std::string, PlotFileName)                                                   \
  /* Graphics device facts. */                                                   \
  X(std::int16_t, GraphDriver)                                                   \
  X(std::int16_t, GraphMode)                                                     \
  X(std::string, DriverPath)                                                     \
  X(std::int16_t, ScreenMaxX)                                                    \
  X(std::int16_t, ScreenMaxY)                                                    \
  X(Real, AspectRatio)                                                           \
  /* World window, viewports and mappings. */                                    \
  X(Real, ScaleCmPerUnit)                                                        \
  X(DeviceRect, ScreenViewport)                                                  \
  X(DeviceRect, ScreenArea)                                                      \
  X(Mapping, ScreenMapping)                                                      \
  X(DeviceRect, PlotterViewport)                                                 \
  X(DeviceRect, PlotterArea)                                                     \
  X(std::int16_t, PlotterWidth)                                                  \
  X(std::int16_t, PlotterHeight)                                                 \
  X(Mapping, PlotterMapping)                                                     \
  /* The variable shares its name with its type, so the type is spelt            \
     `struct WorldWindow` where both are in scope. */                            \
  X(struct WorldWindow, WorldWindow)                                             \
  X(Point, CurrentPoint)                                                         \
  X(WorldRect, ClipWindow)                                                       \
  X(bool, SegmentVisible)

#define CIRCLES_PLOT_DECLARE_STATE(type, name) extern type name;
CIRCLES_PLOT_MODULE_STATE(CIRCLES_PLOT_DECLARE_STATE)
#undef CIRCLES_PLOT_DECLARE_STATE

// InitPlotLibrary, the library's start, and ResetForTest are in
// plot/session.h: they start and forget the plot channel and the documents
// too, which live above this file.

namespace detail {
// Every variable of the table back to zero; part of ResetForTest.
void ResetModuleState();
}  // namespace detail

}  // namespace plot
