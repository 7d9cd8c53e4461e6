// Xvfb and tmux sessions for the tests of the real window and terminal.

#include "screen_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

// The fields of /proc/PID/stat after the command name (which may hold
// spaces and parentheses), from the state on; "" when it cannot be read.
std::string StatAfterName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name sits in parentheses and can hold ")" itself, so the last one in the line is taken as
  // its end. For "42 (a) b) S 1" the result is "S 1": adding 2 skips the parenthesis and the space
  // after it.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2) : std::string();
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

double CpuSecondsOf(pid_t pid) {
  const std::string stat = StatAfterName(pid);
  if (stat.empty()) return -1;
  std::istringstream fields(stat);
  std::string field;
  unsigned long long ticks = 0;
  // Counting starts at 3 because the text begins at the state, the third field of the stat line
  // after the pid and the name. With 100 ticks a second, 150 user and 50 system ticks give 2.0.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stoull(field);  // utime, stime
  }
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

char ProcessState(pid_t pid) {
  const std::string stat = StatAfterName(pid);
  return stat.empty() ? '?' : stat[0];
}

bool WaitUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (true) {
    // Tested before the deadline is looked at, so `done` is called at least once, even with a
    // timeout of 0.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ScreenChild::ScreenChild(const std::string& program, const std::vector<std::string>& args, const EnvList& env,
             const std::vector<std::string>& unsetEnv, const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> envStrings = ChildEnvironment(env, unsetEnv);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // The pointers refer into envStrings and argStrings, which therefore must stay unchanged until
  // execve. All of this is built before the fork, so that the child has no memory to allocate:
  // after a fork in a process with threads, only async-signal-safe calls are allowed.
  std::vector<char*> envp = ExecStrings(envStrings);
  std::vector<char*> argv = ExecStrings(argStrings);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failure before or in the exec shows up as an ordinary exit status, 126 here and 127 below.
    // _exit keeps the child from running the test process's exit handlers and flushing its copied
    // buffers.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

ScreenChild::~ScreenChild() {
  // Once the child is reaped its pid may belong to another process, so only an uncollected child
  // is signalled. The waitpid after the kill leaves no zombie.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

// Does more than look: when the child has ended, this call reaps it and fills status_, which Wait
// and TermSignal then read. The first test also keeps a failed fork's pid of -1 from waitpid,
// which would take it to mean any child.
bool ScreenChild::Running() {
  if (pid_ <= 0 || reaped_) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

int ScreenChild::Wait(double timeoutSeconds) {
  WaitUntil([&] { return !Running(); }, timeoutSeconds);
  // A result of -1 covers both a timeout and a death by signal; TermSignal tells them apart, being
  // 0 after a timeout. A timeout leaves the child running.
  if (!reaped_) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// Does not poll by itself: the answer stays 0 until Running or Wait has collected the end.
int ScreenChild::TermSignal() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

// The /proc entry is gone once the child is reaped, so ask before Running or Wait has collected
// its end.
double ScreenChild::CpuSeconds() const { return CpuSecondsOf(pid_); }

std::string RunTool(const std::string& program, const std::vector<std::string>& args, const EnvList& env,
                    int* exitCode) {
  RunSpec spec;
  spec.args = args;
  spec.env = env;
  spec.timeoutSeconds = 20;
  const RunResult r = RunProgram(program, spec);
  // Set on failure too. An empty result can mean a failure or a tool that printed nothing, and
  // only this status tells which.
  if (exitCode != nullptr) *exitCode = r.exitCode;
  return r.exitCode == 0 ? r.out : std::string();
}

Xvfb::Xvfb(int width, int height) {
  const std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed";
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  // The server chooses the display and reports it on this descriptor. A plain pipe has no
  // close-on-exec flag, so the number stays valid in the server after the exec.
  std::string fdText = std::to_string(fds[1]);
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {xvfb, "-displayfd", fdText, "-screen", "0", size, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv = ExecStrings(args);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(xvfb.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // A read may return only part of the number, so it counts as complete at its newline. If the
  // child ends early, a failed exec included, the read returns 0 and the wait stops before its 15
  // s; that needs this process's own write end closed first, as it is above.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fds[0], POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char buf[32];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // pid_ stays set here, so the destructor still ends a server that was too slow.
  if (number.find('\n') == std::string::npos) {
    error_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

void Xvfb::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a pid that has been collected. display_ is left alone, so
  // ok() still holds after a kill.
  pid_ = -1;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    // The condition itself reaps the server, so a second waitpid is needed only after SIGKILL.
    // SIGTERM comes first to let the server clean up after itself.
    if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
}

Tmux::Tmux(const std::string& command, int columns, int rows) : tmux_(FindOnPath("tmux")) {
  if (tmux_.empty()) return;
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, and the counter separates sessions
  // within one. With a socket of its own the server is also apart from the user's tmux, and "-f
  // /dev/null" below leaves out the user's configuration.
  socket_ = "circles-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int code = -1;
  RunTool(tmux_,
          {"-L", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
           std::to_string(rows), "-s", "t", command},
          {}, &code);
  // Says only that tmux created the session; a command that fails inside it does not show here.
  ok_ = code == 0;
}

Tmux::~Tmux() {
  if (!tmux_.empty()) Run({"kill-server"});
}

std::string Tmux::Run(std::vector<std::string> args) const {
  // -L is an option of tmux itself, so it has to come before the subcommand.
  args.insert(args.begin(), {"-L", socket_});
  return RunTool(tmux_, args);
}

std::string Tmux::Capture() const { return Run({"capture-pane", "-p", "-t", "t"}); }

std::string Tmux::Format(const std::string& format) const {
  // A failed call gives "", which equals neither "0" nor "1", so callers comparing a flag treat it
  // as not yet known.
  std::string out = Run({"display-message", "-p", "-t", "t", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void Tmux::SendKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), keys.begin(), keys.end());
  Run(args);
}

void Tmux::Resize(int columns, int rows) const {
  Run({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

}  // namespace testsupport
