#pragma once

// The text console: clearing, writing and reading a line.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The text console: standard output and standard input. Every operation ends
// with an I/O check: a failure ends the program with the runtime-error line
// and the error number as exit status.

// Clears the screen, only when standard output is a terminal (a redirected
// output gets no escape codes).
void ClrScr();
// Writes text; WriteLine adds the platform's line end (LF).
void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text = {});
// Reads one line from standard input: the characters up to the line end, at
// most maxLength of them (the rest of the line is dropped); the line end (LF,
// with a CR before it dropped) is consumed. The end of input ends the line.
std::string ConsoleReadLine(std::size_t maxLength);

}  // namespace platform
