// The sixel encoder: bands of six pixel rows, one pass per colour used in
// the band, runs of equal sixels shortened with '!'.
#include "platform/screen/terminal/sixel.h"

#include <algorithm>

namespace platform::modules {
namespace {

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

void AppendSixels(std::string& out, const std::vector<std::uint8_t>& pixels, int width, int height,
                  const Rgb* palette) {
  // P2 = 1: pixels no colour paints stay as they are. Raster attributes:
  // square pixels, the picture's size.
  out += "\x1bP0;1;0q\"1;1;";
  AppendNumber(out, width);
  out += ';';
  AppendNumber(out, height);
  const auto percent = [](std::uint8_t v) { return (v * 100 + 127) / 255; };
  for (int c = 0; c < 16; ++c) {
    out += '#';
    AppendNumber(out, c);
    out += ";2;";
    AppendNumber(out, percent(palette[c].r));
    out += ';';
    AppendNumber(out, percent(palette[c].g));
    out += ';';
    AppendNumber(out, percent(palette[c].b));
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
  for (int band = 0; band < height; band += 6) {
    bool usedColours[16] = {};
    for (int y = band; y < std::min(height, band + 6); ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t c = pixels[static_cast<std::size_t>(y) * width + x];
        if (c < 16) usedColours[c] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!usedColours[c]) continue;
      std::fill(bits.begin(), bits.end(), 0);
      for (int y = band; y < std::min(height, band + 6); ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
          if (row[x] == c) bits[x] = static_cast<std::uint8_t>(bits[x] | (1u << (y - band)));
        }
      }
      int end = width;
      while (end > 0 && bits[end - 1] == 0) --end;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += '#';
      AppendNumber(out, c);
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && bits[x + run] == bits[x]) ++run;
        const char sixel = static_cast<char>(63 + bits[x]);
        if (run > 3) {
          out += '!';
          AppendNumber(out, run);
          out += sixel;
        } else {
          out.append(static_cast<std::size_t>(run), sixel);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
}

}  // namespace platform::modules
