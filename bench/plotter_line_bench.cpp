// The demonstration's job sent to a plotter on a 9600-baud serial line
// (played on a pseudo-terminal: a 256-byte buffer, XOFF at three quarters
// full, XON at a quarter), against what the line itself allows: ten bits a
// byte (start, eight data bits, stop) at 9600 baud.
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

extern char** environ;

namespace {

constexpr unsigned long kBaud = 9600;

// Runs circles with the trace driver into /dev/null, standard input at its
// end (the final key) and the other streams on /dev/null, plotting to
// `plot` with $CIRCLES_COM1 set to `com1`; returns whether it ran to its end
// with status 0.
bool RunCircles(const std::string& plot, const std::string& com1) {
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
  env.push_back("CIRCLES_COM1=" + com1);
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

// The demonstration job's size: what the program writes into a file.
std::size_t JobBytes() {
  static std::size_t bytes = [] {
    const std::string path = bench::ScratchPath("plotter-line-job.plt");
    if (!RunCircles(path, "/dev/null")) return std::size_t{0};
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : std::size_t{0};
  }();
  return bytes;
}

// From the program's start until the plotter has drawn the job's last byte.
void PlotterLineJob(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::PlotterSettings settings;
    settings.baud = kBaud;
    testsupport::PtyPlotter plotter(settings);
    const auto start = std::chrono::steady_clock::now();
    if (!RunCircles("COM1", plotter.Path())) {
      state.SkipWithError("circles did not run to its end");
      break;
    }
    const std::size_t size = JobBytes();
    if (size == 0 || !plotter.WaitForJob(size, 60)) {
      state.SkipWithError("the plotter did not get the whole job");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(plotter.DrawnAt() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(JobBytes()));
  state.counters["job_bytes"] = static_cast<double>(JobBytes());
}
BENCHMARK(PlotterLineJob)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The line's limit for the same job: bytes x 10 bits / 9600 baud. Nothing
// is timed; the figure is computed from the job's size.
void PlotterLineLimit(benchmark::State& state) {
  const std::size_t bytes = JobBytes();
  if (bytes == 0) {
    state.SkipWithError("circles did not write its job");
    return;
  }
  const double seconds = static_cast<double>(bytes) * 10.0 / static_cast<double>(kBaud);
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(PlotterLineLimit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const bench::RegisterPair kPlotterLinePair({"demonstration job to a 9600-baud plotter line (pseudo-terminal)",
                                            "PlotterLineJob", "PlotterLineLimit", "bytes x 10 / 9600",
                                            bench::Compare::Cost, {}, false, "job",
                                            "no target; 1.00 is the line's own speed"});

}  // namespace
