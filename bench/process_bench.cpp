// The whole process: start, run and exit of circles with the trace driver
// writing to /dev/null and standard input at its end, against a C++ program
// that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "bench/bench.h"

extern char** environ;

namespace {

// Starts the program with all three standard streams on /dev/null and waits
// for it; false if it could not be started or did not exit with 0.
bool RunOnce(const char* path, const std::vector<const char*>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path));
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Spawn(benchmark::State& state, const char* path, const std::vector<const char*>& args) {
  for (auto _ : state) {
    if (!RunOnce(path, args)) {
      state.SkipWithError("the program did not run to its end");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void ProcessCircles(benchmark::State& state) { Spawn(state, CIRCLES_BINARY, {"--screen=trace:/dev/null"}); }
BENCHMARK(ProcessCircles)->UseRealTime();

void ProcessEmpty(benchmark::State& state) { Spawn(state, CIRCLES_EMPTY_BINARY, {}); }
BENCHMARK(ProcessEmpty)->UseRealTime();

const bench::RegisterPair kProcessPair({"circles --screen=trace:/dev/null </dev/null, whole process", "ProcessCircles",
                                        "ProcessEmpty", "empty C++ program", bench::Compare::Cost,
                                        {bench::Target::Kind::MaxRatio, 2.0}, false, "run"});

}  // namespace
