// Reading the command line's numbers, fitting the window to the circles and
// checking that a window can be drawn; no check here may raise a fault.

#include "demo/view.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/runtime/fp_mask.h"
#include "platform/runtime/numeric.h"
#include "plot/state.h"
#include "plot/world.h"

namespace demo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The checks below may overflow on purpose, and tell by the results: they
// run with every fault masked, and the caller's floating-point environment
// (masks, rounding, flags) is as it was after them.
using QuietFloatingPoint = platform::FpMaskGuard;

constexpr Real kDeviceLimit = 0x1p30L;

// Device units per world unit for a window on a device of dw x dh units,
// as the mappings compute them: one value for x and y alike (the graphics
// report equal Xasp and Yasp, and the plotter has none: an aspect ratio of 1).
Real DeviceScale(Real dw, Real dh, const struct plot::WorldWindow& w) {
  return dw / dh >= w.width / w.height ? dh / w.height : dw / w.width;
}

// Whether a tick value can be held as the 48-bit real DrawTicks takes it as.
bool Holds48(Real v) { return std::isfinite(v) && v >= platform::kReal48Min && v <= platform::kReal48Max; }

}  // namespace

// Every step of the mappings and of the ticks for this window: the screen
// (639 x 479) and the plotter in either orientation (10860 x 7910, 7910 x
// 10860), whether or not the run plots, so that a plot job never meets a
// limit its screen did not.
bool FitsQuietly(Real scale, Point corner) {
  if (!(std::isfinite(scale) && scale > 0.0L && std::isfinite(corner.x) && std::isfinite(corner.y))) return false;
  struct plot::WorldWindow w {};
  w.xmin = corner.x;
  w.ymin = corner.y;
  plot::CompleteWindowFromScale(scale, w);
  for (const Real v : {w.width, w.height, w.xmax, w.ymax}) {
    if (!std::isfinite(v)) return false;
  }
  if (!(w.width > 0.0L && w.height > 0.0L)) return false;
  static constexpr Real kDevices[][2] = {{639.0L, 479.0L}, {10860.0L, 7910.0L}, {7910.0L, 10860.0L}};
  for (const auto& device : kDevices) {
    const Real units = DeviceScale(device[0], device[1], w);
    if (!(std::isfinite(units) && units > 0.0L)) return false;
    for (const Real v : {w.xmin, w.xmax, w.ymin, w.ymax}) {
      if (!(std::fabs(v * units) <= kDeviceLimit)) return false;
    }
  }
  Real step = 0.0L;
  if (!TickStepQuietly(scale, step)) return false;
  return Holds48(kTickHalfLengthCm / scale) && Holds48(step);
}

namespace {

// The n-th value of the 1-2-5 series, n = 3 d + i standing for
// {1, 2, 5}[i] * 10^d: the extended real nearest to the decimal.
Real SeriesValue(long n) {
  const long d = n >= 0 ? n / 3 : -((-n + 2) / 3);
  const long i = n - 3 * d;
  static constexpr int kMantissa[] = {1, 2, 5};
  char text[32];
  std::snprintf(text, sizeof text, "%de%ld", kMantissa[i], d);
  return std::strtold(text, nullptr);
}

}  // namespace

bool TickStepQuietly(Real scale, Real& step) {
  if (!(std::isfinite(scale) && scale > 0.0L)) return false;
  // From a power of ten below 1 / scale upwards: the first value of the
  // series that is at least 1 cm long on paper.
  const long start = 3 * (static_cast<long>(std::floor(-std::log10(scale))) - 1);
  for (long n = start; n < start + 12; ++n) {
    const Real v = SeriesValue(n);
    if (!std::isfinite(v)) return false;
    if (v * scale >= 1.0L) {
      step = v;
      return true;
    }
  }
  return false;
}

bool ReadExtended(std::string_view text, Real& value) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != text.size()) return false;
  const std::string copy(text);
  QuietFloatingPoint quiet;
  errno = 0;
  const Real v = std::strtold(copy.c_str(), nullptr);
  // Below the smallest subnormal the nearest value is 0 (or a subnormal), as
  // for a literal; only overflow is out of range.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool WindowFits(Real scale, Point corner) {
  QuietFloatingPoint quiet;
  return FitsQuietly(scale, corner);
}

bool TickStep(Real scale, Real& step) {
  QuietFloatingPoint quiet;
  return TickStepQuietly(scale, step);
}

bool FitWindow(Circle c1, Circle c2, Real& scale, Point& corner) {
  QuietFloatingPoint quiet;
  const Real xlo = std::fmin(c1.M.x - c1.R, c2.M.x - c2.R);
  const Real xhi = std::fmax(c1.M.x + c1.R, c2.M.x + c2.R);
  const Real ylo = std::fmin(c1.M.y - c1.R, c2.M.y - c2.R);
  const Real yhi = std::fmax(c1.M.y + c1.R, c2.M.y + c2.R);
  const Real boxWidth = xhi - xlo;
  const Real boxHeight = yhi - ylo;
  if (!(std::isfinite(boxWidth) && std::isfinite(boxHeight))) return false;
  // A scale just above the largest that fits (the window's height is 19.7 cm
  // and its width that over the plotter's proportions); the series is
  // searched downwards from a little above it, and every candidate is checked
  // on the window the run will compute. A box side of no extent (circles
  // smaller than the spacing of the reals at their centre) bounds no scale,
  // and no search starts above the largest scale the ticks allow: there the
  // window's limits decide alone.
  const Real byWidth = boxWidth > 0.0L ? kFitShare * 19.7L / (plot::kPlotterHeightPerWidth * boxWidth) : kLargestFitStart;
  const Real byHeight = boxHeight > 0.0L ? kFitShare * 19.7L / boxHeight : kLargestFitStart;
  Real estimate = byWidth < byHeight ? byWidth : byHeight;
  if (!(estimate < kLargestFitStart)) estimate = kLargestFitStart;
  if (!(estimate > 0.0L)) return false;
  long n = 3 * (static_cast<long>(std::floor(std::log10(estimate))) + 1) + 2;
  // Down the series from there: the first scale at which the box fits in the
  // window, and then on to smaller ones (a larger window, nearer the origin
  // in device units) until the window fits the mappings and the ticks. A
  // window that fits at no scale down to the smallest tick step is refused.
  for (int tries = 0; tries < 3 * 100; ++tries, --n) {
    const Real s = SeriesValue(n);
    if (!(std::isfinite(s) && s > 0.0L)) continue;
    if (s < kSmallestScale) return false;
    struct plot::WorldWindow w {};
    plot::CompleteWindowFromScale(s, w);
    if (!(boxWidth <= kFitShare * w.width && boxHeight <= kFitShare * w.height)) continue;
    const Point c{xlo + boxWidth / 2.0L - w.width / 2.0L, ylo + boxHeight / 2.0L - w.height / 2.0L};
    if (!FitsQuietly(s, c)) continue;
    scale = s;
    corner = c;
    return true;
  }
  return false;
}

}  // namespace demo
