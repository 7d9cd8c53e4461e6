// The demonstration's job sent to a plotter on a 9600-baud serial line
// (played on a pseudo-terminal: a 256-byte buffer, XOFF at three quarters
// full, XON at a quarter), against what the line itself allows: ten bits a
// byte (start, eight data bits, stop) at 9600 baud.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "support/pty_plotter.h"

namespace {

constexpr unsigned long kBaud = 9600;

// From the program's start until the plotter has drawn the job's last byte.
void PlotterLineJob(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::PlotterSettings settings;
    settings.baud = kBaud;
    testsupport::PtyPlotter plotter(settings);
    const auto start = std::chrono::steady_clock::now();
    if (!bench::RunPlotting("COM1", {"CIRCLES_COM1=" + plotter.Path()})) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    const std::size_t size = bench::DemoJobBytes();
    if (size == 0 || !plotter.WaitForJob(size, 60)) {
      state.SkipWithError("the plotter did not get the whole job");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(plotter.DrawnAt() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench::DemoJobBytes()));
  state.counters["job_bytes"] = static_cast<double>(bench::DemoJobBytes());
}
BENCHMARK(PlotterLineJob)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The line's limit for the same job: bytes x 10 bits / 9600 baud.
void PlotterLineLimit(benchmark::State& state) { bench::LineLimit(state, kBaud); }
BENCHMARK(PlotterLineLimit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const bench::RegisterPair kPlotterLinePair({"demonstration job to a 9600-baud plotter line (pseudo-terminal)",
                                            "PlotterLineJob", "PlotterLineLimit", "bytes x 10 / 9600",
                                            bench::Compare::Cost, {}, false, "job",
                                            "no target; 1.00 is the line's own speed"});

}  // namespace
