#pragma once

// The library's start and its reset for tests, and the graphics session:
// opening the screen, waiting for a key, finishing a plot. The top file of
// plot/: it may use the state, the plot channel and the documents.

#include <cstdint>
#include <string_view>

namespace plot {

// The library's own initialisation; it runs once, before the client's first
// call. It selects the printer port (channel kind kChannelLpt1) as plot
// channel, switches plotting off, sets the orientation to kLandscape and
// CurrentPoint to (0, 0).
void InitPlotLibrary();

// For tests: the library as at the program's start, before InitPlotLibrary.
// All of the module state back to zero, the plot channel closed without a
// byte more and its name forgotten, documents asked for forgotten, graphics
// closed and the screen driver choice back to "auto"
// (platform::ResetForTest).
void ResetForTest();

// Opens the graphics screen (whatever driver and mode are asked for, the
// detected ones are used), clears it and records the device facts:
// GraphDriver, GraphMode, DriverPath, ScreenMaxX, ScreenMaxY, AspectRatio.
void OpenGraphics(std::int16_t driver, std::int16_t mode, std::string_view path);
// OpenGraphics with autodetection.
void StartGraphics(std::string_view path);
// Returns after one key pressed from now on; keys typed before are dropped.
void WaitForKey();
// Ends a plot: the plotter's end sequence (when plotting), the end marker at
// the lower right corner of the screen, a key, graphics closed.
void FinishPlot();

}  // namespace plot
