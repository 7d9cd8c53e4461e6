#pragma once

// The screen drivers the graphics core can open: trace and png built in, the
// others loaded from their modules.

#include <memory>
#include <string_view>

#include "platform/screen/screen_driver.h"

namespace platform {

// The built-in drivers ("none" is no driver at all: graphics never start).
std::unique_ptr<ScreenDriver> MakeTraceDriver(std::string_view file);
std::unique_ptr<ScreenDriver> MakePngDriver(std::string_view file);

// A driver from its loadable module ("window" loads circles-screen-window.so),
// or nullptr with a one-line reason on standard error when the module cannot
// be found or loaded. With quiet set the reason is not printed (auto
// detection tries drivers that may well be missing).
std::unique_ptr<ScreenDriver> LoadDriverModule(std::string_view name, bool quiet);

// Writes a 4-bit palette PNG of the screen to fd; returns 0 or an errno.
int WritePng(int fd, const Framebuffer& screen);

}  // namespace platform
