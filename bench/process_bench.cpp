// The whole process: start, run and exit of circles with the trace driver
// writing to /dev/null and standard input at its end, against a C++ program
// that does nothing; and beside that trace run, the same run with the png
// driver and with the plotter's page exported as SVG and as PDF; the
// export's start-up, and of it the loading of the document module.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"

extern char** environ;

namespace {

// Starts the program with all three standard streams on /dev/null, waits
// for it and returns how long that took in seconds, or a negative number if
// it could not be started or did not exit with `status`.
double RunOnce(const char* path, const std::vector<const char*>& args, int expected) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path));
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int err = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) return -1;
  return std::chrono::duration<double>(end - start).count();
}

// Two runs take turns in a pair of benchmarks, so that whatever else the
// machine does at the time weighs on both alike; each benchmark of the pair
// times one of them.
struct Program {
  const char* path;
  std::vector<std::string> args;
  int status = 0;  // its exit status
};

double RunOnce(const Program& p) {
  std::vector<const char*> args;
  for (const std::string& a : p.args) args.push_back(a.c_str());
  return RunOnce(p.path, args, p.status);
}

void TakeTurns(benchmark::State& state, const Program& first, const Program& second, bool timeFirst) {
  for (auto _ : state) {
    const double a = RunOnce(first);
    const double b = RunOnce(second);
    if (a < 0 || b < 0) {
      state.SkipWithError("a program did not run to its end");
      break;
    }
    state.SetIterationTime(timeFirst ? a : b);
  }
  state.SetItemsProcessed(state.iterations());
}

Program Trace() { return {CIRCLES_BINARY, {"--screen=trace:/dev/null"}}; }
Program Empty() { return {CIRCLES_EMPTY_BINARY, {}}; }
// The screen as a picture: the same run with the png driver.
Program Png() { return {CIRCLES_BINARY, {"--screen=png:/dev/null"}}; }
// The trace run that also writes the plotter's page as a document.
Program Export(const char* file) {
  return {CIRCLES_BINARY, {"--screen=trace:/dev/null", "--export=" + bench::ScratchPath(file)}};
}

// The export's start-up alone: the document module, cairo and the labels'
// font loaded, then the run ends at its first drawing call for want of a
// screen (status 1); beside the same end without an export.
Program ExportStartUp() {
  return {CIRCLES_BINARY, {"--screen=none", "--export=" + bench::ScratchPath("start-up.svg")}, 1};
}
Program NoScreen() { return {CIRCLES_BINARY, {"--screen=none"}, 1}; }
// A process that loads a library and ends (load_module.cpp): the document
// module as the program loads it, lazily bound, or with every symbol bound
// at once; cairo alone.
Program Load(const char* file, const char* binding) { return {CIRCLES_BENCH_LOAD_BINARY, {file, binding}}; }
Program LoadModule() { return Load(CIRCLES_EXPORT_MODULE, "lazy"); }
Program LoadModuleNow() { return Load(CIRCLES_EXPORT_MODULE, "now"); }
Program LoadCairo() { return Load("libcairo.so.2", "lazy"); }

void ProcessCircles(benchmark::State& state) { TakeTurns(state, Trace(), Empty(), true); }
BENCHMARK(ProcessCircles)->UseManualTime();
void ProcessEmpty(benchmark::State& state) { TakeTurns(state, Trace(), Empty(), false); }
BENCHMARK(ProcessEmpty)->UseManualTime();

void ProcessPng(benchmark::State& state) { TakeTurns(state, Png(), Trace(), true); }
BENCHMARK(ProcessPng)->UseManualTime();
void ProcessTraceBesidePng(benchmark::State& state) { TakeTurns(state, Png(), Trace(), false); }
BENCHMARK(ProcessTraceBesidePng)->UseManualTime();

void ProcessExportSvg(benchmark::State& state) { TakeTurns(state, Export("process.svg"), Trace(), true); }
BENCHMARK(ProcessExportSvg)->UseManualTime();
void ProcessTraceBesideSvg(benchmark::State& state) { TakeTurns(state, Export("process.svg"), Trace(), false); }
BENCHMARK(ProcessTraceBesideSvg)->UseManualTime();

