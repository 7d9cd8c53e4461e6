// FormatReal against the C library's fixed-point conversion of the same values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "demo/format.h"

namespace {

using demo::Real;

struct Case {
  Real value;
  int width;
  int decimals;
};

// The report's kinds of numbers: circle data and intersection points with
// three decimals, the world window and the scale with one.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {1.6L, 5, 3},   {0.4L, 5, 3},         {7.2L, 5, 3},          {-4.8L, 5, 3},  {-0.7L, 5, 3},
      {5.5L, 5, 3},   {-0.48937L, 5, 3},    {-5.36452958L, 5, 3},  {3.18L, 5, 3},  {-6.20177L, 5, 3},
      {-15.0L, 5, 1}, {12.1878172588832L, 5, 1}, {-10.0L, 5, 1},   {9.7L, 5, 1},   {1.0L, 5, 1},
      {-0.0004L, 5, 3},
  };
  return cases;
}

void FormatReal(benchmark::State& state) {
  bench::ProgramFaults faults;
  for (auto _ : state) {
    for (const Case& c : Cases()) {
      std::string text = demo::FormatReal(c.value, c.width, c.decimals);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Cases().size()));
}
BENCHMARK(FormatReal);

void SnprintfLf(benchmark::State& state) {
  char buf[64];
  for (auto _ : state) {
    for (const Case& c : Cases()) {
      std::snprintf(buf, sizeof buf, "%.*Lf", c.decimals, c.value);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Cases().size()));
}
BENCHMARK(SnprintfLf);

const bench::RegisterPair kFormatPair({"FormatReal", "FormatReal", "SnprintfLf", "snprintf(\"%.*Lf\")",
                                       bench::Compare::Speed, {bench::Target::Kind::MinRatio, 0.5}, false, "call"});

}  // namespace
