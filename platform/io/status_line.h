#pragma once

// What a plotter line shows on standard error while a job goes out: the
// status line on a terminal, or the one waiting line without one. All of it
// is async-signal-safe (no heap, no stdio), for the end of a fatal run.

#include <cstddef>
#include <string_view>

namespace platform {

// A line put together without the heap or stdio, for signal handlers.
class LineText {
 public:
  void Add(std::string_view s) noexcept;
  void AddNumber(unsigned long long value) noexcept;
  // A time in milliseconds as seconds: "120", "0.5", "1.25".
  void AddSeconds(long long ms) noexcept;
  // Bytes from a device as a message shows them: those outside 0x20..0x7E
  // as \xNN.
  void AddShownBytes(std::string_view bytes) noexcept;
  void AddSpaces(std::size_t n) noexcept;
  void Cut(std::size_t size) noexcept {
    if (size < size_) size_ = size;
  }
  std::size_t Size() const noexcept { return size_; }
  void WriteTo(int fd) const noexcept;

 private:
  char data_[512];
  std::size_t size_ = 0;
};

// "circles: " and the device as messages show it: the start of the
// program's own line about a device.
LineText DeviceLine(std::string_view device) noexcept;

// The progress of one job on a plotter line. While the job has been going
// for more than kProgressAfterMs, a terminal on standard error shows one
// status line: the bytes the device has taken of those handed on so far
// (or of the whole job, when it is known before it goes), the percentage
// and the time left at the rate measured since the start, or "waiting"
// while the device takes nothing. Without a terminal, one line says that
// the device holds the job up, once.
class StatusLine {
 public:
  // The status line on a terminal is drawn at most this often ...
  static constexpr int kIntervalMs = 250;
  // ... and only once the job has been going for this long.
  static constexpr int kProgressAfterMs = 2000;

  // The device as messages name it (at most 160 bytes are kept).
  void Name(std::string_view shown) noexcept;
  std::string_view Device() const noexcept { return std::string_view(shown_, shownLength_); }
  // A job starts now; `total` is its size when known before it goes, else 0.
  void Start(std::size_t total) noexcept;
  // How far the job is: `taken` of the `handed` bytes handed on so far;
  // waiting while the device has taken nothing for a while.
  void Show(std::size_t taken, std::size_t handed, bool waiting) noexcept;
  // The status line goes, so that the next line starts on a clean one.
  void Clear() noexcept;

 private:
  void Draw(std::size_t taken, std::size_t handed, bool waiting) noexcept;

  char shown_[160] = {};
  std::size_t shownLength_ = 0;
  long long startMs_ = 0;
  std::size_t total_ = 0;
  bool waitingSaid_ = false;
  // The status line: its width on the screen (0: not shown), when and in
  // which state it was looked at last, and what it says.
  std::size_t width_ = 0;
  long long lookedAtMs_ = 0;
  bool lookedWaiting_ = false;
  std::size_t shownTaken_ = 0;
  bool shownWaiting_ = false;
};

}  // namespace platform
