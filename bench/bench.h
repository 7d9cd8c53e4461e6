#pragma once

// Shared pieces of the benchmark programs: the pairs of figure and baseline
// that the summary prints, and the program's floating-point environment.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/screen/graphics.h"

namespace bench {

// How a figure is set against its baseline.
enum class Compare {
  Speed,  // ratio = figure's rate / baseline's rate (higher is better)
  Cost,   // ratio = figure's time / baseline's time (lower is better)
};

// What the figure has to reach; Kind::None for figures without a target.
struct Target {
  enum class Kind { None, MinRatio, MaxRatio, MaxMicroseconds } kind = Kind::None;
  double value = 0;
};

// One line of the summary: a figure and the baseline measured beside it.
struct Pair {
  std::string title;     // what is measured
  std::string figure;    // benchmark names, as registered
  std::string baseline;
  std::string baselineTitle;
  Compare compare;
  Target target;
  bool bytes = false;  // show MB/s (from SetBytesProcessed) instead of items
  std::string unit;    // what one item is: "line", "call", "run"
  std::string note = "no target";  // shown in place of a target
};

// Pairs register themselves from the benchmark files.
std::vector<Pair>& Pairs();
struct RegisterPair {
  explicit RegisterPair(Pair p) { Pairs().push_back(std::move(p)); }
};

// The program's floating-point environment (invalid operation, division by
// zero and overflow unmasked) for the timed code. Outside, the benchmark
// library's own arithmetic runs with the usual masked defaults.
class ProgramFaults {
 public:
  ProgramFaults();
  ~ProgramFaults();
  ProgramFaults(const ProgramFaults&) = delete;
  ProgramFaults& operator=(const ProgramFaults&) = delete;
};

// A key that is there at once: the final wait's emptying of the buffer
// finds nothing, the wait itself finds one key.
class InstantKey : public platform::KeySource {
 public:
  bool KeyPressed() override {
    const bool pressed = armed_;
    armed_ = true;
    return pressed;
  }
  char ReadKey() override {
    armed_ = false;
    return 'k';
  }

 private:
  bool armed_ = false;
};

// A file path of this run's own, for files the benchmarks write.
std::string ScratchPath(const std::string& name);

// Runs circles with the trace driver into /dev/null, standard input at its
// end (the final key), the other streams on /dev/null, plotting to `plot`,
// without the caller's CIRCLES_* and DISPLAY variables and with `extraEnv`
// ("NAME=value") added; whether it ended with status 0.
bool RunPlotting(const std::string& plot, const std::vector<std::string>& extraEnv = {});

// The demonstration job's size: what the program writes into a file (0 when
// it did not).
std::size_t DemoJobBytes();

// A serial line's own limit for the demonstration job, as a manual time:
// bytes x 10 bits (start, eight data bits, stop) / `baud`. Nothing is
// timed; the figure is computed from the job's size.
void LineLimit(benchmark::State& state, unsigned long baud);

}  // namespace bench
