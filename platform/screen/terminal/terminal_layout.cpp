// The picture's place on the terminal and the texts' cells beside it.
#include "platform/screen/terminal/terminal_layout.h"

#include <chafa.h>

#include <algorithm>
#include <cstdint>

#include "platform/screen/shrink.h"

namespace platform::modules {

Layout LayOut(const TerminalGrid& grid, TerminalPicture picture, const TerminalAnswers& a) {
  Layout l;
  l.columns = grid.columns;
  l.rows = grid.rows;
  l.cellWidth = grid.cellWidth;
  l.cellHeight = grid.cellHeight;
  if (picture == TerminalPicture::Symbols) {
    gint width = std::min(l.columns, kMaxSymbolColumns);
    gint height = std::min(l.rows, kMaxSymbolRows);
    chafa_calc_canvas_geometry(kScreenWidth, kScreenHeight, &width, &height,
                               static_cast<gfloat>(l.cellWidth) / static_cast<gfloat>(l.cellHeight), TRUE, FALSE);
    l.width = std::clamp<gint>(width, 1, std::min(l.columns, kMaxSymbolColumns));
    l.height = std::clamp<gint>(height, 1, std::min(l.rows, kMaxSymbolRows));
    l.imageWidth = l.width * l.cellWidth;
    l.imageHeight = l.height * l.cellHeight;
    l.textAsText = true;
    l.top = (l.rows - l.height) / 2 + 1;
  } else {
    // A picture in pixels that reached the bottom row would scroll the
    // screen when the cursor moves on below it.
    const int usableRows = std::max(1, l.rows - 1);
    int areaWidth = l.columns * l.cellWidth;
    int areaHeight = usableRows * l.cellHeight;
    // A sixel picture larger than the terminal takes is not shown at all:
    // whole cells within its limit.
    if (picture == TerminalPicture::Sixel && a.sixelWidth > 0 && a.sixelHeight > 0) {
      areaWidth = std::min(areaWidth, std::max(1, a.sixelWidth / l.cellWidth) * l.cellWidth);
      areaHeight = std::min(areaHeight, std::max(1, a.sixelHeight / l.cellHeight) * l.cellHeight);
    }
    areaWidth = std::min(areaWidth, kMaxPictureFactor * kScreenWidth);
    areaHeight = std::min(areaHeight, kMaxPictureFactor * kScreenHeight);
    const ShownSize shown = FitScreen(areaWidth, areaHeight);
    l.factor = shown.factor;
    l.imageWidth = shown.width;
    l.imageHeight = shown.height;
    l.width = std::clamp((l.imageWidth + l.cellWidth - 1) / l.cellWidth, 1, l.columns);
    l.height = std::clamp((l.imageHeight + l.cellHeight - 1) / l.cellHeight, 1, usableRows);
    l.textAsText = l.factor == 0;
    l.top = (usableRows - l.height) / 2 + 1;
  }
  l.left = (l.columns - l.width) / 2 + 1;
  return l;
}

std::vector<TextRun> TextRuns(const Layout& l, const std::deque<ShownText>& texts) {
  std::vector<const ShownText*> order;
  for (const ShownText& t : texts) order.push_back(&t);
  std::stable_sort(order.begin(), order.end(), [](const ShownText* a, const ShownText* b) { return a->y < b->y; });
  std::vector<TextRun> runs;
  int lastRow = -1;
  int lastY = 0;
  for (const ShownText* t : order) {
    // Nearest cell, halves rounded up: image pixels per screen pixel
    // times the position, over the cell's size.
    const auto nearest = [](long position, long image, long screen, long cell) {
      const long scaled = 2 * position * image + screen * cell;
      return static_cast<int>(scaled >= 0 ? scaled / (2 * screen * cell) : -1);
    };
    int row = nearest(t->y, l.imageHeight, kScreenHeight, l.cellHeight);
    if (lastRow >= 0) row = t->y == lastY ? lastRow : std::max(row, lastRow + 1);
    int column = nearest(t->x, l.imageWidth, kScreenWidth, l.cellWidth);
    if (row < 0 || row >= l.height) continue;
    lastRow = row;
    lastY = t->y;
    int skip = 0;
    if (column < 0) {
      // A text that starts left of the screen: only the characters on it.
      skip = -column;
      column = 0;
    }
    // Up to the terminal's right edge, moved left as far as its left edge
    // where that makes it whole.
    const int right = l.columns - (l.left - 1);  // the columns from the picture's left edge on
    int length = std::min(static_cast<int>(t->text.size()) - skip, l.columns);
    if (column + length > right) column = std::max(right - length, 1 - l.left);
    length = std::min(length, right - column);
    if (length <= 0) continue;
    runs.push_back({t, row, column, skip, length});
  }
  return runs;
}

std::vector<std::uint8_t> SymbolPixels(const std::uint8_t* screen, int columns, int rows, int& width, int& height) {
  const int across = std::clamp(kScreenWidth / std::max(1, columns), 1, kSymbolCellPixels);
  const int down = std::clamp(kScreenHeight / std::max(1, rows), 1, kSymbolCellPixels);
  width = std::min(kScreenWidth, std::max(1, columns) * across);
  height = std::min(kScreenHeight, std::max(1, rows) * down);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] = ShrunkPixel(screen, width, height, x, y);
  }
  return pixels;
}

}  // namespace platform::modules
