#pragma once

// SerialLine and the serial mode a plotter's manual writes
// (BAUD,PARITY,DATA,STOP[,FLOW]).

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/io/fd_writer.h"

namespace platform {

// A line mode as a plotter's manual writes it: BAUD,PARITY,DATA,STOP[,FLOW],
// for example 9600,N,8,1,X.
struct SerialMode {
  unsigned long baud = 9600;
  char parity = 'N';  // N none, E even, O odd
  int dataBits = 8;   // 7 or 8
  int stopBits = 1;   // 1 or 2
  // X XON/XOFF, H RTS/CTS, N none, Q the plotter's buffer query: before
  // each block the plotter is asked for its free buffer space (ESC . B,
  // answered in decimal and ended by CR) and never sent more; XON and XOFF
  // from it are ignored.
  char flow = 'X';
};

struct ParsedSerialMode {
  bool ok = false;
  SerialMode mode;
  std::string complaint;  // what is wrong, when not ok
};

// Letters in any case, blanks around a field allowed; the flow defaults to
// X. The speed is one the system can set (50 ... 4000000).
ParsedSerialMode ParseSerialMode(std::string_view text);

// The environment variable with the mode for a device: CIRCLES_COMn_MODE
// when the device is COMn's ($CIRCLES_COMn, by the same path or as the same
// device under another name), else empty.
std::string SerialModeVariable(std::string_view devicePath);

// The settings a plotter line gets, from the line's own: raw output, no
// echo, input taken uninterpreted except XON/XOFF, the receiver on (the
// plotter's XOFF has to be heard). With a mode, its speed, framing and flow
// control; without, the line keeps its speed and framing and gets XON/XOFF.
termios PlotterLineSettings(const termios& line, const SerialMode* mode);

// Whether a line read back after setting `wanted` has everything that was
// asked (a device may quietly keep what it cannot do: a pseudo-terminal
// has no parity and always 8 data bits).
bool LineTakesSettings(const termios& wanted, const termios& got);

// The line of a byte channel on a terminal device: set up before the first
// byte, watched while the job goes out, drained and given its own settings
// back when the channel closes, however the program ends. A network
// plotter's connection is watched the same way (WatchSocket), with the
// socket's queue of bytes the peer has not yet acknowledged standing in for
// the line's output queue.
//
// While the job has been going for more than kProgressAfterMs, a terminal
// on standard error shows one status line: the bytes sent of those handed
// on so far, the percentage and the time left at the rate measured since
// the start; without a terminal, one line says that the plotter holds the
// job up.
//
// A terminal that is the program's own (its controlling terminal, or its
// standard input, output or error) is the user's screen, not a plotter
// line: it is written as it is.
class SerialLine final : public WriteWatch {
 public:
  // A device that takes nothing for this long at the end is given up.
  static constexpr int kDrainPatienceMs = 10000;
  // The status line on a terminal is drawn at most this often.
  static constexpr int kStatusIntervalMs = 250;
  // ... and only once the job has been going for this long.
  static constexpr int kProgressAfterMs = 2000;
  // A plotter that does not answer the buffer query within this long has
  // gone.
  static constexpr int kAnswerPatienceMs = 2000;

  SerialLine() = default;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Before the device at `path` is opened: reads and checks the mode meant
  // for it, so that a bad one ends the run before the device is touched.
  // Returns 0 or EINVAL, after a line on standard error naming the variable.
  int Prepare(const std::string& path);
  // Right after the device is opened: when fd is a terminal, keeps its
  // settings and sets the line up. Returns 0 or an errno (said on standard
  // error); then nothing has changed.
  int SetUp(int fd);
  // Whether the device must be opened for reading as well (the buffer
  // query reads the plotter's answers); known after Prepare.
  bool NeedsInput() const noexcept { return hasMode_ && mode_.flow == 'Q'; }
  // Watches a connected socket as a plotter line; `shown` names it.
  void WatchSocket(int fd, const std::string& shown);
  // Shows a job of `total` bytes handed to a server (a CUPS queue) as it
  // goes (Taken), without a device of its own; EndUpload clears the line.
  void WatchUpload(const std::string& shown, std::size_t total);
  void EndUpload() noexcept { ClearStatus(); }
  bool Active() const noexcept { return fd_ >= 0; }
  // Whether a failure of the line has already been said on stderr (a bad
  // mode, a refused set-up, a drain given up), so that no second line
  // repeats it.
  bool SaidWhy() const noexcept { return saidWhy_; }

