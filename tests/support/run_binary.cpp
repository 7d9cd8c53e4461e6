// Running the built program for the end-to-end tests: environment, input,
// time limit, and what it wrote.

#include "run_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a program as a child process and gathers what it wrote and how it ended, and picks apart
// the traces and error messages that come out. Launch forks the child with its streams on pipes,
// /dev/null or a pseudo-terminal; Collect feeds it, drains it and reaps it. RunProgram does both
// in one call. StartProgram stops after the first half, so that a test can write, read or send a
// signal before FinishProgram does the second. Collect closes the descriptors and reaps the
// process, so a Child can be finished only once.
extern char** environ;

namespace testsupport {

std::string CirclesBinary() { return CIRCLES_BINARY; }

// A variable named here can still be given through spec.env: ChildEnvironment takes unsetEnv out
// of the inherited entries only.
RunSpec Headless(std::vector<std::string> args) {
  RunSpec spec;
  spec.args = std::move(args);
  spec.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "CIRCLES_SCREEN"};
  return spec;
}

std::vector<std::string> TracedTexts() {
  const std::string trace = MakeTempDir() + "/circles.trace";
  const RunResult r = RunProgram(CirclesBinary(), Headless({"--screen=trace:" + trace}));
  // A failed run gives an empty list and no test failure of its own, so the caller has to check
  // for it.
  if (r.exitCode != 0) return {};
  return TextsOfTrace(ReadFile(trace));
}

std::vector<std::string> TextsOfTrace(const std::string& trace) {
  std::vector<std::string> texts;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("OutTextXY ", 0) != 0) continue;
    const auto open = line.find('"');
    if (open == std::string::npos) continue;
    std::string text;
    // Stops before the line's last character, which is taken to be the closing quote. In "a\"b"
    // the backslash is skipped and the quote after it kept, which gives a"b.
    for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
      if (line[i] == '\\') ++i;  // a quote or backslash escaped
      text += line[i];
    }
    texts.push_back(text);
  }
  return texts;
}

std::string JobInAFile(const std::vector<std::string>& args) {
  const std::string file = MakeTempDir() + "/job.plt";
  std::vector<std::string> all = {"--screen=trace:/dev/null", "--plot=" + file};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult r = RunProgram(CirclesBinary(), Headless(all));
  // These expectations do not stop the test, so the file is read and returned even after a failed
  // run.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return ReadFile(file);
}

// The exit code and the error output are handed back unjudged, so this also serves runs that are
// meant to fail.
TracedRun RunTraced(std::vector<std::string> args) {
  const std::string dir = MakeTempDir();
  const std::string trace = dir + "/run.trace";
  const std::string job = dir + "/run.plt";
  args.insert(args.begin(), {"--screen=trace:" + trace, "--plot=" + job});
  const RunResult r = RunProgram(CirclesBinary(), Headless(args));
  return {r.exitCode, r.err, ReadFile(trace), ReadFile(job)};
}

// The time runs from just before the signal until the output is drained and the child reaped, not
// merely until it reacts.
RunResult SignalAndFinish(Child& child, int sig, double timeoutSeconds, double& took) {
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(child.pid, sig);
  RunResult r = FinishProgram(child, timeoutSeconds);
  took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  return r;
}

