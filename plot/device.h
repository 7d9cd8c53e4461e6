#pragma once

// The graphics operations the plot library draws with. Any graphics layer
// with the same coordinates, colour numbers and effects could stand behind
// these names; ours is the platform's framebuffer screen.

#include "platform/screen/graphics.h"

namespace plot::device {

using platform::ClearDevice;
using platform::CloseGraph;
using platform::DetectGraph;
using platform::GetAspectRatio;
using platform::GetMaxX;
using platform::GetMaxY;
using platform::GraphicsNotInitialized;
using platform::InitGraph;
using platform::KeyPressed;
using platform::Line;
using platform::LineTo;
using platform::MoveTo;
using platform::OutTextXY;
using platform::ReadKey;
using platform::SetColor;

}  // namespace plot::device
