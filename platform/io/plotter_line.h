#pragma once

// PlotterLine, the line to a plotter while a job goes out: how much the
// device has taken, how long it may take nothing, what the user is shown.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/io/fd_writer.h"
#include "platform/io/serial_setup.h"
#include "platform/io/status_line.h"

namespace platform {

// How long a plotter may take nothing before the program gives it up:
// CIRCLES_PLOT_PATIENCE, in seconds (fractions allowed), 0 for ever. The
// default suits slow pen plotters, which take nothing while they draw what
// fills their buffer: half a kilobyte of long lines at a slow pen speed is
// a minute or more.
inline constexpr const char* kPatienceVariable = "CIRCLES_PLOT_PATIENCE";
inline constexpr int kDefaultPatienceMs = 120000;
// The most it can be set to (about 23 days): its milliseconds fit an int.
inline constexpr int kMostPatienceSeconds = 2000000;

struct PlotPatience {
  bool ok = false;
  int ms = 0;             // 0: wait for ever
  std::string complaint;  // what is wrong, when not ok
};
// SECONDS: digits with an optional fraction, blanks around them allowed; a
// value above 0 is at least 1 ms.
PlotPatience ParsePlotPatience(std::string_view text);
// The patience the environment asks for (the default when the variable is
// unset or empty); when not ok, a line on standard error has named the
// variable and said what is wrong.
PlotPatience PlotPatienceOfEnvironment();

// The line to a plotter: a terminal device (a serial line, set up before the
// first byte and given its own settings back at the end, however the
// program ends), a network plotter's connection, or, for its status alone,
// a job handed to a server (a CUPS queue).
//
// Progress is what the device has taken: the bytes handed on less those
// still in the line's output queue (a serial line's TIOCOUTQ) or not yet
// acknowledged by the plotter (a connection's SIOCOUTQ, which counts the
// unsent and the unacknowledged ones). The status line (status_line.h), the
// waiting line and the patience all go by that count: a device that takes
// bytes, however slowly, is never given up, and one that has taken every
// byte has the job, whatever the clocks say.
//
// A device that takes nothing for the patience is given up: one line says
// how many bytes were still waiting, what the device holds is dropped (a
// serial line's queue flushed, a connection reset so that the plotter does
// not get the rest later), and the write or drain under way fails with
// ETIMEDOUT. The end of a fatal run waits as long as the patience too, but
// no more than kEndPatienceMs in all once an ending signal has come.
class PlotterLine final : public WriteWatch {
 public:
  // A device that has taken nothing for this long holds the job up: the
  // waiting line, or "waiting" in the status line.
  static constexpr int kWaitingAfterMs = 2000;
  // After an ending signal (Ctrl-C, kill, a closed terminal) the line is
  // given this much more in all, then put back.
  static constexpr int kEndPatienceMs = 2000;
  // A plotter that does not answer the buffer query within this long has
  // gone.
  static constexpr int kAnswerPatienceMs = 2000;

  PlotterLine() = default;
  PlotterLine(const PlotterLine&) = delete;
  PlotterLine& operator=(const PlotterLine&) = delete;

  // Before the device at `path` is opened: reads and checks the patience and
  // the mode meant for it, so that a bad one ends the run before the device
  // is touched. Returns 0 or EINVAL, after a line naming the variable.
  int Prepare(const std::string& path);
  // Right after the device is opened: when fd is a plotter line
  // (IsPlotterLine), keeps its settings and sets the line up. Returns 0 or
  // an errno (said on standard error); then nothing has changed.
  int SetUp(int fd);
  // Whether the device must be opened for reading as well (the buffer query
  // reads the plotter's answers); known after Prepare.
  bool NeedsInput() const noexcept { return serial_.NeedsInput(); }
  // Before a network plotter `shown` is connected: reads the patience as
  // Prepare does. Then, once connected, WatchSocket watches the connection.
  int PrepareSocket(const std::string& shown);
  void WatchSocket(int fd);
  // Shows a job of `total` bytes handed to a server as it goes (Taken),
  // without a device of its own; EndUpload clears the line.
  void WatchUpload(const std::string& shown, std::size_t total);
  void EndUpload() noexcept { status_.Clear(); }
  bool Active() const noexcept { return fd_ >= 0; }
  int PatienceMs() const noexcept { return patienceMs_; }
  // Whether a failure of the line has already been said on standard error
  // (a bad mode or patience, a refused set-up, a device given up), so that
  // no second line repeats it.
  bool SaidWhy() const noexcept { return saidWhy_; }

