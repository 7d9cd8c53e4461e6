// The export's writing alone: the whole demonstration in process with its
// page exported as SVG or as PDF, the document module loaded and the labels'
// font opened before the first timed run (they stay for the process), against
// the same run without an export (DemoRun). What the difference holds: the
// plot job made and read back into the page, cairo drawing and writing the
// document, and the document's replacement on the disk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/bench.h"
#include "demo/demo.h"
#include "demo/run.h"
#include "platform/screen/graphics.h"
#include "plot/plotter/plotter.h"
#include "plot/session.h"

namespace {

void ExportRun(benchmark::State& state, const char* file) {
  bench::InstantKey keys;
  demo::RunOptions options;
  options.exports.push_back(bench::ScratchPath(file));
  // As DemoRun: what a run leaves behind put back first, untimed.
  const auto fresh = [&] {
    demo::ResetForTest();
    platform::SelectScreenDriver("trace:/dev/null");
    platform::SetKeySource(&keys);
  };
  const auto run = [&] {
    bench::ProgramFaults faults;
    plot::InitPlotLibrary();
    demo::RunDemo(options);
    plot::FlushPlotChannel();
  };
  fresh();
  run();  // the module and the font, once per process as in the program
  for (auto _ : state) {
    fresh();
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  demo::ResetForTest();
  platform::SetKeySource(nullptr);
  platform::ResetForTest();
}

void DemoRunExportSvg(benchmark::State& state) { ExportRun(state, "in-process.svg"); }
BENCHMARK(DemoRunExportSvg)->UseManualTime();
void DemoRunExportPdf(benchmark::State& state) { ExportRun(state, "in-process.pdf"); }
BENCHMARK(DemoRunExportPdf)->UseManualTime();

const bench::RegisterPair kSvgWritingPair({"demonstration run in process with --export=FILE.svg (module and font loaded before)",
                                           "DemoRunExportSvg", "DemoRun", "the run without an export",
                                           bench::Compare::Cost, {}, false, "run", "figures only"});
const bench::RegisterPair kPdfWritingPair({"demonstration run in process with --export=FILE.pdf (module and font loaded before)",
                                           "DemoRunExportPdf", "DemoRun", "the run without an export",
                                           bench::Compare::Cost, {}, false, "run", "figures only"});

}  // namespace
