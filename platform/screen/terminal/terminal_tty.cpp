// The terminal taken and given back, and the handlers of the signals that
// come between: a change of size, stop and continue.
#include "platform/screen/terminal/terminal_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/runtime/fault.h"  // TerminatingSignals only: inline
#include "platform/runtime/signal_safe.h"

namespace platform::modules {
namespace {

constexpr const char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";

// What wakes the key wait: the terminal's size changed, or the program was
// continued after a stop.
constexpr char kWakeResize = 'r';
constexpr char kWakeContinue = 'c';

// The write end of the pipe that wakes the key wait. The handlers do
// nothing but write one byte to it.
volatile int g_wakeWrite = -1;

// The thread that took the terminal, the program's own: the one that stops
// the program on a stop signal (0 while the terminal is not taken).
volatile pid_t g_ownThread = 0;

// The terminal a stop signal gives back.
TerminalTty* volatile g_stopTty = nullptr;

void WakeTheWait(char why) noexcept {
  const int saved = errno;
  if (const int fd = g_wakeWrite; fd >= 0) (void)!::write(fd, &why, 1);
  errno = saved;
}

// How long the way back from a signal waits for a terminal that takes no
// output (a hung or stopped terminal emulator, a full buffer): the mode is
// put back in any case, and the run ends within a second.
constexpr int kRestoreWaitMilliseconds = 500;

// Writes `bytes` as far as the terminal takes them within the wait; only
// async-signal-safe calls. The descriptor is non-blocking meanwhile.
void WriteWithin(int fd, std::string_view bytes) noexcept {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  int waited = 0;
  while (!bytes.empty() && waited < kRestoreWaitMilliseconds) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd out{fd, POLLOUT, 0};
    constexpr int kStep = 50;
    if (::poll(&out, 1, kStep) <= 0) waited += kStep;
  }
  ::fcntl(fd, F_SETFL, flags);
}

void OnResize(int) { WakeTheWait(kWakeResize); }
void OnContinue(int) { WakeTheWait(kWakeContinue); }

// A stop signal: the terminal as it was, then stop for real; continued, the
// program goes on here, and the continue handler has woken the key wait,
// which takes the terminal again.
void OnStop(int sig) {
  const int saved = errno;
  // Only the program's own thread stops the program: one of a library's
  // worker threads could otherwise stop it while the program's thread is
  // in the middle of its end, which a stopped program never finishes.
  if (const pid_t own = g_ownThread; own != 0 && ThisThread() != own) {
    ::syscall(SYS_tgkill, ::getpid(), own, sig);
    errno = saved;
    return;
  }
  // A terminating signal has come (the shell's kill of a stopped job sends
  // SIGTERM and then SIGCONT, and in the background taking the terminal
  // again raises SIGTTOU): the program ends as soon as this returns, and
  // a stop now would keep it from ending until someone continued it.
  sigset_t pending;
  if (::sigpending(&pending) == 0) {
    const sigset_t ending = TerminatingSignals();
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&pending, sig) == 1 && sigismember(&ending, sig) == 1) {
        errno = saved;
        return;
      }
    }
  }
  if (TerminalTty* tty = g_stopTty) tty->GiveBack(false);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(sig, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  // Stopped here until continued. In an orphaned process group (no shell
  // with job control could continue it) the stop is left out and the
  // program goes on at once: either way the key wait takes the terminal
  // again.
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::sigaction(sig, &ours, nullptr);
  WakeTheWait(kWakeContinue);
  errno = saved;
}

}  // namespace

termios RawMode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Output processing stays as it is: the picture is plain text there.
  // Without ISIG, Ctrl-C and Ctrl-Z are keys like any other.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::string RestoreSequence(bool kittyImages) {
  std::string restore = "\x1b\\\x1b[0m";
  if (kittyImages) restore += "\x1b_Ga=d\x1b\\";
  restore += "\x1b[?25h\x1b[?1049l";
  return restore;
}

