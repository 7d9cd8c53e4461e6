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
extern std::uint8_t PlotOrientation;  // 0 rotated (landscape), 1 unrotated (portrait)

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

// Puts all of the state above back to zero (for tests). The plot channel is
// closed by its own reset, ResetPlotChannel.
void ResetPlotState();

}  // namespace plot
