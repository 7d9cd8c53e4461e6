#pragma once

// The terminal query: the questions the driver asks the terminal at the
// start, the short wait for their answers, and the terminal's grid of cells
// as the system and the answers tell it.

#include <sys/ioctl.h>

#include <functional>
#include <string>

#include "platform/screen/terminal/terminal_keys.h"

namespace platform::modules {

// A cell's size in pixels where the terminal does not say.
inline constexpr int kDefaultCellWidth = 10;
inline constexpr int kDefaultCellHeight = 20;

// The largest cell, in pixels across and down, that a picture is drawn
// with. The sizes come from outside (the system's window size, the
// terminal's answers), and a cell beyond this (40000 x 40000 pixels) is no
// cell any terminal shows: it is not used.
inline constexpr int kMaxCellPixels = 512;

// The terminal's text area: its size in cells and a cell's size in pixels.
struct TerminalGrid {
  int columns = 80;
  int rows = 24;
  int cellWidth = kDefaultCellWidth;
  int cellHeight = kDefaultCellHeight;
  bool cellPixelsKnown = false;  // false: the cell's size is the default one
  // What was said of the cell's size and not used, beyond kMaxCellPixels
  // ("the terminal's answer of a cell of 40000 x 40000 pixels"), or "".
  std::string ignored;
};

// The grid from the system's window size (zero where it does not say) and
// from the terminal's answers: the system's pixels first, then the cell the
// terminal named, then its text area shared among the cells; a source whose
// cell is larger than kMaxCellPixels is passed over (and named in
// `ignored`).
TerminalGrid MeasureTerminal(const winsize& size, const TerminalAnswers& answers);

// Asks the terminal on `tty` what it can show and how big its cells are,
// and waits at most a tenth of a second for the answers: `takeInput` reads
// what came and feeds it to `keys`, until the answer to the device
// attributes, which every terminal gives last, is in.
void AskTerminal(int tty, const TerminalKeys& keys, const std::function<void()>& takeInput);

}  // namespace platform::modules
