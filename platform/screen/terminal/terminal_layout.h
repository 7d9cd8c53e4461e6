#pragma once

// Where the terminal driver puts the picture and the program's text on the
// terminal: the picture's size and place in cells, and the rows and columns
// of the texts written as text.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/shown_texts.h"
#include "platform/screen/terminal/terminal_keys.h"
#include "platform/screen/terminal/terminal_mode.h"
#include "platform/screen/terminal/terminal_query.h"

namespace platform::modules {

// One text as it goes on the terminal: a row and a column of the picture
// (from 0) and how many of its characters fit.
struct TextRun {
  const ShownText* text;
  int row;
  int column;
  int first;  // the first character shown
  int length;
};

// Where and how big the picture comes out on the terminal as it is now.
struct Layout {
  int columns = 80;  // the terminal, in cells
  int rows = 24;
  int cellWidth = kDefaultCellWidth;
  int cellHeight = kDefaultCellHeight;
  int width = 1;  // the picture, in cells
  int height = 1;
  int top = 1;  // its upper left cell, counted from 1
  int left = 1;
  // The screen as it is shown, in pixels. For characters: the pixels the
  // picture's cells stand for.
  int imageWidth = kScreenWidth;
  int imageHeight = kScreenHeight;
  int factor = 0;           // whole factor of a picture in pixels, 0 below 1:1
  bool textAsText = false;  // the program's text is written as characters
};

// The largest picture in characters: a cell for every pixel of the screen.
// A terminal that has more cells (stty rows 65535 cols 65535) gets the
// picture at this size, in its middle: a larger one shows nothing more and
// would cost its drawing time and memory for nothing.
inline constexpr int kMaxSymbolColumns = kScreenWidth;
inline constexpr int kMaxSymbolRows = kScreenHeight;
// The largest whole factor of a picture in pixels: four times the screen
// (2560 x 1920) is as large as a display of 3840 x 2160 shows it whole. A
// terminal of more pixels gets it at this size, in its middle.
inline constexpr int kMaxPictureFactor = 4;

// The picture on a terminal of this grid: characters as large as the
// terminal holds them at the cells' aspect; pixels at the largest whole
// multiple of the screen that fits (within the largest sixel picture the
// terminal said it takes, and kMaxPictureFactor), or shrunk so that no line
// is lost; in the middle.
Layout LayOut(const TerminalGrid& grid, TerminalPicture picture, const TerminalAnswers& answers);

// Each text starts in the cell nearest to its start. Texts keep rows of
// their own, in their order from the top, even where the picture has fewer
// rows than it takes to keep them apart; those that no longer fit are left
// out. A text may run on past the picture's right edge up to the
// terminal's; one too long for that moves left (as far as the terminal's
// left edge, so a run's column may be below 0), so that it shows whole
// wherever the terminal has the columns for it.
std::vector<TextRun> TextRuns(const Layout& layout, const std::deque<ShownText>& texts);

// How many pixels across and down a cell stands for in SymbolPixels.
inline constexpr int kSymbolCellPixels = 4;

// The screen (640 x 480 colour numbers) for the symbol matcher of a picture
// of columns x rows cells: shrunk so that each cell is kSymbolCellPixels
// pixels across and down (fewer where the screen has not that many per
// cell), every pixel standing for its box of the screen without losing a
// line (ShrunkPixel). A one-pixel line so becomes at least a quarter of a
// cell thick, and the matcher draws it rather than leaving it out. `width`
// and `height` are set to the result's size.
std::vector<std::uint8_t> SymbolPixels(const std::uint8_t* screen, int columns, int rows, int& width, int& height);

}  // namespace platform::modules
