// The world window, the viewports and the mappings to the screen and the
// plotter, in the order the formulas are written.

#include "plot/world.h"

#include <cstdint>

#include "platform/runtime/numeric.h"
#include "plot/device.h"
#include "plot/state.h"

namespace plot {
namespace {

using platform::Narrow16;
using platform::TruncInt32;

// A sum formed as a 32-bit integer: it wraps like the machine's addition
// instead of being undefined.
std::int32_t WrappingSum32(std::int64_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(a + b)));
}

// The window's size and far corner from the scale and the near corner.
// Inlined into each caller, so that a fault of a tiny scale is reported at
// the caller's own offset.
[[gnu::always_inline]] inline void CompleteWindow(Real scale, struct WorldWindow& w) {
  const Real halfWidth = 9.85L / (scale * kPlotterHeightPerWidth);
  const Real halfHeight = 9.85L / scale;
  w.width = halfWidth * 2.0L;
  w.height = halfHeight * 2.0L;
  w.xmax = w.width + w.xmin;
  w.ymax = w.height + w.ymin;
}

// Onto the device's drawing area: the offsets are truncated toward zero, so
// for a window right of or above the origin its far edge can map one unit
// beyond the last pixel or plotter unit.
std::int32_t OntoArea(std::int32_t v, std::int32_t low, std::int32_t high) {
  if (high < low) return v;  // no area known yet (a plotter never started)
  return v < low ? low : (v > high ? high : v);
}

}  // namespace

void CompleteWindowFromScale(Real scale, struct WorldWindow& w) { CompleteWindow(scale, w); }

void SetWorldFromScale(Real scale) {
  CompleteWindow(scale, WorldWindow);
  ClipWindow = WorldWindow.Rect();
}

void SetScreenViewport() { ScreenViewport = {0, 479, 639, 0}; }

void SetPlotterViewport() { PlotterViewport = {0, 0, PlotterWidth, PlotterHeight}; }

void ComputeScreenMapping() {
  // The aspect ratio comes from the graphics start; still 0, it would put
  // every point on one row. Graphics have not started: that is the error of
  // a drawing call without graphics.
  if (AspectRatio == 0.0L) device::GraphicsNotInitialized();
  struct WorldWindow& w = WorldWindow;
  w.xmax = w.xmin + w.width;
  w.ymax = w.ymin + w.height;
  const DeviceRect v = ScreenViewport;
  const Real dw = static_cast<Real>(Narrow16(v.right - v.left));
  const Real dh = static_cast<Real>(Narrow16(v.bottom - v.top));
  Mapping& map = ScreenMapping;
  // Equality fits the height.
  if ((dw / dh) * AspectRatio >= w.width / w.height) {
    map.scaleY = dh / w.height;
    map.scaleX = map.scaleY / AspectRatio;
    const std::int32_t m = TruncInt32((dw - map.scaleX * w.width) / 2.0L);
    ScreenArea = {Narrow16(WrappingSum32(v.left, m)), v.bottom, Narrow16(WrappingSum32(v.right, -std::int64_t{m})),
                  v.top};
  } else {
    map.scaleX = dw / w.width;
    map.scaleY = map.scaleX * AspectRatio;
    const std::int32_t m = TruncInt32((dh - map.scaleY * w.height) / 2.0L);
    ScreenArea = {v.left, Narrow16(WrappingSum32(v.bottom, -std::int64_t{m})), v.right,
                  Narrow16(WrappingSum32(v.top, m))};
  }
  map.offsetX = static_cast<Real>(WrappingSum32(ScreenArea.left, TruncInt32(-w.xmin * map.scaleX)));
  map.offsetY = static_cast<Real>(WrappingSum32(ScreenArea.bottom, -std::int64_t{TruncInt32(-w.ymin * map.scaleY)}));
}

void ComputePlotterMapping() {
  struct WorldWindow& w = WorldWindow;
  w.xmax = w.xmin + w.width;
  w.ymax = w.ymin + w.height;
  const DeviceRect v = PlotterViewport;
  const Real dw = static_cast<Real>(Narrow16(v.right - v.left));
  const Real dh = static_cast<Real>(Narrow16(v.top - v.bottom));  // y grows upwards
  Mapping& map = PlotterMapping;
  if (dw / dh >= w.width / w.height) {
    map.scaleY = dh / w.height;
    map.scaleX = map.scaleY;
    const std::int32_t m = TruncInt32((dw - map.scaleX * w.width) / 2.0L);
    PlotterArea = {Narrow16(WrappingSum32(v.left, m)), v.bottom, Narrow16(WrappingSum32(v.right, -std::int64_t{m})),
                   v.top};
  } else {
    map.scaleX = dw / w.width;
    map.scaleY = map.scaleX;
    const std::int32_t m = TruncInt32((dh - map.scaleY * w.height) / 2.0L);
    PlotterArea = {v.left, Narrow16(WrappingSum32(v.bottom, m)), v.right,
                   Narrow16(WrappingSum32(v.top, -std::int64_t{m}))};
  }
  map.offsetX = static_cast<Real>(WrappingSum32(PlotterArea.left, TruncInt32(-w.xmin * map.scaleX)));
  map.offsetY = static_cast<Real>(WrappingSum32(PlotterArea.bottom, TruncInt32(-w.ymin * map.scaleY)));
}

void ComputeMappings() {
  ComputeScreenMapping();
  if (PlotEnabled) ComputePlotterMapping();
}

void WorldToDevice(Point p, DevicePoint& screen, DevicePoint& plotter) {
  const struct WorldWindow& w = WorldWindow;
  Real x = p.x;
  Real y = p.y;
  if (x < w.xmin) x = w.xmin;
  if (x > w.xmax) x = w.xmax;
  if (y < w.ymin) y = w.ymin;
  if (y > w.ymax) y = w.ymax;
  const Mapping& s = ScreenMapping;
  const DeviceRect& sv = ScreenViewport;
  screen.x = Narrow16(OntoArea(TruncInt32(s.scaleX * x + s.offsetX + 0.5L), sv.left, sv.right));
  screen.y = Narrow16(OntoArea(TruncInt32(s.offsetY - s.scaleY * y + 0.5L), sv.top, sv.bottom));
  if (PlotEnabled) {
    // The viewport's right and top are the area's size: its last unit is
    // one less.
    const Mapping& d = PlotterMapping;
    const DeviceRect& pv = PlotterViewport;
    plotter.x = Narrow16(OntoArea(TruncInt32(d.scaleX * x + d.offsetX), pv.left, pv.right - 1));
    plotter.y = Narrow16(OntoArea(TruncInt32(d.scaleY * y + d.offsetY), pv.bottom, pv.top - 1));
  }
}

}  // namespace plot