HoldSignals::HoldSignals() noexcept {
  sigset_t set = TerminatingSignals();
  for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HoldSignals::~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

std::string TerminalTty::Open() {
  tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty_ < 0) return std::string("no terminal: ") + std::strerror(errno);
  if (::isatty(tty_) != 1) return "/dev/tty is not a terminal";
  // Raw input and a switched screen are only ours to set while we own the
  // terminal; a job in the background would be stopped by tcsetattr.
  if (::tcgetpgrp(tty_) != ::getpgrp()) return "not the terminal's foreground job";
  if (::tcgetattr(tty_, &saved_) != 0) return std::string("cannot read the terminal's mode: ") + std::strerror(errno);
  raw_ = RawMode(saved_);
  // A signal before the picture mode is known still finds the way back.
  restore_ = RestoreSequence(false);
  return "";
}

std::string TerminalTty::Watch() {
  if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) return std::string("no pipe: ") + std::strerror(errno);
  g_wakeWrite = wakePipe_[1];
  struct Watched {
    int signal;
    void (*handler)(int);
  };
  const Watched watches[] = {
      {SIGWINCH, OnResize}, {SIGCONT, OnContinue}, {SIGTSTP, OnStop}, {SIGTTIN, OnStop}, {SIGTTOU, OnStop}};
  for (const Watched& w : watches) {
    struct sigaction action {};
    action.sa_handler = w.handler;
    action.sa_flags = SA_RESTART;
    // The stop handler puts the terminal back and stops; no other of
    // these may come in between. The terminating signals wait too, so
    // that the stop handler sees one that has come and lets it end the
    // program instead of stopping it.
    action.sa_mask = TerminatingSignals();
    for (const Watched& other : watches) sigaddset(&action.sa_mask, other.signal);
    if (::sigaction(w.signal, &action, &oldActions_[watched_].action) != 0)
      return "cannot watch the terminal's signals";
    oldActions_[watched_++].signal = w.signal;
  }
  g_ownThread = ThisThread();
  g_stopTty = this;
  return "";
}

void TerminalTty::Unwatch() {
  g_stopTty = nullptr;
  g_ownThread = 0;
  while (watched_ > 0) {
    --watched_;
    ::sigaction(oldActions_[watched_].signal, &oldActions_[watched_].action, nullptr);
  }
}

bool TerminalTty::Take() {
  rawInput_ = 1;
  int result;
  do {
    result = ::tcsetattr(tty_, TCSANOW, &raw_);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    rawInput_ = 0;
    return false;
  }
  switched_ = 1;
  WriteAll(tty_, kEnterScreen);
  return true;
}

void TerminalTty::Close(std::string_view afterScreen) {
  // The flags come down only after their change is undone: a signal in
  // the middle undoes it once more.
  if (switched_ != 0) {
    WriteAll(tty_, restore_);
    switched_ = 0;
    if (!afterScreen.empty()) WriteAll(tty_, afterScreen);
  }
  if (rawInput_ != 0) {
    ::tcsetattr(tty_, TCSAFLUSH, &saved_);
    rawInput_ = 0;
  }
  Unwatch();
  g_wakeWrite = -1;
  for (int& fd : wakePipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (tty_ >= 0) ::close(tty_);
  tty_ = -1;
}

// Both ways back touch the terminal only while the program is its
// foreground job. In the background it is the shell's: it was given back
// at the stop, and a take that the stop cut short changed nothing (from
// there, tcsetattr stops the program instead).
void TerminalTty::GiveBack(bool dropTypedKeys) noexcept {
  if (Foreground()) {
    const int saved = errno;
    if (switched_ != 0) WriteWithin(tty_, restore_);
    errno = saved;
    if (rawInput_ != 0) {
      if (dropTypedKeys) ::tcflush(tty_, TCIFLUSH);
      ::tcsetattr(tty_, TCSANOW, &saved_);
    }
  }
  switched_ = 0;
  rawInput_ = 0;
}

bool TerminalTty::Foreground() const noexcept { return tty_ >= 0 && ::tcgetpgrp(tty_) == ::getpgrp(); }

Wakes TerminalTty::TakeWakes() {
  Wakes wakes;
  char why[64];
  for (ssize_t n; (n = ::read(wakePipe_[0], why, sizeof why)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      wakes.resize = wakes.resize || why[i] == kWakeResize;
      wakes.resume = wakes.resume || why[i] == kWakeContinue;
    }
  }
  return wakes;
}

void TerminalTty::WhileOurs(std::string_view bytes) const {
  while (!bytes.empty() && switched_ != 0) {
    const ssize_t n = ::write(tty_, bytes.data(), std::min<std::size_t>(bytes.size(), 16384));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace platform::modules