void ProcessExportPdf(benchmark::State& state) { TakeTurns(state, Export("process.pdf"), Trace(), true); }
BENCHMARK(ProcessExportPdf)->UseManualTime();
void ProcessTraceBesidePdf(benchmark::State& state) { TakeTurns(state, Export("process.pdf"), Trace(), false); }
BENCHMARK(ProcessTraceBesidePdf)->UseManualTime();

// Scenes of one's own at the ends of what is accepted, against the
// demonstration's whole process: a window 2e6 units from the origin, one at
// the limit of the mappings, the largest and a coarse window, circles far
// larger than the window, and --fit of huge circles. Each must run in at
// most 3 times the demonstration's time.
struct SceneCase {
  const char* name;
  std::vector<std::string> args;
};
const SceneCase kScenes[] = {
    {"far", {"--origin=2e6,2e6", "--circle1=2000005,2000005,3", "--circle2=2000008,2000006,2"}},
    {"limit", {"--origin=-2.67e6,0", "--circle1=-2669990,5,3", "--circle2=-2669987,6,2"}},
    {"coarse", {"--scale=0.001"}},
    {"largest", {"--scale=1e-38"}},
    {"huge", {"--circle1=0,0,1e6", "--circle2=10,0,1e6"}},
    {"fit", {"--fit", "--circle1=0,0,1e6", "--circle2=5e5,0,1e6"}},
};

Program SceneRun(const SceneCase& c, bool plot) {
  Program p{CIRCLES_BINARY, {"--screen=trace:/dev/null"}};
  if (plot) p.args.push_back("--plot=" + bench::ScratchPath(std::string("scene-") + c.name + ".plt"));
  for (const std::string& a : c.args) p.args.push_back(a);
  return p;
}

