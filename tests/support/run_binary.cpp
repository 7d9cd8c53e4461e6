// Running the built program for the end-to-end tests: environment, input,
// time limit, and what it wrote.

#include "run_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

std::string CirclesBinary() { return CIRCLES_BINARY; }

RunSpec Headless(std::vector<std::string> args) {
  RunSpec spec;
  spec.args = std::move(args);
  spec.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "CIRCLES_SCREEN"};
  return spec;
}

std::vector<std::string> TracedTexts() {
  const std::string trace = MakeTempDir() + "/circles.trace";
  const RunResult r = RunProgram(CirclesBinary(), Headless({"--screen=trace:" + trace}));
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
    for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
      if (line[i] == '\\') ++i;  // a quote or backslash escaped
      text += line[i];
    }
    texts.push_back(text);
  }
  return texts;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JobInAFile(const std::vector<std::string>& args) {
  const std::string file = MakeTempDir() + "/job.plt";
  std::vector<std::string> all = {"--screen=trace:/dev/null", "--plot=" + file};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult r = RunProgram(CirclesBinary(), Headless(all));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return ReadFile(file);
}

TracedRun RunTraced(std::vector<std::string> args) {
  const std::string dir = MakeTempDir();
  const std::string trace = dir + "/run.trace";
  const std::string job = dir + "/run.plt";
  args.insert(args.begin(), {"--screen=trace:" + trace, "--plot=" + job});
  const RunResult r = RunProgram(CirclesBinary(), Headless(args));
  return {r.exitCode, r.err, ReadFile(trace), ReadFile(job)};
}

RunResult SignalAndFinish(Child& child, int sig, double timeoutSeconds, double& took) {
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(child.pid, sig);
  RunResult r = FinishProgram(child, timeoutSeconds);
  took = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  return r;
}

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

std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Golden(const std::string& name) { return ReadFile(std::string(CIRCLES_SOURCE_DIR) + "/tests/golden/" + name); }

bool IsRuntimeErrorLine(const std::string& err, int code) {
  const std::string head = "Runtime error " + std::to_string(code) + " at 0x";
  if (err.rfind(head, 0) != 0 || err.size() < head.size() + 3 || err.substr(err.size() - 2) != ".\n") return false;
  for (std::size_t i = head.size(); i + 2 < err.size(); ++i) {
    const char c = err[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool IsSaidThenRuntimeError(const std::string& err, const std::string& said, int code) {
  const std::string head = "circles: " + said + "\n";
  return err.rfind(head, 0) == 0 && IsRuntimeErrorLine(err.substr(head.size()), code);
}

std::string UsageComplaint(const std::string& err) {
  static const std::string kHead = "circles: ";
  static const std::string kTry = "Try 'circles --help'.\n";
  const std::size_t end = err.find('\n');
  if (err.rfind(kHead, 0) != 0 || end == std::string::npos || err.substr(end + 1) != kTry) return "";
  return err.substr(kHead.size(), end - kHead.size());
}

bool IsUsageError(const std::string& err, const std::string& said) {
  return !said.empty() && UsageComplaint(err) == said;
}

std::string LastLine(const std::string& text) {
  if (text.empty()) return text;
  const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return start == std::string::npos || end == 0 ? text : text.substr(start + 1);
}

std::string MakeTempDir() {
  std::string pattern = "/tmp/circles-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

bool WaitForFileToContain(const std::string& path, const std::string& text, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

namespace {

struct Launched {
  Child child;
  int inRead = -1;
};

Child Launch(const std::string& program, const RunSpec& spec) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (spec.stdoutClosed) {
    // No reader from the start: closed after the fork, a quick program
    // could have written into the pipe before it was.
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : spec.unsetEnv) drop = drop || key == u;
    for (const auto& kv : spec.env) drop = drop || key == kv.first;
    if (!drop) envStrings.push_back(entry);
  }
  for (const auto& kv : spec.env) envStrings.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal: /dev/tty is out of reach
    if (spec.closeStdin) {
      ::close(STDIN_FILENO);
    } else {
      ::dup2(inPipe[0], STDIN_FILENO);
    }
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    if (!spec.workDir.empty() && ::chdir(spec.workDir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Child child{pid, inPipe[1], outPipe[0], errPipe[0]};
  return child;
}

// Feeds `input` (then closes the input), collects the output until both
// output pipes close or the time is up, then reaps the child.
RunResult Collect(Child& child, const std::string& input, double timeoutSeconds) {
  RunResult result;
  std::size_t inputDone = 0;
  if (input.empty() && child.in >= 0) {
    ::close(child.in);
    child.in = -1;
  } else if (child.in >= 0) {
    ::fcntl(child.in, F_SETFL, O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (child.out >= 0 || child.err >= 0) {
    pollfd fds[3];
    int n = 0;
    if (child.out >= 0) fds[n++] = {child.out, POLLIN, 0};
    if (child.err >= 0) fds[n++] = {child.err, POLLIN, 0};
    if (child.in >= 0) fds[n++] = {child.in, POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(-child.pid, SIGKILL);
      ::kill(child.pid, SIGKILL);
      break;
    }
    if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child.in) {
        const ssize_t w = ::write(child.in, input.data() + inputDone, input.size() - inputDone);
        if (w > 0) inputDone += static_cast<std::size_t>(w);
        if (w < 0 || inputDone == input.size()) {
          ::close(child.in);
          child.in = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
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
  for (int* fd : {&child.in, &child.out, &child.err}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const RunSpec& spec) {
  Child child = Launch(program, spec);
  if (spec.closeStdin && child.in >= 0) {
    ::close(child.in);
    child.in = -1;
  }
  return Collect(child, spec.closeStdin ? std::string() : spec.input, spec.timeoutSeconds);
}

Child StartProgram(const std::string& program, const RunSpec& spec) { return Launch(program, spec); }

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
  if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

RunResult FinishProgram(Child& child, double timeoutSeconds) { return Collect(child, std::string(), timeoutSeconds); }

}  // namespace testsupport
