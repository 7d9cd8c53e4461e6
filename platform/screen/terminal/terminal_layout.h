#pragma once

// Where the terminal driver puts the picture and the program's text on the
// terminal: the picture's size and place in cells, and the rows and columns
// of the texts written as text.

#include <deque>
#include <string>
#include <vector>

#include "platform/screen/framebuffer.h"
#include "platform/screen/terminal/terminal_keys.h"
#include "platform/screen/terminal/terminal_mode.h"
#include "platform/screen/terminal/terminal_query.h"

namespace platform::modules {

// A text as OutTextXY wrote it.
struct ShownText {
  int x = 0;
  int y = 0;
  int colour = 15;
  std::string text;
};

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

// The picture on a terminal of this grid: characters as large as the
// terminal holds them at the cells' aspect; pixels at the largest whole
// multiple of the screen that fits (within the largest sixel picture the
// terminal said it takes), or shrunk so that no line is lost; in the middle.
Layout LayOut(const TerminalGrid& grid, TerminalPicture picture, const TerminalAnswers& answers);

// Each text starts in the cell nearest to its start. Texts keep rows of
// their own, in their order from the top, even where the picture has fewer
// rows than it takes to keep them apart; those that no longer fit are left
// out.
std::vector<TextRun> TextRuns(const Layout& layout, const std::deque<ShownText>& texts);

}  // namespace platform::modules
