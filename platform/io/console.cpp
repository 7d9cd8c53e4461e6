// The text console on standard output and input, every write checked.

#include "platform/io/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

// The console's failures say what failed before the runtime error: its
// number alone (9 for a closed standard input, 21 for a folder) could be
// any output's.
// Inlined, so that the runtime error names the failing call's own place.
[[noreturn]] inline __attribute__((always_inline)) void ConsoleFailed(const char* what, int err) {
  Say(std::string(what) + ": " + std::strerror(err));
  RuntimeError(ErrorNumberFor(err));
}

void WriteChecked(std::string_view text) {
  const int err = WriteAll(STDOUT_FILENO, text);
  if (err != 0) ConsoleFailed("cannot write to the console (standard output)", err);
}

}  // namespace

void ClrScr() {
  if (::isatty(STDOUT_FILENO) == 1) WriteChecked("\x1b[H\x1b[2J");
}

void ConsoleWrite(std::string_view text) { WriteChecked(text); }

void ConsoleWriteLine(std::string_view text) {
  WriteChecked(text);
  WriteChecked("\n");
}

std::string ConsoleReadLine(std::size_t maxLength) {
  // Byte by byte, so that nothing behind the line is taken from the input:
  // the keys that follow it stay for the keyboard.
  std::string line;
  bool pendingCr = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      ConsoleFailed("cannot read a line from the console (standard input)", errno);
    }
    if (n == 0 || c == '\n') break;
    if (pendingCr && line.size() < maxLength) line.push_back('\r');
    pendingCr = c == '\r';
    if (!pendingCr && line.size() < maxLength) line.push_back(c);
  }
  return line;
}

}  // namespace platform
