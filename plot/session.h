#pragma once

#include <cstdint>
#include <string_view>

namespace plot {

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
