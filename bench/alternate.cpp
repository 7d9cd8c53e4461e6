// Whole processes measured in the same period: each round starts every
// command once, one after the other (standard streams on /dev/null), and
// waits for it; at the end the median time of each command. On a machine
// that others share, figures taken at different times differ by more than
// what is being compared; taken in turns they do not.
//
//   circles_bench_alternate ROUNDS COMMAND [ARG...] [::: COMMAND [ARG...]]...
//
// Prints one line per command: its median in microseconds, the command, and
// how many of its runs did not end with status 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::vector<char*> argv;  // ends with nullptr
  std::vector<double> micros;
  int failed = 0;
};

// One run of `command`: its time in microseconds, or a negative number when
// it could not be started.
double RunOnce(Command& command, const posix_spawn_file_actions_t& streams) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, command.argv[0], &streams, nullptr, command.argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++command.failed;
  return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 2 ? std::atoi(argv[1]) : 0;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: circles_bench_alternate ROUNDS COMMAND [ARG...] [::: COMMAND [ARG...]]...\n");
    return 2;
  }
  std::vector<Command> commands(1);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0) {
      commands.emplace_back();
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (Command& c : commands) {
    if (c.argv.empty()) {
      std::fprintf(stderr, "circles_bench_alternate: an empty command\n");
      return 2;
    }
    c.argv.push_back(nullptr);
  }
  posix_spawn_file_actions_t streams;
  posix_spawn_file_actions_init(&streams);
  posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);
  for (int round = 0; round < rounds; ++round) {
    for (Command& c : commands) {
      const double micros = RunOnce(c, streams);
      if (micros < 0) {
        std::perror(c.argv[0]);
        return 1;
      }
      c.micros.push_back(micros);
    }
  }
  posix_spawn_file_actions_destroy(&streams);
  for (Command& c : commands) {
    std::sort(c.micros.begin(), c.micros.end());
    std::string shown;
    for (char** a = c.argv.data(); *a != nullptr; ++a) shown += (shown.empty() ? "" : " ") + std::string(*a);
    std::printf("%8.0f us  %s", c.micros[c.micros.size() / 2], shown.c_str());
    if (c.failed > 0) std::printf("  (%d runs not ending with status 0)", c.failed);
    std::printf("\n");
  }
  return 0;
}
