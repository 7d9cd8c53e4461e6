#pragma once

// A pen plotter played on a pseudo-terminal, for the program to send its
// job to as to a plotter on a serial port: a small input buffer, emptied at
// the line's speed (the plotter draws as fast as the bytes come in at that
// speed), XOFF sent when the buffer is three quarters full and XON when it
// is down to a quarter. What the program writes to Path() comes in here;
// what the plotter sends goes back to the program's side of the line.
//
// No test framework inside: the benchmarks use it as well.

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct PlotterSettings {
  unsigned long baud = 9600;     // the line's speed: baud / 10 bytes a second
  std::size_t bufferSize = 256;  // XOFF at three quarters full, XON at a quarter
  bool neverXon = false;         // after its first XOFF the plotter never lets go
  std::string answer;            // sent back once the first byte has come in
  // When pauseAt > 0: once that many bytes have come in, the plotter holds
  // the line with XOFF for pauseSeconds (out of paper, a pen change), then
  // lets go with XON.
  std::size_t pauseAt = 0;
  double pauseSeconds = 0;
  // When holdAtStart > 0: the plotter is busy when the line opens (still
  // drawing, out of paper): it sends XOFF before the first byte can come in
  // and XON after that many seconds - never with neverXon. The line is
  // stopped when the constructor returns.
  double holdAtStart = 0;
  // A plotter that answers the buffer query: ESC . B is answered with its
  // free buffer space in decimal and CR, and is no part of the job. Such a
  // plotter takes every byte that comes (whatever its buffer holds beyond
  // its size is an overrun, counted) and still sends XOFF and XON as above.
  bool answersBufferQuery = false;
  // When not empty, every buffer query is answered with this instead of the
  // free space (a plotter that answers something else, or says it has less
  // than no room).
  std::string queryAnswer;
};

class PtyPlotter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PtyPlotter(const PlotterSettings& settings);
  ~PtyPlotter();
  PtyPlotter(const PtyPlotter&) = delete;
  PtyPlotter& operator=(const PtyPlotter&) = delete;

  // The terminal the program writes to (/dev/pts/N).
  const std::string& Path() const { return path_; }
  // The line's settings as they are now.
  termios Line() const;

  // Every byte that has come in so far.
  std::string Received() const;
  std::size_t ReceivedSize() const;
  // How many XOFFs the plotter sent; the bytes it had when a pause ended.
  std::size_t XoffsSent() const;
  std::size_t ReceivedAtResume() const;
  // Buffer queries answered, and the bytes that came in while the buffer
  // was full (answersBufferQuery).
  std::size_t QueriesAnswered() const;
  // Where in the job each query came: how many of its bytes were in before.
  std::vector<std::size_t> QueryOffsets() const;
  std::size_t Overrun() const;
  // When the plotter last ran out of bytes to draw.
  Clock::time_point DrawnAt() const;

  // Waits until `size` bytes have come in and all are drawn; false when
  // timeoutSeconds passed first.
  bool WaitForJob(std::size_t size, double timeoutSeconds) const;
  // Waits until nothing has come in for quietSeconds (or timeoutSeconds
  // passed).
  void WaitForQuiet(double quietSeconds, double timeoutSeconds) const;

 private:
  void Run();
  void Send(char byte);

  PlotterSettings settings_;
  int master_ = -1;
  int slave_ = -1;  // held open, so that the line lives on between openings
  int stopPipe_[2] = {-1, -1};
  std::string path_;
  mutable std::mutex mutex_;
  std::string received_;
  std::size_t xoffs_ = 0;
  std::size_t receivedAtResume_ = 0;
  std::size_t queries_ = 0;
  std::vector<std::size_t> queryOffsets_;
  std::size_t overrun_ = 0;
  Clock::time_point drawnAt_{};
  Clock::time_point lastIn_{};
  bool drawing_ = false;
  std::thread thread_;
};

// Whether two lines' settings are the same in every flag, control
// character and speed; and a line's settings in words, for messages.
bool SameLineSettings(const termios& a, const termios& b);
std::string DescribeLine(const termios& t);

}  // namespace testsupport
