// The 640 x 480 framebuffer of 16 colours: the palette, lines and 8 x 8 text.

#include "platform/screen/framebuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>

#include "platform/screen/font8x8.h"

namespace platform {

const std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

void Framebuffer::Clear(std::uint8_t colour) noexcept { pixels.fill(static_cast<std::uint8_t>(colour & 15u)); }

void Framebuffer::SetPixel(int x, int y, std::uint8_t colour) noexcept {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  pixels[static_cast<std::size_t>(y) * kScreenWidth + x] = static_cast<std::uint8_t>(colour & 15u);
}

namespace {

bool OnScreen(int x, int y) { return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight; }

}  // namespace

void Framebuffer::DrawLine(int x1, int y1, int x2, int y2, std::uint8_t colour) noexcept {
  const std::uint8_t c = static_cast<std::uint8_t>(colour & 15u);
  if (y1 == y2) {  // the frame, the x axis and most ticks: a run of one row
    if (y1 < 0 || y1 >= kScreenHeight) return;
    const int from = std::max(std::min(x1, x2), 0);
    const int to = std::min(std::max(x1, x2), kScreenWidth - 1);
    if (from > to) return;
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y1) * kScreenWidth + from, to - from + 1, c);
    return;
  }
  if (x1 == x2) {  // the frame's sides, the y axis and its ticks: one column
    if (x1 < 0 || x1 >= kScreenWidth) return;
    const int from = std::max(std::min(y1, y2), 0);
    const int to = std::min(std::max(y1, y2), kScreenHeight - 1);
    std::uint8_t* p = pixels.data() + static_cast<std::ptrdiff_t>(from) * kScreenWidth + x1;
    for (int y = from; y <= to; ++y, p += kScreenWidth) *p = c;
    return;
  }
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1;
  int y = y1;
  if (OnScreen(x1, y1) && OnScreen(x2, y2)) {
    // Every pixel lies in the box of the end points, so on the screen: the
    // same steps, without a bounds check per pixel.
    std::uint8_t* p = pixels.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth + x;
    const std::ptrdiff_t rowStep = sy * kScreenWidth;
    for (;;) {
      *p = c;
      if (x == x2 && y == y2) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
        p += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
        p += rowStep;
      }
    }
    return;
  }
  for (;;) {
    SetPixel(x, y, c);
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

const std::array<std::uint8_t, 8>& Glyph(unsigned char code) noexcept { return kFont8x8[code]; }

namespace {

// For each glyph row, the bytes of the 8 pixels it sets as a mask, leftmost
// pixel first in memory.
struct RowMasks {
  std::uint64_t mask[256];
  constexpr RowMasks() : mask() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      std::uint64_t m = 0;
      for (unsigned col = 0; col < 8; ++col) {
        if (bits & (0x80u >> col)) m |= std::uint64_t{0xFF} << (8 * col);
      }
      mask[bits] = m;
    }
  }
};
constexpr RowMasks kRowMasks;

}  // namespace

void Framebuffer::DrawText(int x, int y, std::string_view text, std::uint8_t colour) noexcept {
  static_assert(std::endian::native == std::endian::little);
  const std::uint8_t c = static_cast<std::uint8_t>(colour & 15u);
  const std::uint64_t fill = 0x0101010101010101ULL * c;
  for (unsigned char ch : text) {
    const auto& rows = Glyph(ch);
    if (OnScreen(x, y) && OnScreen(x + 7, y + 7)) {
      // The whole cell is on the screen (the usual case): each row of the
      // glyph is merged into its 8 pixels at once.
      std::uint8_t* line = pixels.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth + x;
      for (int row = 0; row < 8; ++row, line += kScreenWidth) {
        const std::uint64_t m = kRowMasks.mask[rows[static_cast<std::size_t>(row)]];
        if (m == 0) continue;
        std::uint64_t eight;
        std::memcpy(&eight, line, 8);
        eight = (eight & ~m) | (fill & m);
        std::memcpy(line, &eight, 8);
      }
    } else {
      for (int row = 0; row < 8; ++row) {
        const unsigned bits = rows[static_cast<std::size_t>(row)];
        if (bits == 0) continue;
        for (int col = 0; col < 8; ++col) {
          if (bits & (0x80u >> col)) SetPixel(x + col, y + row, c);
        }
      }
    }
    x += 8;
  }
}

}  // namespace platform