  // Waits until the device has taken everything handed to it (written bytes
  // in all), then clears the status line: 0, or ETIMEDOUT when it was given
  // up.
  int Drain(std::size_t written) noexcept;
  // The line's own settings back (what is still queued is dropped); the
  // line is no longer watched.
  void Release() noexcept;
  // The end of a fatal run: from here on the line waits no longer than the
  // end allows (kEndPatienceMs in all once an ending signal has come, else
  // the patience), and the status line is no longer drawn.
  // Async-signal-safe, as is the rest of the end.
  void BeginEnd(std::size_t written) noexcept;
  // Then: `unwritten` bytes of complete operations did not reach the device;
  // waits (when all did) until it has taken them, says what was left, and
  // releases the line. A network plotter's job that is `cutOff` ends with a
  // reset, not with the clean end after which a plotter prints what it has.
  void FinishFromSignal(std::size_t written, std::size_t unwritten, bool cutOff = false) noexcept;

  // WriteWatch: progress, the status line and the patience.
  void Taken(std::size_t written, std::size_t pending) noexcept override;
  int Waiting(std::size_t written, std::size_t pending) noexcept override;
  // After a failed write the device is not waited for any more.
  void Failed() noexcept override {
    failed_ = true;
    status_.Clear();
  }
  std::size_t Room(std::size_t wanted, std::size_t written, std::size_t pending, int& err) noexcept override;

  // For tests: how the bytes still queued in the device are counted
  // (nullptr: the system's count).
  using QueueProbe = int (*)(int fd) noexcept;
  void SetQueueProbeForTest(QueueProbe probe) noexcept { probe_ = probe; }

 private:
  void StartJob(std::size_t total) noexcept;
  int Queued() const noexcept;
  std::size_t Look(std::size_t written, std::size_t pending, int queued) noexcept;
  bool OutOfPatience(long long now, std::size_t taken) noexcept;
  void Show(std::size_t taken, std::size_t written) noexcept;
  std::size_t WaitForDevice(std::size_t written) noexcept;
  void GiveUp(std::size_t taken, std::size_t left) noexcept;
  void Drop() noexcept;
  int AskForRoom(long long& room, int answerMs) noexcept;
  void SayNoRoomAnswer(int err, int answerMs) noexcept;

  int fd_ = -1;
  bool socket_ = false;  // a network plotter: no line settings to keep
  bool failed_ = false;  // a write to it failed
  bool gaveUp_ = false;  // given up (said): nothing more is waited for
  bool saidWhy_ = false;
  int patienceMs_ = kDefaultPatienceMs;
  SerialSetUp serial_;
  StatusLine status_;
  // Progress: what the device had taken when it last took more (or had
  // nothing left to take), and when.
  std::size_t progressTaken_ = 0;
  long long progressAtMs_ = 0;
  // The end of a fatal run: its deadline once an ending signal has come
  // (0: none yet), and what the device had taken then.
  bool ending_ = false;
  long long endDeadlineMs_ = 0;
  std::size_t takenAtDeadline_ = 0;
  bool endedByDeadline_ = false;
  // The buffer query: the bytes the plotter said it has room for and that
  // have not been handed to it yet, the room it is thought to have now,
  // and the most room it ever said; the answer that was no number.
  bool query_ = false;
  std::size_t allowance_ = 0;
  std::size_t freeNow_ = 0;
  std::size_t mostRoom_ = 0;
  char answer_[32] = {};
  std::size_t answerLength_ = 0;
  bool answerCut_ = false;
  QueueProbe probe_ = nullptr;
};

}  // namespace platform