  // Waits until the device has taken everything handed to it (written bytes
  // in all), then clears the status line. A device that takes nothing for
  // kDrainPatienceMs is given up: its queue is dropped, a line says how many
  // bytes were still waiting, and the result is ETIMEDOUT.
  int Drain(std::size_t written) noexcept;
  // The line's own settings back (what is still queued is dropped); the
  // line is no longer set up.
  void Release() noexcept;
  // The end of a fatal run: `unwritten` bytes of complete operations did not
  // reach the device; waits (when all did) until it has taken them, with
  // patienceMs, then says what was left and releases. Async-signal-safe.
  void FinishFromSignal(std::size_t written, std::size_t unwritten, int patienceMs) noexcept;
  // How long the fatal end waits: the patience the program keeps for an
  // interrupt, or the drain's bound after a runtime error.
  static int FatalPatienceMs() noexcept;

  // WriteWatch: the status line on a terminal, or the one waiting line.
  void Taken(std::size_t written) noexcept override;
  void Waiting(std::size_t written, bool stalled) noexcept override;
  // After a failed write the device is not waited for any more.
  void Failed() noexcept override {
    failed_ = true;
    ClearStatus();
  }
  std::size_t Room(std::size_t wanted, int patienceMs, int& err) noexcept override;

  // For tests: how the bytes still queued in the device are counted
  // (nullptr: the system's count).
  using QueueProbe = int (*)(int fd) noexcept;
  void SetQueueProbeForTest(QueueProbe probe) noexcept { probe_ = probe; }

 private:
  int Queued() const noexcept;
  std::size_t Sent(std::size_t written) const noexcept;
  std::size_t WaitForDevice(std::size_t written, int patienceMs, bool watch) noexcept;
  void Report(std::size_t written, bool stalled) noexcept;
  void DrawStatus(std::size_t sent, std::size_t written, bool waiting) noexcept;
  long long AskForRoom(int patienceMs) noexcept;
  void Name(const std::string& shown) noexcept;
  void ClearStatus() noexcept;
  void GiveUp(std::size_t left, int patienceMs) noexcept;

  int fd_ = -1;
  bool socket_ = false;  // a network plotter: no line settings to keep
  bool failed_ = false;  // a write to it failed
  termios saved_{};
  // The buffer query: the bytes the plotter said it has room for and that
  // have not been handed to it yet, and the most room it ever said.
  bool query_ = false;
  std::size_t allowance_ = 0;
  std::size_t mostRoom_ = 0;
  std::size_t lastWritten_ = 0;
  long long startMs_ = 0;  // when the line was set up
  std::size_t total_ = 0;  // the whole job, when it is known before it goes
  // The mode from Prepare, for SetUp.
  bool hasMode_ = false;
  bool saidWhy_ = false;
  SerialMode mode_;
  std::string modeVariable_;
  std::string modeText_;
  // The device's name as messages show it, ready for a signal handler.
  char shown_[160] = {};
  std::size_t shownLength_ = 0;
  // The one waiting line, and the status line: its width on the screen
  // (0: not shown), when and in which state it was drawn last.
  bool waitingSaid_ = false;
  std::size_t statusWidth_ = 0;
  long long statusDrawnMs_ = 0;
  bool statusWaiting_ = false;
  // What the status line on the screen says.
  std::size_t statusSent_ = 0;
  bool statusShownWaiting_ = false;
  QueueProbe probe_ = nullptr;
};

}  // namespace platform