// Bytes read here are gone from the pipe, so a later FinishProgram returns only what follows them;
// the caller keeps the start in err. Text already in err gives true without a read. False means
// that the time is up or the stream has ended.
bool ReadErrorUntil(const Child& child, std::string& err, const std::string& text, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (err.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd fd = {child.err, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(child.err, buf, sizeof buf);
    if (n <= 0) return false;
    err.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

std::string Golden(const std::string& name) { return ReadFile(std::string(CIRCLES_SOURCE_DIR) + "/tests/golden/" + name); }

std::optional<unsigned long> RuntimeErrorLineOffset(const std::string& err, int code) {
  const std::string head = "Runtime error " + std::to_string(code) + " at 0x";
  // The line has to be the whole of err, with at least one digit: the 3 stands for a digit, the
  // full stop and the newline. "Runtime error 200 at 0x1A2B.\n" gives 6699 for code 200.
  if (err.rfind(head, 0) != 0 || err.size() < head.size() + 3 || err.substr(err.size() - 2) != ".\n") return {};
  const std::string hex = err.substr(head.size(), err.size() - head.size() - 2);
  // strtoul alone would skip spaces, take a sign and stop quietly at the first wrong character.
  // Lower-case digits are refused too.
  for (const char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return {};
  }
  return std::strtoul(hex.c_str(), nullptr, 16);
}

// Asks whether there is an offset, not what it is, as 0 is a valid one.
bool IsRuntimeErrorLine(const std::string& err, int code) { return RuntimeErrorLineOffset(err, code).has_value(); }

bool IsSaidThenRuntimeError(const std::string& err, const std::string& said, int code) {
  const std::string head = "circles: " + said + "\n";
  return err.rfind(head, 0) == 0 && IsRuntimeErrorLine(err.substr(head.size()), code);
}

std::string UsageComplaint(const std::string& err) {
  static const std::string kHead = "circles: ";
  static const std::string kTry = "Try 'circles --help'.\n";
  const std::size_t end = err.find('\n');
  // Exactly two lines are accepted; anything before, between or after them gives the empty string.
  if (err.rfind(kHead, 0) != 0 || end == std::string::npos || err.substr(end + 1) != kTry) return "";
  return err.substr(kHead.size(), end - kHead.size());
}

bool IsUsageError(const std::string& err, const std::string& said) {
  // An empty `said` is refused, because UsageComplaint returns an empty string for output that is
  // no usage error.
  return !said.empty() && UsageComplaint(err) == said;
}

std::string LastLine(const std::string& text) {
  if (text.empty()) return text;
  // A final newline belongs to the last line, so the search starts before it: "a\nb\n" gives
  // "b\n". A text of one line comes back whole.
  const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return start == std::string::npos || end == 0 ? text : text.substr(start + 1);
}

// The inherited environment without the names in either list, then the entries of env. Names are
// compared whole, up to the first '='.
std::vector<std::string> ChildEnvironment(const EnvList& env, const std::vector<std::string>& unsetEnv) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : unsetEnv) drop = drop || key == u;
    for (const auto& kv : env) drop = drop || key == kv.first;
    if (!drop) out.push_back(entry);
  }
  for (std::size_t i = 0; i < env.size(); ++i) {
    bool replaced = false;
    // Of several entries with one name the last wins, so a test can add to a prepared list: A=1
    // followed by A=2 passes on only A=2.
    for (std::size_t later = i + 1; later < env.size(); ++later)
      replaced = replaced || env[later].first == env[i].first;
    if (!replaced) out.push_back(env[i].first + "=" + env[i].second);
  }
  return out;
}

// The pointers lead into `strings`, which must live and stay unchanged until execve has read them.
// The null at the end is how execve finds the end of the list.
std::vector<char*> ExecStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What is written to the master side reaches the program as if typed at its terminal.
void TerminalSide::Type(const std::string& bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }

termios TerminalSide::Mode() const {
  termios now{};
  ::tcgetattr(master, &now);
  return now;
}

