#pragma once

#include <cstdint>
#include <string>

#include "plot/types.h"

namespace plot {

// The plot library's module state. Everything starts at zero (numbers 0,
// switches off, texts empty) and lives for the whole run.

// Pens and switches.
extern std::int16_t CurrentPen;
extern bool PlotEnabled;
extern std::uint8_t PlotOrientation;  // kLandscape or kPortrait
// Set, the plotter side runs while PlotEnabled as it would (mappings, the
// job read for an export) but the job's bytes go nowhere: the plot channel
// gets none of them.
extern bool DiscardPlotJob;

// The orientations of the plot: landscape rotates the plotter's coordinate
// system ("RO90") for a drawing area of 10860 x 7910 plotter units,
// portrait leaves it as it is (7910 x 10860).
inline constexpr std::uint8_t kLandscape = 0;
inline constexpr std::uint8_t kPortrait = 1;
// The sides of that drawing area, plotter units.
inline constexpr std::int16_t kPlotterLongSide = 10860;
inline constexpr std::int16_t kPlotterShortSide = 7910;

// The plot channel's name as typed at the prompt (channel kind 2). The
// channel itself lives with the plotter output.
extern std::string PlotFileName;

// Graphics device facts.
extern std::int16_t GraphDriver;
extern std::int16_t GraphMode;
extern std::string DriverPath;
extern std::int16_t ScreenMaxX;
extern std::int16_t ScreenMaxY;
extern Real AspectRatio;

// World window, viewports and mappings.
extern Real ScaleCmPerUnit;
extern DeviceRect ScreenViewport;
extern DeviceRect ScreenArea;
extern Mapping ScreenMapping;
extern DeviceRect PlotterViewport;
extern DeviceRect PlotterArea;
extern std::int16_t PlotterWidth;
extern std::int16_t PlotterHeight;
extern Mapping PlotterMapping;
// The variable shares its name with its type, so the type is spelt
// `struct WorldWindow` where both are in scope.
extern struct WorldWindow WorldWindow;
extern Point CurrentPoint;
extern WorldRect ClipWindow;
extern bool SegmentVisible;

// The library's own initialisation; it runs once, before the client's first
// call. It selects the printer port (channel kind kChannelLpt1) as plot
// channel, switches plotting off, sets the orientation to kLandscape and
// CurrentPoint to (0, 0).
void InitPlotLibrary();

// For tests: the library as at the program's start, before InitPlotLibrary.
// All of the state above back to zero, the plot channel closed without a
// byte more and its name forgotten, documents asked for forgotten, graphics
// closed and the screen driver
// choice back to "auto" (platform::ResetForTest).
void ResetForTest();

}  // namespace plot
