#pragma once

// A terminal's mode: the same when every flag and control character is.
//
// No test framework inside: the benchmarks use it as well.

#include <termios.h>

#include <cstring>

namespace testsupport {

inline bool SameTerminalMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testsupport
