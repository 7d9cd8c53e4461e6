// FdWriter: buffered writes that know where each write operation ends; the
// signal-time flush must stay async-signal-safe (no heap, no locks).

#include "platform/io/fd_writer.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime/fault.h"

namespace platform {
namespace {

// What a descriptor takes at once once poll says it is writable: a pipe or
// socket has a page free then (PIPE_BUF), a terminal or other device room
// for a few hundred bytes.
constexpr std::size_t kPipeChunk = 4096;
constexpr std::size_t kDeviceChunk = 256;

// Waits until fd takes bytes (or has an error that the next write will
// report). False when timeoutMs passed first; a negative timeout waits for
// as long as it takes.
bool WaitWritable(int fd, int timeoutMs) noexcept {
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let the write find out
  }
}

}  // namespace

FdWriter::~FdWriter() { Close(); }

void FdWriter::Attach(int fd, bool owns, bool writeThrough) noexcept {
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  // Memory devices (major 1: /dev/null, /dev/zero, /dev/full) take or refuse
  // every byte at once, like a file.
  neverWaits_ = known && (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && major(st.st_rdev) == 1));
  chunk_ = neverWaits_ ? buffer_.size()
                       : (known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? kPipeChunk : kDeviceChunk);
  owns_ = owns;
  watch_ = nullptr;
  gather_ = 0;
  writeThrough_ = writeThrough;
  start_ = 0;
  used_ = 0;
  committed_ = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fd_ = fd;
}

void FdWriter::GatherUpTo(std::size_t bytes) noexcept {
  gather_ = bytes < buffer_.size() / 2 ? bytes : buffer_.size() / 2;
  // A piece and the operation that made it full go out in one write.
  if (bytes > 0) chunk_ = 2 * gather_;
}

int FdWriter::WriteOut(std::size_t upTo) noexcept {
  const sigset_t termination = TerminatingSignals();
  int err = 0;
  bool finished = upTo == 0;
  while (!finished) {
    // A pipe nobody reads must not make the program deaf to Ctrl-C: the
    // wait happens with the signals let through.
    if (!neverWaits_) err = WaitForRoom(used_ - start_);
    std::size_t size = std::min(upTo - start_, chunk_);
    if (err == 0 && watch_ != nullptr) size = watch_->Room(size, written_, used_ - start_, err);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &termination, &saved);
    ssize_t n = 0;
    if (err == 0) {
      do {
        n = ::write(fd_, buffer_.data() + start_, size);
      } while (n < 0 && errno == EINTR);
    }
    if (err != 0) {
      // The device was given up, or could not say how much it takes:
      // nothing written.
    } else if (n > 0) {
      start_ += static_cast<std::size_t>(n);
      written_ += static_cast<std::size_t>(n);
    } else if (n < 0) {
      // A non-blocking device without room just now: wait for it again.
      if (errno != EAGAIN) err = errno;
    } else if (writeThrough_) {
      // A device that takes fewer bytes than offered without an error is no
      // failure: what it did not take is dropped.
      start_ = upTo;
    } else {
      err = ENOSPC;  // a file that takes nothing more is full
    }
    finished = err != 0 || start_ >= upTo;
    if (finished) {
      // Keep what was not written at the front; the caller reports an error.
      std::memmove(buffer_.data(), buffer_.data() + start_, used_ - start_);
      used_ -= start_;
      committed_ = committed_ > start_ ? committed_ - start_ : 0;
      start_ = 0;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (watch_ != nullptr) {
      if (err != 0) {
        watch_->Failed();
      } else if (n > 0) {
        watch_->Taken(written_, used_ - start_);
      }
    }
  }
  return err;
}

int FdWriter::WaitForRoom(std::size_t pending) noexcept {
  if (watch_ == nullptr) {
    WaitWritable(fd_, -1);
    return 0;
  }
  while (!WaitWritable(fd_, kWatchIntervalMs)) {
    if (const int err = watch_->Waiting(written_, pending); err != 0) return err;
  }
  return 0;
}

int FdWriter::Append(std::string_view bytes) noexcept {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    std::size_t room = buffer_.size() - used_;
    if (room == 0) {
      // Only an operation larger than the whole buffer gets here; its first
      // part has to go out before it is complete.
      const int err = WriteOut(committed_ > 0 ? committed_ : used_);
      if (err != 0) return err;
      continue;
    }
    if (bytes.size() > room && committed_ > 0) {
      const int err = WriteOut(committed_);
      if (err != 0) return err;
      room = buffer_.size() - used_;
    }
    const std::size_t n = bytes.size() < room ? bytes.size() : room;
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return 0;
}

int FdWriter::Commit() noexcept {
  if (fd_ < 0) return EBADF;
  // The bytes are in place before a signal handler can count them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  committed_ = used_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (writeThrough_) return WriteOut(used_);
  if (gather_ > 0 && committed_ - start_ >= gather_) return WriteOut(committed_);
  return 0;
}

int FdWriter::Flush() noexcept {
  if (fd_ < 0 || used_ == 0) return 0;
  return WriteOut(used_);
}

int FdWriter::Close() noexcept {
  if (fd_ < 0) return 0;
  int err = Flush();
  // Forgotten before it is closed, so that a signal handler never writes to
  // a closed (or reused) descriptor.
  const int fd = fd_;
  fd_ = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (owns_ && ::close(fd) != 0 && err == 0) err = errno;
  owns_ = false;
  watch_ = nullptr;
  start_ = 0;
  used_ = 0;
  committed_ = 0;
  return err;
}

std::size_t FdWriter::FlushCommittedFromSignal(int patienceMs) noexcept {
  if (fd_ < 0) return 0;
  std::size_t at = start_;
  const std::size_t upTo = committed_;
  while (at < upTo) {
    // A reader that takes nothing for this long has stopped: the program
    // ends without the rest rather than not at all. A watched device is
    // waited for as long as its watch lets the end wait.
    if (!neverWaits_) {
      bool ready = true;
      if (watch_ == nullptr) {
        ready = WaitWritable(fd_, patienceMs);
      } else {
        while (ready && !WaitWritable(fd_, kWatchIntervalMs)) ready = watch_->Waiting(written_, upTo - at) == 0;
      }
      if (!ready) break;
    }
    std::size_t size = std::min(upTo - at, chunk_);
    if (watch_ != nullptr) {
      int err = 0;
      size = watch_->Room(size, written_, upTo - at, err);
      if (err != 0) break;
    }
    const ssize_t n = ::write(fd_, buffer_.data() + at, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
    written_ += static_cast<std::size_t>(n);
    if (watch_ != nullptr) watch_->Taken(written_, upTo - at);
  }
  // Nothing is moved: the program ends right after.
  start_ = used_ = committed_ = 0;
  return upTo > at ? upTo - at : 0;
}

}  // namespace platform
