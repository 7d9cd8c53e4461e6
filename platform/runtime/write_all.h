#pragma once

// The one every-byte writer of the program and its modules. Inline and on the
// C library alone, so that the screen driver modules, which link nothing of
// the program, write with this same loop; it must stay async-signal-safe.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace platform {

// Writes every byte of `bytes` (again after EINTR); 0 or an errno (ENOSPC
// when the system takes nothing). Async-signal-safe.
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

}  // namespace platform
