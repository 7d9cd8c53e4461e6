#pragma once

// Small helpers shared by the byte channels, the writer and the serial line.

#include <time.h>

namespace platform {

// An ASCII letter in upper case; every other byte as it is (no locale).
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Milliseconds on the monotonic clock. Async-signal-safe.
inline long long MonotonicMs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace platform
