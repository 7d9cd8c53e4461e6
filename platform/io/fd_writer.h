#pragma once

// FdWriter, the buffered writer of the plot channel and the trace, and
// WriteWatch, what a device that holds it up is told.

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

// Told how a device that can hold the writer up (a plotter line) takes its
// bytes, so that the user can be shown and a device that takes nothing can
// be given up. Every call is async-signal-safe: the writer makes them from
// the end of a fatal run as well.
class WriteWatch {
 public:
  // After each write the device took: written counts every byte handed on,
  // pending the bytes the writer still holds.
  virtual void Taken(std::size_t written, std::size_t pending) noexcept = 0;
  // A few times a second while the writer waits for the device to take
  // more: 0 to wait on, or an errno when the device is given up (said).
  virtual int Waiting(std::size_t written, std::size_t pending) noexcept = 0;
  // A write failed: the caller is about to say so.
  virtual void Failed() noexcept = 0;
  // Right before a write of `wanted` bytes: how many of them the device may
  // be handed now (1 to wanted), for a device that says how much room it
  // has; 0 with err set when it is given up (said).
  virtual std::size_t Room(std::size_t wanted, std::size_t written, std::size_t pending, int& err) noexcept {
    (void)written;
    (void)pending;
    err = 0;
    return wanted;
  }

 protected:
  ~WriteWatch() = default;
};

// A buffered writer on a file descriptor that knows where the last complete
// operation ends. A caller appends the pieces of one operation and commits
// it; the bytes reach the descriptor when the buffer fills, on Flush, and -
// from a fatal signal or runtime error - on FlushCommittedFromSignal, which
// writes only complete operations. In write-through mode every commit is
// handed to the descriptor at once (devices); a writer that gathers hands
// its complete operations on in pieces of a few kilobytes (a network
// plotter, which spools the job: few writes, few packets).
//
// A termination signal may arrive at any moment, and its handler writes out
// what is buffered. So that it never writes a byte twice or a half-moved
// buffer, each write and the bookkeeping after it run with SIGINT, SIGTERM
// and SIGHUP held back; on a pipe or device the writer first waits, with the
// signals let through, until the descriptor takes bytes, and then writes no
// more than it can take without blocking.
class FdWriter {
 public:
  FdWriter() = default;
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  ~FdWriter();

  // Starts writing to fd; with owns set, Close closes it.
  void Attach(int fd, bool owns, bool writeThrough) noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }
  // Tells watch how the descriptor keeps up (nullptr: nobody).
  void Watch(WriteWatch* watch) noexcept { watch_ = watch; }
  // A writer that is not write-through writes its complete operations out
  // as soon as at least `bytes` of them are buffered (0: when the buffer is
  // full), each piece in one write where the descriptor takes it; for a
  // non-blocking descriptor.
  void GatherUpTo(std::size_t bytes) noexcept;

  // Adds bytes to the operation under way. Returns 0 or the errno of a write
  // that failed while making room.
  int Append(std::string_view bytes) noexcept;
  int Append(char byte) noexcept { return Append(std::string_view(&byte, 1)); }
  // Ends the operation under way. Returns 0 or the errno of a failed write.
  int Commit() noexcept;
  // Writes everything buffered. Returns 0 or the errno of a failed write.
  int Flush() noexcept;
  // Flushes, then closes an owned descriptor (or just forgets a borrowed one).
  // Returns 0 or the errno of the failed write or close.
  int Close() noexcept;
  // Drops everything buffered, written or not.
  void Discard() noexcept { start_ = used_ = committed_ = 0; }
  // For signal handlers: writes the complete operations still buffered and
  // ignores errors. A pipe or device that takes nothing for patienceMs is
  // given up on, so that a reader that has stopped cannot keep the program
  // from ending. Returns how many bytes of complete operations did not go
  // out. Async-signal-safe. A watched writer waits as long as its watch
  // lets it.
  std::size_t FlushCommittedFromSignal(int patienceMs = kFatalFlushPatienceMs) noexcept;
  static constexpr int kFatalFlushPatienceMs = 2000;
  // How often a watch hears from a writer that waits.
  static constexpr int kWatchIntervalMs = 250;

  // Bytes handed to the descriptor so far (for tests and benchmarks).
  std::size_t BytesWritten() const noexcept { return written_; }

 private:
  int WriteOut(std::size_t upTo) noexcept;
  int WaitForRoom(std::size_t pending) noexcept;

  int fd_ = -1;
  WriteWatch* watch_ = nullptr;
  bool owns_ = false;
  bool writeThrough_ = false;
  bool neverWaits_ = false;  // a regular file or a memory device (/dev/null): writes never wait for a reader
  std::size_t chunk_ = 256;  // the most one write hands on (see WriteOut)
  std::size_t gather_ = 0;   // complete operations go out once this many are buffered
  // The buffer holds bytes not yet written from start_ to used_; those up to
  // committed_ belong to complete operations.
  std::size_t start_ = 0;
  std::size_t used_ = 0;
  std::size_t committed_ = 0;
  std::size_t written_ = 0;
  // Left uninitialised: only bytes appended are ever read, and a writer
  // that writes little then touches little of it.
  std::array<char, 1 << 15> buffer_;
};

}  // namespace platform
