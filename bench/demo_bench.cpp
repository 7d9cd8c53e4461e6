// The whole demonstration in process, against clearing the screen alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/bench.h"
#include "demo/demo.h"
#include "demo/run.h"
#include "platform/screen/framebuffer.h"
#include "platform/screen/graphics.h"
#include "plot/plotter/plotter.h"
#include "plot/session.h"
#include "plot/state.h"

namespace {

// Everything a run leaves behind goes back to the start of a process.
void FreshProcessState(bench::InstantKey& keys) {
  demo::ResetForTest();
  platform::SelectScreenDriver("trace:/dev/null");
  platform::SetKeySource(&keys);
}

// What main does after the command line: the library's start, the run, the
// channel's last bytes. The trace goes to /dev/null; the key is there at once.
void DemoRun(benchmark::State& state) {
  bench::InstantKey keys;
  for (auto _ : state) {
    FreshProcessState(keys);
    const auto start = std::chrono::steady_clock::now();
    {
      bench::ProgramFaults faults;
      plot::InitPlotLibrary();
      demo::RunDemo();
      plot::FlushPlotChannel();
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  FreshProcessState(keys);
  platform::SetKeySource(nullptr);
  platform::ResetForTest();
}
BENCHMARK(DemoRun)->UseManualTime();

// The floor: one clearing of the 640 x 480 screen (the run clears it twice).
void FramebufferClear(benchmark::State& state) {
  static platform::Framebuffer screen;
  for (auto _ : state) {
    screen.Clear();
    benchmark::DoNotOptimize(screen.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FramebufferClear);

// What of the run is the C library's: the sine and cosine of the 81 angles
// of the two circles (the scene computes each angle once and finds it again
// for the second circle and for each arc's start). Their argument reduction
// alone takes most of it.
void DemoCirclePoints(benchmark::State& state) {
  constexpr demo::Real kEnd = 6.283185307180586477L;
  constexpr int kChords = 80;
  bench::ProgramFaults faults;
  for (auto _ : state) {
    const demo::Real h = (kEnd - 0.0L) / static_cast<demo::Real>(kChords);
    for (int i = 0; i <= kChords; ++i) {
      const demo::Real t = static_cast<demo::Real>(i) * h + 0.0L;
      demo::Real c = std::cos(t);
      demo::Real s = std::sin(t);
      benchmark::DoNotOptimize(c);
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations());
  demo::ResetForTest();
}
BENCHMARK(DemoCirclePoints);

const bench::RegisterPair kDemoPair({"demonstration run in process", "DemoRun", "FramebufferClear",
                                     "framebuffer clear", bench::Compare::Cost,
                                     {bench::Target::Kind::MaxMicroseconds, 100}, false, "run"});

const bench::RegisterPair kCirclePointsPair({"of which the sine and cosine of the circles' 81 angles", "DemoCirclePoints", "DemoRun",
                                             "whole run", bench::Compare::Cost, {}, false, "run",
                                             "its share of the run"});

}  // namespace
