#pragma once

// Helpers for the tests of the real screens: child processes that run while
// the test looks at them, a private X server (Xvfb) and a private tmux
// server. Every wait has a deadline; everything started is ended again.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "run_binary.h"

namespace testsupport {

// The full path of a program found on PATH, or "" when there is none.
std::string FindOnPath(const std::string& name);

// User plus system CPU time a process has used so far, from /proc; -1 when
// it cannot be read.
double CpuSecondsOf(pid_t pid);
// The state letter of a process (R, S, T for stopped, Z, ...) from /proc;
// '?' when it cannot be read (it has gone).
char ProcessState(pid_t pid);

// Polls `done` every 10 ms until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& done, double timeoutSeconds);

// A program running in a session of its own (no controlling terminal), its
// standard input from /dev/null and its output in files.
class ScreenChild {
 public:
  ScreenChild(const std::string& program, const std::vector<std::string>& args, const EnvList& env,
        const std::vector<std::string>& unsetEnv, const std::string& outPath, const std::string& errPath);
  ~ScreenChild();  // kills it if it still runs
  ScreenChild(const ScreenChild&) = delete;
  ScreenChild& operator=(const ScreenChild&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Waits for the end; the exit status, or -1 when the time ran out or a
  // signal ended it.
  int Wait(double timeoutSeconds);
  // The signal that ended it, or 0.
  int TermSignal() const;
  // User plus system CPU time used so far, from /proc.
  double CpuSeconds() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Runs a tool to its end and returns its standard output ("" if it failed).
std::string RunTool(const std::string& program, const std::vector<std::string>& args, const EnvList& env = {},
                    int* exitCode = nullptr);

// A private X server on a free display, 1280 x 1024 (or the size given) at
// 24 bits.
class Xvfb {
 public:
  Xvfb(int width = 1280, int height = 1024);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  const std::string& error() const { return error_; }
  // Kills the server now (SIGKILL), as a crash would end it.
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// A private tmux server with one detached session of a fixed size running
// `command` (a shell command line).
class Tmux {
 public:
  Tmux(const std::string& command, int columns, int rows);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool ok() const { return ok_; }
  // The pane's text as shown now.
  std::string Capture() const;
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format) const;
  void SendKeys(const std::vector<std::string>& keys) const;
  void Resize(int columns, int rows) const;

 private:
  std::string Run(std::vector<std::string> args) const;
  std::string tmux_;
  std::string socket_;
  bool ok_ = false;
};

}  // namespace testsupport
