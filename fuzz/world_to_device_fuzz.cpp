// WorldToDevice after the set-up of any world window: any corner, any scale,
// either orientation, plotting on or off, any pixel aspect ratio. For points
// anywhere:
// - with plotting off the plotter point is left alone;
// - a point outside the window lands where its clamped point lands;
// - the screen point lies in the screen area, the plotter point in the
//   plotter area (one unit of rounding either side);
// - the mapping keeps the order of the points (y turned over on the screen);
// - the device coordinates are the truncations of the mapping's formula
//   evaluated in quadruple precision, wherever that value is not within
//   rounding of a whole number.
//
// Faults: masked (see fuzz_input.h). A set-up or a point that raises a flag
// is one where the program ends with a runtime error (a zero, huge or
// infinite scale, a device coordinate outside int32, a coordinate that is
// not a number): nothing more is checked for it.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "platform/runtime/numeric.h"
#include "plot/session.h"
#include "plot/state.h"
#include "plot/world.h"
#include "support/world_setup.h"

namespace {

using fuzzing::Check;
using fuzzing::Real;
using plot::DevicePoint;
using plot::Point;

using Quad = __float128;

constexpr DevicePoint kUntouched{12345, -12345};

bool SamePoint(DevicePoint a, DevicePoint b) { return a.x == b.x && a.y == b.y; }

// The truncation of a + b * c + h in quadruple precision as a 16-bit field,
// or false when that value lies too close to a whole number for the
// extended-precision evaluation to be sure of its side.
// The result is kept within low..high, the device's drawing area.
bool QuadTruncation(Real offset, Real scale, Real coordinate, bool subtract, Real half, long long low, long long high,
                    std::int16_t& out) {
  const Quad product = static_cast<Quad>(scale) * static_cast<Quad>(coordinate);
  const Quad value =
      (subtract ? static_cast<Quad>(offset) - product : product + static_cast<Quad>(offset)) + static_cast<Quad>(half);
  const Quad size = (product < 0 ? -product : product) + (offset < 0 ? -offset : offset) + 1;
  const Quad fraction = value - static_cast<Quad>(static_cast<long long>(value));
  const Quad distance = std::min(fraction < 0 ? -fraction : fraction, 1 - (fraction < 0 ? -fraction : fraction));
  if (distance <= size * static_cast<Quad>(0x1p-58L)) return false;
  long long v = static_cast<long long>(value);
  if (low <= high) v = v < low ? low : (v > high ? high : v);
  out = platform::Narrow16(static_cast<std::int32_t>(v));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  plot::ResetForTest();
  const std::uint8_t switches = in.Byte();
  plot::PlotEnabled = (switches & 1) != 0;
  // The drawing area as InitPlotter leaves it for the orientation.
  plot::PlotterWidth = (switches & 2) != 0 ? 7910 : 10860;
  plot::PlotterHeight = (switches & 2) != 0 ? 10860 : 7910;
  // Our screen's pixels are square; other aspect ratios exercise the formula.
  if ((switches & 4) != 0) {
    const Real xasp = static_cast<Real>(in.Range(1, 65535));
    const Real yasp = static_cast<Real>(in.Range(1, 65535));
    plot::AspectRatio = xasp / yasp;
  } else {
    plot::AspectRatio = 1.0L;
  }
  plot::WorldWindow.xmin = in.MixedReal();
  plot::WorldWindow.ymin = in.MixedReal();
  const Real scale = in.MixedReal();

  fuzzing::StartMasked();
  testsupport::CompleteWorld(scale);
  if (fuzzing::RaisedFaults() != 0) return 0;  // the program ends in the set-up

  const struct plot::WorldWindow w = plot::WorldWindow;
  const bool sane = std::isfinite(scale) && scale > 0.0L && w.width > 0.0L && w.height > 0.0L &&
                    std::isfinite(w.xmax) && std::isfinite(w.ymax);
  const plot::Mapping screen = plot::ScreenMapping;
  const plot::Mapping plotter = plot::PlotterMapping;

  struct Mapped {
    Point p;
    DevicePoint s, d;
  };
  Mapped done[8];
  int count = 0;
  while (count < 8 && in.Left() >= 2) {
    Point p{in.MixedReal(), in.MixedReal()};
    DevicePoint s{};
    DevicePoint d = kUntouched;
    fuzzing::StartMasked();
    plot::WorldToDevice(p, s, d);
    if (fuzzing::RaisedFaults() != 0) continue;  // runtime error 207 in the program
    if (!plot::PlotEnabled) Check(SamePoint(d, kUntouched), "the plotter point changed with plotting off");
    if (std::isnan(p.x) || std::isnan(p.y)) continue;

    // Where its clamped point lands.
    Point c = p;
    if (c.x < w.xmin) c.x = w.xmin;
    if (c.x > w.xmax) c.x = w.xmax;
    if (c.y < w.ymin) c.y = w.ymin;
    if (c.y > w.ymax) c.y = w.ymax;
    DevicePoint cs{};
    DevicePoint cd = kUntouched;
    plot::WorldToDevice(c, cs, cd);
    Check(SamePoint(s, cs) && SamePoint(d, cd), "a point and its clamped point land apart");
    if (!sane) continue;

    const plot::DeviceRect a = plot::ScreenArea;
    Check(s.x >= a.left - 1 && s.x <= a.right + 1 && s.y >= a.top - 1 && s.y <= a.bottom + 1,
          "screen point outside the screen area");
    std::int16_t q = 0;
    Check(s.x >= 0 && s.x <= 639 && s.y >= 0 && s.y <= 479, "screen point off the screen");
    if (QuadTruncation(screen.offsetX, screen.scaleX, c.x, false, 0.5L, 0, 639, q))
      Check(q == s.x, "screen x differs from the formula");
    if (QuadTruncation(screen.offsetY, screen.scaleY, c.y, true, 0.5L, 0, 479, q))
      Check(q == s.y, "screen y differs from the formula");
    if (plot::PlotEnabled) {
      const plot::DeviceRect b = plot::PlotterArea;
      Check(d.x >= b.left - 1 && d.x <= b.right + 1 && d.y >= b.bottom - 1 && d.y <= b.top + 1,
            "plotter point outside the plotter area");
      Check(d.x >= 0 && d.x < plot::PlotterWidth && d.y >= 0 && d.y < plot::PlotterHeight,
            "plotter point off the page");
      if (QuadTruncation(plotter.offsetX, plotter.scaleX, c.x, false, 0.0L, 0, plot::PlotterWidth - 1, q))
        Check(q == d.x, "plotter x differs from the formula");
      if (QuadTruncation(plotter.offsetY, plotter.scaleY, c.y, false, 0.0L, 0, plot::PlotterHeight - 1, q))
        Check(q == d.y, "plotter y differs from the formula");
    }
    // The order of the points is kept.
    for (int i = 0; i < count; ++i) {
      const Mapped& o = done[i];
      if (o.p.x <= p.x) Check(o.s.x <= s.x && (!plot::PlotEnabled || o.d.x <= d.x), "x order not kept");
      if (o.p.x >= p.x) Check(o.s.x >= s.x && (!plot::PlotEnabled || o.d.x >= d.x), "x order not kept");
      if (o.p.y <= p.y) Check(o.s.y >= s.y && (!plot::PlotEnabled || o.d.y <= d.y), "y order not kept");
      if (o.p.y >= p.y) Check(o.s.y <= s.y && (!plot::PlotEnabled || o.d.y >= d.y), "y order not kept");
    }
    done[count++] = {p, s, d};
  }
  return 0;
}
