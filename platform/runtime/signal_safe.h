#pragma once

// The two system helpers that every layer of the program and the screen
// driver modules share: every byte written, and which thread this is.
// Inline and on the C library alone (a module links nothing of the program);
// both are safe in a signal handler.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform {

// Writes every byte of `bytes` (again after EINTR); 0 or an errno (ENOSPC
// when the system takes nothing).
inline int WriteAll(int fd, std::string_view bytes) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The kernel's number of the calling thread: a handler compares it with the
// program's own thread to pass on a signal another thread took.
inline pid_t ThisThread() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace platform
