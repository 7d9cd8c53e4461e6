#include "platform/fd_writer.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

FdWriter::~FdWriter() { Close(); }

void FdWriter::Attach(int fd, bool owns, bool writeThrough) noexcept {
  fd_ = fd;
  owns_ = owns;
  writeThrough_ = writeThrough;
  used_ = 0;
  committed_ = 0;
}

int FdWriter::WriteOut(std::size_t upTo) noexcept {
  std::size_t done = 0;
  int err = 0;
  while (done < upTo) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, upTo - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) {
      // A file that takes nothing more is full; a device that takes fewer
      // bytes than offered without an error is no failure, what it did not
      // take is dropped.
      if (writeThrough_) {
        written_ -= upTo - done;  // counted below as handed on, but dropped
        done = upTo;
      } else {
        err = ENOSPC;
      }
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += done;
  // Keep what was not written at the front; the caller reports the error.
  std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
  used_ -= done;
  committed_ = committed_ > done ? committed_ - done : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return err;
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
    used_ += n;
    bytes.remove_prefix(n);
  }
  return 0;
}

int FdWriter::Commit() noexcept {
  if (fd_ < 0) return EBADF;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  committed_ = used_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (writeThrough_) return WriteOut(used_);
  return 0;
}

int FdWriter::Flush() noexcept {
  if (fd_ < 0 || used_ == 0) return 0;
  return WriteOut(used_);
}

int FdWriter::Close() noexcept {
  if (fd_ < 0) return 0;
  int err = Flush();
  if (owns_ && ::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  owns_ = false;
  used_ = 0;
  committed_ = 0;
  return err;
}

void FdWriter::FlushCommittedFromSignal() noexcept {
  if (fd_ < 0) return;
  std::size_t done = 0;
  const std::size_t upTo = committed_;
  while (done < upTo) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, upTo - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Nothing is moved: the program ends right after.
  used_ = 0;
  committed_ = 0;
}

}  // namespace platform
