#pragma once

// The terminal query: the questions the driver asks the terminal at the
// start, the short wait for their answers, and the terminal's grid of cells
// as the system and the answers tell it.

#include <sys/ioctl.h>

#include <functional>

#include "platform/screen/terminal/terminal_keys.h"

namespace platform::modules {

// A cell's size in pixels where the terminal does not say.
inline constexpr int kDefaultCellWidth = 10;
inline constexpr int kDefaultCellHeight = 20;

// The terminal's text area: its size in cells and a cell's size in pixels.
struct TerminalGrid {
  int columns = 80;
  int rows = 24;
  int cellWidth = kDefaultCellWidth;
  int cellHeight = kDefaultCellHeight;
  bool cellPixelsKnown = false;  // false: the cell's size is the default one
};

// The grid from the system's window size (zero where it does not say) and
// from the terminal's answers: the system's pixels first, then the cell the
// terminal named, then its text area shared among the cells.
TerminalGrid MeasureTerminal(const winsize& size, const TerminalAnswers& answers);

// Asks the terminal on `tty` what it can show and how big its cells are,
// and waits at most a tenth of a second for the answers: `takeInput` reads
// what came and feeds it to `keys`, until the answer to the device
// attributes, which every terminal gives last, is in.
void AskTerminal(int tty, const TerminalKeys& keys, const std::function<void()>& takeInput);

}  // namespace platform::modules
