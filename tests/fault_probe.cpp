// A small program for the fault suite: it starts the way circles does (fault
// handling, the plot library, a plot channel, graphics on the trace driver),
// draws the demonstration's coordinate system and scene with plotting on, and
// then ends in the way its first argument names.
//
//   circles_fault_probe CASE TRACE PLOT [before]
//
// TRACE is the trace file (or "screen=DRIVER" for another screen driver),
// PLOT the plot channel's name (as if typed at the prompt). With "before" the probe does everything up to the step that
// ends it, then writes out what is buffered exactly as an early end would and exits 0: what a pipe or device gets
// from that run is what the early end must leave there (a file not yet complete is dropped, then as now).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "demo/demo.h"
#include "demo/run.h"
#include "platform/runtime/fault.h"
#include "platform/screen/graphics.h"
#include "plot/plot.h"

namespace {

using plot::Point;
using plot::Real;

constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();

// The file-size limit of the case "file-size-limit": above the trace of the
// set-up, below the plot buffer that fills first.
constexpr rlim_t kFileSizeLimit = 16384;

// Enough plotter moves to fill the plot channel's buffer more than once.
void ManyMoves() {
  for (int i = 0; i < 6000; ++i) plot::PlotterMoveTo({static_cast<std::int16_t>(i % 10000), 4015});
}

// Moves that take the buffered stream past the file-size limit but leave it
// short of a full buffer.
void SomeMoves() {
  for (int i = 0; i < 600; ++i) plot::PlotterMoveTo({static_cast<std::int16_t>(i), 4015});
}

// Draws without end: one visible segment after the other, on both devices.
[[noreturn]] void DrawForEver() {
  for (int i = 0;; i = (i + 1) % 100) {
    const Real x = static_cast<Real>(i) / 10.0L - 5.0L;
    plot::WorldLine({x, -3.0L}, {x, 3.0L}, 15);
  }
}

// The plot channel's name from the command line.
std::string g_plotName;

// Uses up every free file descriptor.
void UseUpFileHandles() {
  while (::dup(STDERR_FILENO) >= 0) {
  }
}

// The start of DrawArc with an angle that is not a number: the move to the
// start point is made before the first chord fails.
void ArcStart() {
  Real x = 0.0L;
  Real y = 0.0L;
  demo::PointOnCircle(demo::Circle1, 0.0L, x, y);
  plot::WorldMoveTo({x, y});
}

// One lap of DrawForEver's segments.
void DrawOneLap() {
  for (int i = 0; i < 100; ++i) {
    const Real x = static_cast<Real>(i) / 10.0L - 5.0L;
    plot::WorldLine({x, -3.0L}, {x, 3.0L}, 15);
  }
}

struct Case {
  const char* name;
  void (*prepare)();         // before anything else (limits)
  void (*trigger)();         // after the set-up and the scene
  void (*lead)() = nullptr;  // what the run "before" does after the scene, if anything
};

void NoPreparation() {}

const Case kCases[] = {
    // Floating-point faults through the library's operations.
    {"zero-scale", NoPreparation, [] { plot::SetWorldFromScale(0.0L); }},
    {"tiny-scale", NoPreparation, [] { plot::SetWorldFromScale(1e-4931L); }},
    {"infinite-scale", NoPreparation,
     [] {
       plot::SetWorldFromScale(kInf);
       plot::ComputeMappings();
     }},
    {"plotter-not-initialised", NoPreparation,
     [] {
       plot::PlotterWidth = 0;
       plot::PlotterHeight = 0;
       plot::SetPlotterViewport();
       plot::ComputeMappings();
     }},
    {"huge-coordinates", NoPreparation,
     [] {
       plot::WorldLine({-1e4932L, 0.0L}, {1e4932L, 1.0L}, 15);
     }},
    {"huge-tick-length", NoPreparation, [] { plot::DrawTicks(1e39L, 1.0L, 1.0L); }},
    {"infinite-tick-step", NoPreparation, [] { plot::DrawTicks(0.05L, kInf, 1.0L); }},
    {"nan-tick-step", NoPreparation, [] { plot::DrawTicks(0.05L, kNaN, 1.0L); }},
    // A device coordinate outside int32: the world origin of a window far
    // from it, and a point of a window widened without new mappings.
    {"int32-offset", NoPreparation,
     [] {
       plot::WorldWindow.xmin = 1e9L;
       plot::ComputeMappings();
     }},
    {"int32-point", NoPreparation,
     [] {
       plot::WorldWindow.xmax = 1e12L;
       plot::WorldRectangle({0.0L, 0.0L, 1e11L, 1.0L}, 3);
     }},
    // Coordinates that are not numbers, or infinite ones whose crossing with
    // an edge is infinity over infinity.
    {"nan-line", NoPreparation,
     [] {
       plot::WorldLine(plot::CurrentPoint, {kNaN, 0.0L}, 15);
     }},
    {"nan-move", NoPreparation,
     [] {
       plot::WorldMoveTo({0.0L, kNaN});
     }},
    {"nan-device-point", NoPreparation,
     [] {
       plot::DevicePoint s{}, d{};
       plot::WorldToDevice({kNaN, kNaN}, s, d);
     }},
    {"infinite-diagonal", NoPreparation,
     [] {
       plot::WorldLine({0.0L, 0.0L}, {kInf, kInf}, 15);
     }},
    {"infinite-horizontal", NoPreparation,
     [] {
       plot::WorldLine({-kInf, 1.0L}, {kInf, 1.0L}, 15);
     }},
    {"infinite-entry", NoPreparation,
     [] {
       plot::WorldLine({0.0L, -kInf}, {0.0L, 0.0L}, 15);
     }},
    {"nan-arc-angle", NoPreparation, [] { demo::DrawArc(demo::Circle1, 0.0L, kNaN, 8); }, ArcStart},
    // Plot channel failures while graphics are open.
    {"reselect-full-device", NoPreparation,
     [] {
       plot::SelectPlotChannelNamed("/dev/full");
       plot::PlotterWrite(plot::kThinPen);
     }},
    {"reselect-missing-folder", NoPreparation,
     [] { plot::SelectPlotChannelNamed("/nonexistent-circles-folder/plot.plt"); }},
    {"missing-device", NoPreparation,
     [] {
       ::setenv("CIRCLES_COM1", "/nonexistent-circles-port", 1);
       plot::SelectPlotChannel(0);
       plot::PlotterWrite(plot::kThinPen);
     }},
    // No free file handle: the printer port (a device, not opened before its
    // first write) takes over from the plot file, then every descriptor is
    // used up, then a file is selected.
    {"no-free-file-handle", NoPreparation,
     [] {
       plot::SelectPlotChannel(1);
       UseUpFileHandles();
       plot::SelectPlotChannelNamed(g_plotName + ".second");
     },
     [] { plot::SelectPlotChannel(1); }},
    {"file-size-limit",
     [] {
       const rlimit limit{kFileSizeLimit, kFileSizeLimit};
       ::setrlimit(RLIMIT_FSIZE, &limit);
     },
     ManyMoves, ManyMoves},
    // Under the same limit, a buffer that is only handed on when the channel
    // is selected again.
    {"reselect-over-limit",
     [] {
       const rlimit limit{kFileSizeLimit, kFileSizeLimit};
       ::setrlimit(RLIMIT_FSIZE, &limit);
     },
     [] {
       SomeMoves();
       plot::SelectPlotChannel(7);
     },
     SomeMoves},
    {"many-moves", NoPreparation, ManyMoves, ManyMoves},  // to a channel the test breaks (a closed pipe)
    // Ended from outside: a signal while drawing, a plot channel that takes
    // nothing more (a pipe nobody reads).
    {"draw-for-ever", NoPreparation, DrawForEver},
    // A screen that shows itself while the program waits: three seconds of
    // the key wait's polling (keys are ignored), then a fault.
    {"show-then-zero-scale", NoPreparation,
     [] {
       for (int i = 0; i < 300; ++i) (void)platform::KeyPressed();
       plot::SetWorldFromScale(0.0L);
     }},
    {"draw-one-lap", NoPreparation, DrawOneLap, DrawOneLap},  // DrawForEver's cycle, for "before"
    // A crash in the middle of the drawing.
    {"crash", NoPreparation, [] { ::raise(SIGSEGV); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s CASE TRACE PLOT [before]\n", argv[0]);
    return 2;
  }
  const std::string_view name = argv[1];
  const bool before = argc > 4 && std::string_view(argv[4]) == "before";
  const Case* chosen = nullptr;
  for (const Case& c : kCases) {
    if (name == c.name) chosen = &c;
  }
  if (chosen == nullptr) {
    std::fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
  }
  if (!before) chosen->prepare();
  g_plotName = argv[3];

  // As main does, with plotting on to the named channel.
  const std::string_view screen = argv[2];
  const std::string driver =
      screen.rfind("screen=", 0) == 0 ? std::string(screen.substr(7)) : "trace:" + std::string(screen);
  if (!platform::SelectScreenDriver(driver)) return 2;
  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  plot::SelectPlotChannelNamed(argv[3]);
  plot::PlotEnabled = true;
  plot::ScaleCmPerUnit = 1.0L;
  plot::WorldWindow.xmin = -15.0L;
  plot::WorldWindow.ymin = -10.0L;
  demo::SetUpPlot();
  demo::SetCircles();
  geometry::RadicalLine(demo::Circle1, demo::Circle2, demo::RadicalAxis);
  demo::DrawScene();

  if (before) {
    // What an early end leaves: the buffered complete operations written out.
    if (chosen->lead != nullptr) chosen->lead();
    platform::RunFatalHooks();
    std::_Exit(0);
  }
  chosen->trigger();
  std::fprintf(stderr, "case %s did not end the program\n", argv[1]);
  return 3;
}
