#pragma once

// The sixel encoder of the terminal driver: a picture of palette colour
// numbers as one sixel sequence, in the sixteen colour registers every
// sixel terminal has.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"

namespace platform::modules {

// Appends `pixels` (width x height colour numbers, row by row; 255 for a
// pixel left as it is on the terminal) as a sixel picture, one sixel pixel
// per pixel, with palette's 16 colours in registers 0 to 15.
void AppendSixels(std::string& out, const std::vector<std::uint8_t>& pixels, int width, int height, const Rgb* palette);

}  // namespace platform::modules
