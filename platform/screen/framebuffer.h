#pragma once

// The framebuffer, its palette and its glyphs; the types are inline, shared
// with the driver modules, which link nothing of the program.

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct Rgb {
  std::uint8_t r, g, b;
};

// The standard 16-colour palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9-14 the bright ones,
// 15 white; channel levels 00, 55, AA and FF.
extern const std::array<Rgb, 16> kPalette;

// The palette's colour numbers, as SetColor and the plotter's pens take them.
inline constexpr std::int16_t kBlack = 0;
inline constexpr std::int16_t kBlue = 1;
inline constexpr std::int16_t kGreen = 2;
inline constexpr std::int16_t kCyan = 3;
inline constexpr std::int16_t kRed = 4;
inline constexpr std::int16_t kMagenta = 5;
inline constexpr std::int16_t kBrown = 6;
inline constexpr std::int16_t kLightGrey = 7;
inline constexpr std::int16_t kDarkGrey = 8;
inline constexpr std::int16_t kBrightBlue = 9;
inline constexpr std::int16_t kBrightGreen = 10;
inline constexpr std::int16_t kBrightCyan = 11;
inline constexpr std::int16_t kBrightRed = 12;
inline constexpr std::int16_t kBrightMagenta = 13;
inline constexpr std::int16_t kYellow = 14;
inline constexpr std::int16_t kWhite = 15;

// The screen: one byte per pixel holding its colour number (0-15), rows top
// to bottom.
struct Framebuffer {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};

  void Clear(std::uint8_t colour = 0) noexcept;
  std::uint8_t At(int x, int y) const noexcept { return pixels[static_cast<std::size_t>(y) * kScreenWidth + x]; }
  // Pixels outside the screen are silently dropped.
  void SetPixel(int x, int y, std::uint8_t colour) noexcept;
  // Bresenham line, one pixel wide, both end points drawn.
  void DrawLine(int x1, int y1, int x2, int y2, std::uint8_t colour) noexcept;
  // 8 x 8 characters placed by their top-left corner, 8 pixels apart; only
  // the set pixels of a glyph are drawn.
  void DrawText(int x, int y, std::string_view text, std::uint8_t colour) noexcept;
};

// The 8 x 8 glyph for a byte of text (Latin-1), one byte per row, bit 7 the
// leftmost pixel. Control codes are blank.
const std::array<std::uint8_t, 8>& Glyph(unsigned char code) noexcept;

}  // namespace platform
