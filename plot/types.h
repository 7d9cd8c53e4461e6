#pragma once

// The plot library's value types: points, world and device rectangles, the
// world window and the mappings.

#include <array>
#include <cstdint>
#include <string>

#include "geometry/geometry.h"
#include "platform/runtime/real.h"

namespace plot {

using geometry::Point;
using platform::Real;

// A rectangle in world coordinates.
struct WorldRect {
  Real xmin;
  Real ymin;
  Real xmax;
  Real ymax;
};

// The world window: its first four fields are laid out as a WorldRect.
struct WorldWindow {
  Real xmin;
  Real ymin;
  Real xmax;
  Real ymax;
  Real width;
  Real height;

  WorldRect Rect() const { return {xmin, ymin, xmax, ymax}; }
};

// A point in screen pixels or plotter units.
struct DevicePoint {
  std::int16_t x;
  std::int16_t y;
};

// A rectangle on a device; bottom and top are the device coordinates of the
// world's lower and upper edges.
struct DeviceRect {
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
  std::int16_t top;
};

// A world-to-device mapping.
struct Mapping {
  Real offsetX;
  Real offsetY;
  Real scaleX;
  Real scaleY;
};

inline constexpr std::size_t kTextPanelLineCount = 10;
inline constexpr std::size_t kTextPanelLineLength = 80;

// Ten text lines of at most 80 characters each (longer ones are cut).
using TextPanelLines = std::array<std::string, kTextPanelLineCount>;

// Texts the library stores: names and paths of at most 255 characters.
inline constexpr std::size_t kMaxPathText = 255;

}  // namespace plot
