// How soon a signal ends a run on the terminal: SIGTERM while the largest
// picture there is, in characters, is being drawn for a terminal of 5000 x
// 5000 cells, against SIGTERM in the key wait of a terminal of 100 x 30.
// Each run is circles --screen=terminal on a pseudo-terminal of its own that
// answers the device attributes at once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/bench.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from the signal to the end of the run, the signal sent `delay`
// seconds after the terminal's questions are answered; negative when the
// run could not be started or did not end by the signal.
double SignalToEnd(unsigned short columns, unsigned short rows, double delay) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "CIRCLES_SCREEN", "TMUX", "STY", "TERM_PROGRAM",
                             "CIRCLES_TERMINAL_GRAPHICS"}) {
      ::unsetenv(name);
    }
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execl(CIRCLES_BINARY, CIRCLES_BINARY, "--screen=terminal", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  Clock::time_point answered{};
  Clock::time_point sent{};
  double result = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 5) > 0) {
      char buf[65536];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0 && answered == Clock::time_point{}) seen.append(buf, static_cast<std::size_t>(n));
    }
    const auto now = Clock::now();
    if (answered == Clock::time_point{} && seen.find("\x1b[c") != std::string::npos) {
      (void)!::write(master, "\x1b[?62;22c", 9);
      answered = now;
    }
    if (answered != Clock::time_point{} && sent == Clock::time_point{} &&
        now - answered >= std::chrono::duration<double>(delay)) {
      ::kill(pid, SIGTERM);
      sent = now;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (sent != Clock::time_point{} && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) {
        result = std::chrono::duration<double>(Clock::now() - sent).count();
      }
      break;
    }
    if (now > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
  }
  ::close(master);
  return result;
}

void Measure(benchmark::State& state, unsigned short columns, unsigned short rows, double delay) {
  for (auto _ : state) {
    const double seconds = SignalToEnd(columns, rows, delay);
    if (seconds < 0) {
      state.SkipWithError("the run did not end by the signal");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations());
}

// The signal 50 ms after the answers: the picture of 640 x 240 characters
// takes a good part of a second to make.
void TerminalSignalWhileDrawing(benchmark::State& state) { Measure(state, 5000, 5000, 0.05); }
BENCHMARK(TerminalSignalWhileDrawing)->UseManualTime()->Iterations(5);
// The signal a second after the answers, in the key wait.
void TerminalSignalDuringTheWait(benchmark::State& state) { Measure(state, 100, 30, 1.0); }
BENCHMARK(TerminalSignalDuringTheWait)->UseManualTime()->Iterations(5);

const bench::RegisterPair kTerminalSignalPair({"SIGTERM while the picture of a 5000 x 5000-cell terminal is drawn, "
                                               "to the end of the run",
                                               "TerminalSignalWhileDrawing", "TerminalSignalDuringTheWait",
                                               "SIGTERM in the key wait", bench::Compare::Cost,
                                               {bench::Target::Kind::MaxMicroseconds, 1e6}, false, "run"});

}  // namespace
