// The demonstration's job to the newer plot channels:
// - to a network plotter on a loopback port (support/tcp_plotter) that
//   reads as fast as the bytes come, the whole run (the plotter has every
//   byte and the connection has ended), against the same run with the job
//   written to a file. Target: at most 1.5 times as long;
// - to a classic pen plotter that is asked for its buffer space (flow Q;
//   a pseudo-terminal plotter with a 256-byte buffer worked off at 38400
//   baud), until it has drawn the last byte, against the line's own limit
//   for the job: bytes x 10 bits / 38400 baud. Target: at least 0.9 of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "support/pty_plotter.h"
#include "support/tcp_plotter.h"

namespace {

constexpr unsigned long kQueryBaud = 38400;

void SocketPlotterJob(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::TcpPlotter plotter;
    const auto start = std::chrono::steady_clock::now();
    if (!bench::RunPlotting(plotter.Address())) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!plotter.WaitForEnd(10) || plotter.Received().size() != bench::DemoJobBytes()) {
      state.SkipWithError("the plotter did not get the whole job");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SocketPlotterJob)->UseManualTime()->Unit(benchmark::kMillisecond);

void FileJob(benchmark::State& state) {
  const std::string path = bench::ScratchPath("plot-channel-file.plt");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!bench::RunPlotting(path)) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FileJob)->UseManualTime()->Unit(benchmark::kMillisecond);

const bench::RegisterPair kSocketPair({"circles --plot=socket:// to a loopback plotter reading at once, whole run",
                                       "SocketPlotterJob", "FileJob", "the same run with --plot=FILE",
                                       bench::Compare::Cost, {bench::Target::Kind::MaxRatio, 1.5}, false, "run"});

void BufferQueryJob(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::PlotterSettings settings;
    settings.baud = kQueryBaud;
    settings.answersBufferQuery = true;
    testsupport::PtyPlotter plotter(settings);
    const auto start = std::chrono::steady_clock::now();
    if (!bench::RunPlotting("COM1", {"CIRCLES_COM1=" + plotter.Path(), "CIRCLES_COM1_MODE=38400,N,8,1,Q"})) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    if (!plotter.WaitForJob(bench::DemoJobBytes(), 60) || plotter.Overrun() != 0) {
      state.SkipWithError("the plotter did not get the whole job, or got more than it had room for");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(plotter.DrawnAt() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench::DemoJobBytes()));
}
BENCHMARK(BufferQueryJob)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BufferQueryLimit(benchmark::State& state) { bench::LineLimit(state, kQueryBaud); }
BENCHMARK(BufferQueryLimit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const bench::RegisterPair kQueryPair({"demonstration job to a plotter asked for its buffer space (flow Q, 38400 baud)",
                                      "BufferQueryJob", "BufferQueryLimit", "bytes x 10 / 38400",
                                      bench::Compare::Speed, {bench::Target::Kind::MinRatio, 0.9}, true, "job"});

}  // namespace