namespace {

// A child's standard stream onto `fd`; false when it cannot be.
bool StreamOnto(int stream, int fd) { return fd >= 0 && ::dup2(fd, stream) == stream; }

// Makes the pipes and the terminal, forks, and leaves this process with only its own ends. A
// failure before the fork throws; in the child it shows as exit code 126, or 127 when the program
// cannot be executed.
Child Launch(const std::string& program, const RunSpec& spec) {
  // A program that ends before it has read its input closes the pipe: the
  // test's write then fails with EPIPE instead of ending the test with
  // SIGPIPE. (The child puts the signal back to its default before exec.)
  static const bool pipeSignalIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps these ends out of any other program started meanwhile. A stray copy of a
  // write end there would keep Collect from seeing the end of the output.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (spec.stdoutClosed) {
    // No reader from the start: closed after the fork, a quick program
    // could have written into the pipe before it was.
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  int master = -1;
  int slave = -1;
  termios before{};
  if (spec.terminal) {
    winsize size{};
    size.ws_col = spec.terminal->columns;
    size.ws_row = spec.terminal->rows;
    size.ws_xpixel = spec.terminal->xpixel;
    size.ws_ypixel = spec.terminal->ypixel;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The mode before the program starts: read after the fork, it could
    // already be the program's own on a busy machine.
    ::tcgetattr(master, &before);
  }
  // Which of the standard streams go to the terminal, and whether it is the controlling one.
  const bool inputThere = spec.terminal && spec.terminal->input;
  const bool outputThere = spec.terminal && spec.terminal->output;
  const bool errorThere = spec.terminal && spec.terminal->error;
  const bool controlling = spec.terminal && spec.terminal->controlling;
  // The strings are built before the fork: if another thread holds the allocator's lock at that
  // moment, an allocation in the child could wait for ever.
  std::vector<std::string> envStrings = ChildEnvironment(spec.env, spec.unsetEnv);
  std::vector<char*> envp = ExecStrings(envStrings);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv = ExecStrings(argStrings);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal (/dev/tty out of reach) but the run's own
    // Only a session leader without a controlling terminal can take one, so this has to follow
    // setsid.
    if (controlling && ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    // With stdin closed, this open may get descriptor 0. Close-on-exec takes it away again, so the
    // program still starts without an input.
    const auto null = [] { return ::open("/dev/null", O_RDWR | O_CLOEXEC); };
    bool ok = true;
    if (spec.closeStdin) {
      ::close(STDIN_FILENO);
    } else {
      ok = StreamOnto(STDIN_FILENO, inputThere ? slave : spec.nullInput ? null() : inPipe[0]);
    }
    // dup2 makes a copy without close-on-exec, so the standard streams last through exec while the
    // descriptors they came from do not.
    ok = ok && StreamOnto(STDOUT_FILENO, outputThere ? slave : spec.nullOutput ? null() : outPipe[1]);
    ok = ok && StreamOnto(STDERR_FILENO, errorThere ? slave : errPipe[1]);
    if (!ok) ::_exit(126);
    // The signals' own actions: a closed pipe and a CPU limit end the run
    // as they end any program.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXCPU, SIG_DFL);
    if (spec.cpuSoftSeconds != RLIM_INFINITY) {
      // The soft limit brings SIGXCPU, the hard one SIGKILL. The core limit of 0 keeps the first
      // from leaving a core file behind.
      const rlimit cpu{spec.cpuSoftSeconds, spec.cpuHardSeconds};
      const rlimit noCore{0, 0};
      if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(126);
    }
    // Done in the child, so the tests' own directory stays as it is. A relative program path is
    // then looked up from workDir.
    if (!spec.workDir.empty() && ::chdir(spec.workDir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // As with the pipe ends above, a copy kept here would hide the program's end: the master reports
  // it only once no slave is open.
  if (slave >= 0) ::close(slave);
  Child child{pid, inPipe[1], outPipe[0], errPipe[0], master, before};
  if (inputThere || spec.nullInput) {
    ::close(child.in);  // its input is not ours to write
    child.in = -1;
  }
  return child;
}

// Feeds `input` (then closes the input), collects the output and what the
// terminal shows until all of them close or the time is up, then reaps the
// child.
RunResult Collect(Child& child, const std::string& input, double timeoutSeconds,
                  const std::function<void(const TerminalSide&)>& atTerminal) {
  using Clock = std::chrono::steady_clock;
  RunResult result;
  std::size_t inputDone = 0;
  // Without input the pipe is closed at once, so a program that reads sees the end of file.
  // Otherwise writing must not block: a child stuck on a full output pipe would never get to read,
  // and both sides would wait.
  if (input.empty() && child.in >= 0) {
    ::close(child.in);
    child.in = -1;
  } else if (child.in >= 0) {
    ::fcntl(child.in, F_SETFL, O_NONBLOCK);
  }
  bool terminalOpen = child.terminal >= 0;
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (child.out >= 0 || child.err >= 0 || terminalOpen) {
    pollfd fds[4];
    int n = 0;
    if (child.out >= 0) fds[n++] = {child.out, POLLIN, 0};
    if (child.err >= 0) fds[n++] = {child.err, POLLIN, 0};
    if (terminalOpen) fds[n++] = {child.terminal, POLLIN, 0};
    if (child.in >= 0) fds[n++] = {child.in, POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      // The negative number reaches the child's whole process group, which setsid gave it, and so
      // its own children too. The second kill covers a child that has not got as far as setsid.
      result.timedOut = true;
      ::kill(-child.pid, SIGKILL);
      ::kill(child.pid, SIGKILL);
      break;
    }
    // A terminal is looked at often, for whoever answers on it.
    const int wait =
        child.terminal >= 0 ? std::min(static_cast<int>(left.count()), 20) : static_cast<int>(left.count());
    // An interrupted poll leaves the revents at 0, so the pass handles nothing and the loop looks
    // again.
    if (::poll(fds, static_cast<nfds_t>(n), wait) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      char buf[65536];
      if (fds[i].fd == child.in) {
        const ssize_t w = ::write(child.in, input.data() + inputDone, input.size() - inputDone);
        if (w > 0) inputDone += static_cast<std::size_t>(w);
        // A failed write, such as EPIPE from a child that has stopped reading, gives up the rest
        // of the input.
        if (w < 0 || inputDone == input.size()) {
          ::close(child.in);
          child.in = -1;
        }
      } else if (fds[i].fd == child.terminal) {
        const ssize_t r = ::read(child.terminal, buf, sizeof buf);
        if (r > 0) {
          result.terminal.append(buf, static_cast<std::size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          terminalOpen = false;  // EIO: the program's side is closed, it has ended
        }
      } else {
        const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
        // Settled before the close below sets the descriptor to -1.
        const bool isOut = fds[i].fd == child.out;
        std::string& sink = isOut ? result.out : result.err;
        if (r > 0) {
          sink.append(buf, static_cast<std::size_t>(r));
        } else {
          ::close(fds[i].fd);
          (isOut ? child.out : child.err) = -1;
        }
      }
    }
    // Called after every pass, about every 20 ms at the latest, with all that the terminal has
    // shown so far. It runs inside this loop, so output waits while it works.
    if (child.terminal >= 0 && atTerminal)
      atTerminal(TerminalSide{child.pid, child.terminal, result.terminal, child.terminalBefore});
  }
  result.endSeen = Clock::now();
  for (int* fd : {&child.in, &child.out, &child.err}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  // Its streams closed, the program is ending: it is given what time is
  // left to do so.
  int status = 0;
  for (;;) {
    // WNOHANG keeps the time limit in force for a program that closes its streams but does not
    // end. After the SIGKILL below a blocking wait will do, since that signal cannot be ignored.
    const pid_t reaped = ::waitpid(child.pid, &status, WNOHANG);
    if (reaped == child.pid || (reaped < 0 && errno != EINTR)) break;
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(-child.pid, SIGKILL);
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Only one of the two applies; the other keeps the value RunResult starts with.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (child.terminal >= 0) {
    // The mode is read after the program has ended and before the master closes, so a test can
    // compare the two and see whether it was put back.
    result.terminalBefore = child.terminalBefore;
    ::tcgetattr(child.terminal, &result.terminalAfter);
    ::close(child.terminal);
    child.terminal = -1;
  }
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const RunSpec& spec) {
  Child child = Launch(program, spec);
  // The child has no stdin to read from, so the writing end goes too and spec.input is not used.
  if (spec.closeStdin && child.in >= 0) {
    ::close(child.in);
    child.in = -1;
  }
  return Collect(child, spec.closeStdin ? std::string() : spec.input, spec.timeoutSeconds, spec.atTerminal);
}

// Of the spec, input, timeoutSeconds and atTerminal are not used here. The caller has to end with
// FinishProgram, or the process is never reaped.
Child StartProgram(const std::string& program, const RunSpec& spec) { return Launch(program, spec); }

// Goes on after partial writes and waits while the pipe is full. If the child has stopped reading,
// the rest is dropped without a word.
void Feed(Child& child, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(child.in, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

bool StillRunning(const Child& child) {
  siginfo_t info{};
  // WNOWAIT leaves an ended child to be reaped, so Collect still gets its status. While it runs,
  // the call succeeds and si_pid stays 0.
  if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

bool WaitForEnd(const Child& child, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (StillRunning(child)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The empty input closes the child's stdin at once, so whatever it is to read must have gone
// through Feed before.
RunResult FinishProgram(Child& child, double timeoutSeconds) {
  return Collect(child, std::string(), timeoutSeconds, nullptr);
}

}  // namespace testsupport
