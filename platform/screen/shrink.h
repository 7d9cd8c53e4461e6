#pragma once

// Shrinking the screen's picture below its size without losing its lines.
//
// Nearest-neighbour shrinking drops whole rows and columns of pixels, and a
// one-pixel line on them vanishes; averaging turns it into a faint smear.
// Here every pixel of the smaller picture stands for a box of the screen's
// pixels and takes the colour that covers most of that box apart from the
// background, so that a line through a box always shows in it. Only a box
// that is all background stays background.
//
// Header only: the window and terminal modules link nothing of the program.

#include <cstdint>

#include "platform/screen/framebuffer.h"

namespace platform {

// The first screen column (or row) of the box of picture column `i` out of
// `size` across `screen` pixels.
constexpr int ShrinkBoxStart(int i, int size, int screen) {
  return static_cast<int>(static_cast<long long>(i) * screen / size);
}

// The box of picture column `i`: [start, end), never empty.
constexpr int ShrinkBoxEnd(int i, int size, int screen) {
  const int start = ShrinkBoxStart(i, size, screen);
  const int end = ShrinkBoxStart(i + 1, size, screen);
  return end > start ? end : start + 1;
}

// The colour number of pixel (x, y) of the screen shrunk to width x height
// (each at most the screen's own size). `pixels` is a 640 x 480 picture of
// colour numbers, rows top to bottom; colour 0 is the background. Of the
// colours in the box the most frequent one wins, a tie going to the higher
// number (the brighter of a colour and its dark twin).
inline std::uint8_t ShrunkPixel(const std::uint8_t* pixels, int width, int height, int x, int y) {
  int count[16] = {};
  const int x0 = ShrinkBoxStart(x, width, kScreenWidth), x1 = ShrinkBoxEnd(x, width, kScreenWidth);
  const int y0 = ShrinkBoxStart(y, height, kScreenHeight), y1 = ShrinkBoxEnd(y, height, kScreenHeight);
  for (int sy = y0; sy < y1; ++sy) {
    const std::uint8_t* row = pixels + static_cast<long>(sy) * kScreenWidth;
    for (int sx = x0; sx < x1; ++sx) ++count[row[sx] & 15u];
  }
  std::uint8_t best = 0;
  for (int c = 1; c < 16; ++c) {
    if (count[c] > 0 && count[c] >= count[best == 0 ? c : best]) best = static_cast<std::uint8_t>(c);
  }
  return best;
}

// The screen's size as shown in an area of width x height pixels (each at
// least 1): enlarged by the largest whole factor that fits, so that every
// pixel stays square and sharp; where not even its own size fits, shrunk to
// the largest size in its proportions (factor 0).
struct ShownSize {
  int width;
  int height;
  int factor;
};
constexpr ShownSize FitScreen(int width, int height) {
  const int factor = width / kScreenWidth < height / kScreenHeight ? width / kScreenWidth : height / kScreenHeight;
  if (factor >= 1) return {kScreenWidth * factor, kScreenHeight * factor, factor};
  if (static_cast<long>(width) * kScreenHeight <= static_cast<long>(height) * kScreenWidth) {
    const int shrunk = width * kScreenHeight / kScreenWidth;
    return {width, shrunk > 1 ? shrunk : 1, 0};
  }
  const int shrunk = height * kScreenWidth / kScreenHeight;
  return {shrunk > 1 ? shrunk : 1, height, 0};
}

}  // namespace platform
