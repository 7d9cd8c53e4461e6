// Runs the benchmarks, then sets every figure against the baseline measured
// beside it in the same run and prints the ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench.h"
#include "platform/runtime/fault.h"

namespace bench {

std::vector<Pair>& Pairs() {
  static std::vector<Pair> pairs;
  return pairs;
}

ProgramFaults::ProgramFaults() { platform::EnableFpFaults(); }
ProgramFaults::~ProgramFaults() { platform::DisableFpFaults(); }

namespace {

std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

}  // namespace

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

namespace {

// What the summary needs of one benchmark: its rates.
struct Figure {
  double itemsPerSecond = 0;
  double bytesPerSecond = 0;
};

// The console output as usual, and the rates kept for the summary. With
// repetitions the median stands for the benchmark.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name;
      if (!aggregate && medians_.count(name) != 0) continue;
      Figure f;
      if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) f.itemsPerSecond = it->second;
      if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end()) f.bytesPerSecond = it->second;
      figures_[name] = f;
      if (aggregate) medians_[name] = true;
    }
  }

  const Figure* Find(const std::string& name) const {
    auto it = figures_.find(name);
    return it == figures_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Figure> figures_;
  std::map<std::string, bool> medians_;
};

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Three significant digits or so, enough for figures that vary by percents.
std::string Short(double v) { return Fixed(v, v >= 100 ? 0 : (v >= 10 ? 1 : 2)); }

std::string Duration(double seconds) {
  if (seconds >= 1e-3) return Short(seconds * 1e3) + " ms";
  if (seconds >= 1e-6) return Short(seconds * 1e6) + " us";
  return Short(seconds * 1e9) + " ns";
}

std::string Rate(double perSecond, const std::string& unit) {
  if (perSecond >= 1e6) return Short(perSecond / 1e6) + " M " + unit + "s/s";
  if (perSecond >= 1e3) return Short(perSecond / 1e3) + " k " + unit + "s/s";
  return Short(perSecond) + " " + unit + "s/s";
}

std::string Shown(const Pair& p, const Figure& f) {
  if (p.compare == Compare::Cost) return Duration(1.0 / f.itemsPerSecond);
  if (p.bytes) return Short(f.bytesPerSecond / 1e6) + " MB/s (" + Rate(f.itemsPerSecond, p.unit) + ")";
  return Rate(f.itemsPerSecond, p.unit);
}

// Prints the summary; returns how many targets were missed.
int PrintSummary(const Recorder& recorder) {
  int missed = 0;
  std::printf("\nFigures against their baselines (same run):\n");
  for (const Pair& p : Pairs()) {
    const Figure* fig = recorder.Find(p.figure);
    const Figure* base = recorder.Find(p.baseline);
    if (fig == nullptr || base == nullptr || fig->itemsPerSecond <= 0 || base->itemsPerSecond <= 0) {
      std::printf("  %s: not run\n", p.title.c_str());
      continue;
    }
    const double ratio = p.compare == Compare::Speed ? fig->itemsPerSecond / base->itemsPerSecond
                                                     : base->itemsPerSecond / fig->itemsPerSecond;
    std::string target;
    bool met = true;
    switch (p.target.kind) {
      case Target::Kind::None:
        target = p.note;
        break;
      case Target::Kind::MinRatio:
        met = ratio >= p.target.value;
        target = "target >= " + Fixed(p.target.value, 2);
        break;
      case Target::Kind::MaxRatio:
        met = ratio <= p.target.value;
        target = "target <= " + Fixed(p.target.value, 2);
        break;
      case Target::Kind::MaxMicroseconds:
        met = 1e6 / fig->itemsPerSecond < p.target.value;
        target = "target < " + Short(p.target.value) + " us per " + p.unit;
        break;
    }
    if (p.target.kind != Target::Kind::None) target += met ? ": met" : ": MISSED";
    if (!met) ++missed;
    std::printf("  %s: %s vs baseline %s %s: ratio %s (%s)\n", p.title.c_str(), Shown(p, *fig).c_str(),
                p.baselineTitle.c_str(), Shown(p, *base).c_str(), Fixed(ratio, 2).c_str(), target.c_str());
  }
  return missed;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  // The program's fault handlers; the faults themselves are unmasked only
  // around the timed code (bench::ProgramFaults).
  platform::InstallFaultHandling();
  platform::DisableFpFaults();

  std::string tmpl = std::filesystem::temp_directory_path().string() + "/circles-bench-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("circles_bench: mkdtemp");
    return 1;
  }
  bench::ScratchDir() = tmpl;

  bench::Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  const int missed = bench::PrintSummary(recorder);
  benchmark::Shutdown();

  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  // Missed targets are reported, not failed: the figures depend on the machine.
  if (missed != 0) std::printf("%d target(s) missed\n", missed);
  return 0;
}
