// The built program run for the plot-channel benchmarks: a run to a plot
// channel, the demonstration job's size, and a serial line's own limit for
// that job.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench.h"

extern char** environ;

namespace bench {

bool RunPlotting(const std::string& plot, const std::vector<std::string>& extraEnv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // rfind from position 0 matches only at the start: CIRCLES_COM1=x is dropped, MY_CIRCLES_=x
    // stays.
    if (entry.rfind("CIRCLES_", 0) != 0 && entry.rfind("DISPLAY=", 0) != 0) env.push_back(entry);
  }
  // Added after the filter, so the caller's own CIRCLES_ settings get through.
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must not change from here until the spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = CIRCLES_BINARY, screen = "--screen=trace:/dev/null", plotOption = "--plot=" + plot;
  char* argv[] = {program.data(), screen.data(), plotOption.data(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number directly; there is no child to wait for then.
  if (err != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // The exit status means something only after a normal exit, so a child ended by a signal counts
  // as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t DemoJobBytes() {
  // Worked out by one extra run on the first call and then kept, a 0 from a failed run included.
  static std::size_t bytes = [] {
    const std::string path = ScratchPath("demo-job.plt");
    if (!RunPlotting(path)) return std::size_t{0};
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : std::size_t{0};
  }();
  return bytes;
}

void LineLimit(benchmark::State& state, unsigned long baud) {
  const std::size_t bytes = DemoJobBytes();
  if (bytes == 0) {
    state.SkipWithError("circles did not write its job");
    return;
  }
  // For example, 9600 bytes at 38400 baud are 96000 bits, or 2.5 seconds.
  const double seconds = static_cast<double>(bytes) * 10.0 / static_cast<double>(baud);
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

}  // namespace bench
