// The whole process: start, run and exit of circles with the trace driver
// writing to /dev/null and standard input at its end, against a C++ program
// that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "bench/bench.h"

extern char** environ;

namespace {

// Starts the program with all three standard streams on /dev/null, waits
// for it and returns how long that took in seconds, or a negative number if
// it could not be started or did not exit with 0.
double RunOnce(const char* path, const std::vector<const char*>& args) {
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(end - start).count();
}

// The two programs take turns in both benchmarks, so that whatever else the
// machine does at the time weighs on both alike; each benchmark times one of
// them.
enum class Timed { Circles, Empty };

void TakeTurns(benchmark::State& state, Timed timed) {
  for (auto _ : state) {
    const double circles = RunOnce(CIRCLES_BINARY, {"--screen=trace:/dev/null"});
    const double empty = RunOnce(CIRCLES_EMPTY_BINARY, {});
    if (circles < 0 || empty < 0) {
      state.SkipWithError("a program did not run to its end");
      break;
    }
    state.SetIterationTime(timed == Timed::Circles ? circles : empty);
  }
  state.SetItemsProcessed(state.iterations());
}

void ProcessCircles(benchmark::State& state) { TakeTurns(state, Timed::Circles); }
BENCHMARK(ProcessCircles)->UseManualTime();

void ProcessEmpty(benchmark::State& state) { TakeTurns(state, Timed::Empty); }
BENCHMARK(ProcessEmpty)->UseManualTime();

const bench::RegisterPair kProcessPair({"circles --screen=trace:/dev/null </dev/null, whole process", "ProcessCircles",
                                        "ProcessEmpty", "empty C++ program", bench::Compare::Cost,
                                        {bench::Target::Kind::MaxRatio, 2.0}, false, "run"});

}  // namespace
