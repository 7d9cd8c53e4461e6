// The demonstration's job to the newer plot channels:
// - to a network plotter on a loopback port (support/tcp_plotter), from the
//   program's start until the plotter has the last byte, against the same
//   job written to a file (from the start until the program has ended);
// - to a classic pen plotter that is asked for its buffer space (flow Q;
//   a pseudo-terminal plotter with a 256-byte buffer worked off at 38400
//   baud), until it has drawn the last byte, against the line's own limit
//   for the job: bytes x 10 bits / 38400 baud. Target: at least 0.9 of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "support/pty_plotter.h"
#include "support/tcp_plotter.h"

extern char** environ;

namespace {

constexpr unsigned long kQueryBaud = 38400;

// Runs circles with the trace driver into /dev/null, standard input at its
// end (the final key), the other streams on /dev/null, plotting to `plot`,
// with `extra` added to the environment; whether it ended with status 0.
bool RunCircles(const std::string& plot, const std::vector<std::string>& extra = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("CIRCLES_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = CIRCLES_BINARY, screen = "--screen=trace:/dev/null", plotOption = "--plot=" + plot;
  char* argv[] = {program.data(), screen.data(), plotOption.data(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t JobBytes() {
  static std::size_t bytes = [] {
    const std::string path = bench::ScratchPath("plot-channel-job.plt");
    if (!RunCircles(path)) return std::size_t{0};
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : std::size_t{0};
  }();
  return bytes;
}

void SocketPlotterJob(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::TcpPlotter plotter;
    const auto start = std::chrono::steady_clock::now();
    if (!RunCircles(plotter.Address())) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    if (!plotter.WaitForEnd(10) || plotter.Received().size() != JobBytes()) {
      state.SkipWithError("the plotter did not get the whole job");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(plotter.LastByteAt() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SocketPlotterJob)->UseManualTime()->Unit(benchmark::kMillisecond);

void FileJob(benchmark::State& state) {
  const std::string path = bench::ScratchPath("plot-channel-file.plt");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!RunCircles(path)) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FileJob)->UseManualTime()->Unit(benchmark::kMillisecond);

const bench::RegisterPair kSocketPair({"demonstration job to a network plotter on a loopback port", "SocketPlotterJob",
                                       "FileJob", "the same job to a file", bench::Compare::Cost, {}, false, "run",
                                       "no target; the time until the plotter has the last byte"});

void BufferQueryJob(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::PlotterSettings settings;
    settings.baud = kQueryBaud;
    settings.answersBufferQuery = true;
    testsupport::PtyPlotter plotter(settings);
    const auto start = std::chrono::steady_clock::now();
    if (!RunCircles("COM1", {"CIRCLES_COM1=" + plotter.Path(), "CIRCLES_COM1_MODE=38400,N,8,1,Q"})) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    if (!plotter.WaitForJob(JobBytes(), 60) || plotter.Overrun() != 0) {
      state.SkipWithError("the plotter did not get the whole job, or got more than it had room for");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(plotter.DrawnAt() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(JobBytes()));
}
BENCHMARK(BufferQueryJob)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BufferQueryLimit(benchmark::State& state) {
  const std::size_t bytes = JobBytes();
  if (bytes == 0) {
    state.SkipWithError("circles did not write its job");
    return;
  }
  const double seconds = static_cast<double>(bytes) * 10.0 / static_cast<double>(kQueryBaud);
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BufferQueryLimit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const bench::RegisterPair kQueryPair({"demonstration job to a plotter asked for its buffer space (flow Q, 38400 baud)",
                                      "BufferQueryJob", "BufferQueryLimit", "bytes x 10 / 38400",
                                      bench::Compare::Speed, {bench::Target::Kind::MinRatio, 0.9}, true, "job"});

}  // namespace