// The size of a plot job in bytes, as the "time" of a manual-time benchmark
// (one byte a millisecond, so one iteration is enough), so that the
// summary's ratio is the ratio of the sizes.
long JobBytes(const Program& p) {
  if (RunOnce(p) < 0) return -1;
  const std::string& file = p.args[1].substr(std::string("--plot=").size());
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

void SizeOf(benchmark::State& state, const Program& p) {
  for (auto _ : state) {
    const long bytes = JobBytes(p);
    if (bytes < 0) {
      state.SkipWithError("the plot job was not written");
      break;
    }
    state.SetIterationTime(static_cast<double>(bytes) * 1e-3);
    state.counters["job_bytes"] = static_cast<double>(bytes);
  }
  state.SetItemsProcessed(state.iterations());
}

Program DemoWithJob() {
  return {CIRCLES_BINARY, {"--screen=trace:/dev/null", "--plot=" + bench::ScratchPath("scene-demo.plt")}};
}

const bool kScenesRegistered = [] {
  for (const SceneCase& c : kScenes) {
    const std::string name = c.name;
    benchmark::RegisterBenchmark(("ProcessScene/" + name).c_str(), [&c](benchmark::State& state) {
      TakeTurns(state, SceneRun(c, false), Trace(), true);
    })->UseManualTime();
    benchmark::RegisterBenchmark(("ProcessDemoBesideScene/" + name).c_str(), [&c](benchmark::State& state) {
      TakeTurns(state, SceneRun(c, false), Trace(), false);
    })->UseManualTime();
    benchmark::RegisterBenchmark(("JobSizeScene/" + name).c_str(), [&c](benchmark::State& state) {
      SizeOf(state, SceneRun(c, true));
    })->UseManualTime();
    benchmark::RegisterBenchmark(("JobSizeDemoBesideScene/" + name).c_str(), [](benchmark::State& state) {
      SizeOf(state, DemoWithJob());
    })->UseManualTime();
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    bench::Pairs().push_back({"circles" + args + ", whole process", "ProcessScene/" + name,
                              "ProcessDemoBesideScene/" + name, "the demonstration", bench::Compare::Cost,
                              {bench::Target::Kind::MaxRatio, 3.0}, false, "run"});
    bench::Pairs().push_back({"plot job of circles" + args + " (its size: 1 ms stands for 1 byte)",
                              "JobSizeScene/" + name, "JobSizeDemoBesideScene/" + name,
                              "the demonstration's job", bench::Compare::Cost,
                              {bench::Target::Kind::MaxRatio, 3.0}, false, "job"});
  }
  return true;
}();

void ProcessExportStartUp(benchmark::State& state) { TakeTurns(state, ExportStartUp(), NoScreen(), true); }
BENCHMARK(ProcessExportStartUp)->UseManualTime();
void ProcessNoScreenBesideExport(benchmark::State& state) { TakeTurns(state, ExportStartUp(), NoScreen(), false); }
BENCHMARK(ProcessNoScreenBesideExport)->UseManualTime();

// Where the export's start goes: loading the module, cairo and what cairo
// brings (some twenty libraries, X11 and xcb among them).
void ProcessLoadExportModule(benchmark::State& state) { TakeTurns(state, LoadModule(), Empty(), true); }
BENCHMARK(ProcessLoadExportModule)->UseManualTime();
void ProcessEmptyBesideLoad(benchmark::State& state) { TakeTurns(state, LoadModule(), Empty(), false); }
BENCHMARK(ProcessEmptyBesideLoad)->UseManualTime();
void ProcessLoadExportModuleNow(benchmark::State& state) { TakeTurns(state, LoadModuleNow(), LoadModule(), true); }
BENCHMARK(ProcessLoadExportModuleNow)->UseManualTime();
void ProcessLoadLazyBesideNow(benchmark::State& state) { TakeTurns(state, LoadModuleNow(), LoadModule(), false); }
BENCHMARK(ProcessLoadLazyBesideNow)->UseManualTime();
void ProcessLoadCairo(benchmark::State& state) { TakeTurns(state, LoadCairo(), LoadModule(), true); }
BENCHMARK(ProcessLoadCairo)->UseManualTime();
void ProcessLoadModuleBesideCairo(benchmark::State& state) { TakeTurns(state, LoadCairo(), LoadModule(), false); }
BENCHMARK(ProcessLoadModuleBesideCairo)->UseManualTime();

const bench::RegisterPair kProcessPair({"circles --screen=trace:/dev/null </dev/null, whole process", "ProcessCircles",
                                        "ProcessEmpty", "empty C++ program", bench::Compare::Cost,
                                        {bench::Target::Kind::MaxRatio, 2.0}, false, "run"});
const bench::RegisterPair kPngPair({"circles --screen=png:/dev/null, whole process", "ProcessPng",
                                    "ProcessTraceBesidePng", "the trace run", bench::Compare::Cost,
                                    {bench::Target::Kind::MaxRatio, 1.5}, false, "run"});
// The labels' font comes from its file, not from a fontconfig search: an
// export costs at most three trace runs.
const bench::RegisterPair kSvgPair({"circles --screen=trace:/dev/null --export=FILE.svg, whole process",
                                    "ProcessExportSvg", "ProcessTraceBesideSvg", "the trace run",
                                    bench::Compare::Cost, {bench::Target::Kind::MaxRatio, 3.0}, false, "run"});
const bench::RegisterPair kPdfPair({"circles --screen=trace:/dev/null --export=FILE.pdf, whole process",
                                    "ProcessExportPdf", "ProcessTraceBesidePdf", "the trace run",
                                    bench::Compare::Cost, {bench::Target::Kind::MaxRatio, 3.0}, false, "run"});
const bench::RegisterPair kExportStartUpPair({"circles --screen=none --export=FILE.svg (the export's start-up)",
                                              "ProcessExportStartUp", "ProcessNoScreenBesideExport",
                                              "circles --screen=none", bench::Compare::Cost, {}, false, "run"});
const bench::RegisterPair kLoadPair({"a process that loads the document module (lazily bound, as the program does)",
                                     "ProcessLoadExportModule", "ProcessEmptyBesideLoad", "empty C++ program",
                                     bench::Compare::Cost, {}, false, "run", "figures only"});
const bench::RegisterPair kLoadNowPair({"the same load with every symbol bound at once (RTLD_NOW)",
                                        "ProcessLoadExportModuleNow", "ProcessLoadLazyBesideNow", "the lazy load",
                                        bench::Compare::Cost, {}, false, "run", "figures only"});
const bench::RegisterPair kLoadCairoPair({"a process that loads libcairo.so.2 alone (lazily bound)", "ProcessLoadCairo",
                                          "ProcessLoadModuleBesideCairo", "the document module's load",
                                          bench::Compare::Cost, {}, false, "run", "figures only"});

}  // namespace
