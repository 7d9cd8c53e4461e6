#pragma once

// The terminal as the driver takes it and gives it back: raw input and the
// alternate screen with the cursor off, and the signals that come between
// (a change of size, stop and continue). Everything the way back needs is
// ready before anything is drawn, so a signal handler needs nothing but
// write and tcsetattr.

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>

namespace platform::modules {

// The mode of raw input made from the terminal's own: no echo, no line
// editing, no signals from keys (Ctrl-C and Ctrl-Z are keys like any other),
// one byte at a time. Output processing stays as it is.
termios RawMode(const termios& saved);

// What puts the terminal's screen back: ends a picture sequence a signal
// may have cut short, resets the colours, deletes kitty's images, shows the
// cursor and leaves the alternate screen.
std::string RestoreSequence(bool kittyImages);

// What woke the key wait.
struct Wakes {
  bool resize = false;  // the terminal's size changed
  bool resume = false;  // the program was continued after a stop
};

// Held while a thread is started for a library's work (libchafa's): that
// thread and those it starts keep this mask for good, so that they never
// take a signal, and every stop, continue and terminating signal comes to
// the program's own thread.
class HoldSignals {
 public:
  HoldSignals() noexcept;
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_{};
};

class TerminalTty {
 public:
  TerminalTty() = default;
  ~TerminalTty() { Close(); }
  TerminalTty(const TerminalTty&) = delete;
  TerminalTty& operator=(const TerminalTty&) = delete;

  // Opens the controlling terminal and reads its mode; "" or why not.
  std::string Open();
  // The pipe that wakes the key wait and the handlers of the terminal's
  // signals; "" or why not.
  std::string Watch();
  // Raw input and the alternate screen with the cursor off; false (errno
  // says why) when the mode cannot be set. From the background, tcsetattr
  // stops the program (SIGTTOU) until it is brought back to the foreground.
  bool Take();
  // Prepares the way back (RestoreSequence) once the picture mode is known.
  void PrepareRestore(bool kittyImages) { restore_ = RestoreSequence(kittyImages); }
  // The terminal as it was, then closed; keys typed but never read stay
  // here rather than reach the shell. `afterScreen` is written on the
  // terminal's own screen once the alternate one is left (when it was ours).
  void Close(std::string_view afterScreen = {});
  // The terminal as it was, from a signal; the keys typed but not read
  // dropped or kept. Only while the program is the terminal's foreground job.
  void GiveBack(bool dropTypedKeys) noexcept;

  int fd() const { return tty_; }
  int wakeFd() const { return wakePipe_[0]; }
  bool inputIsRaw() const { return rawInput_ != 0; }
  bool screenIsOurs() const { return switched_ != 0; }
  bool Foreground() const noexcept;
  // Reads what woke the key wait.
  Wakes TakeWakes();
  // Writes while the screen is ours: a stop signal in the middle gives it
  // back, and the rest would land on the shell's screen.
  void WhileOurs(std::string_view bytes) const;

 private:
  void Unwatch();

  int tty_ = -1;
  termios saved_{};
  termios raw_{};
  // The state to undo. Each flag goes up before its change, so that a
  // signal in between undoes a change that may have happened; undoing one
  // that has not is harmless.
  volatile sig_atomic_t rawInput_ = 0;
  volatile sig_atomic_t switched_ = 0;
  std::string restore_;
  int wakePipe_[2] = {-1, -1};
  struct OldAction {
    int signal = 0;
    struct sigaction action {};
  };
  OldAction oldActions_[5];
  int watched_ = 0;
};

}  // namespace platform::modules
