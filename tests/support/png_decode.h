#pragma once

// PNG decoding for the tests: the png driver's pictures and any PNG as RGB.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Decodes a 640 x 480, 4-bit palette PNG as the png driver writes it,
// through libpng (which checks every chunk and its CRC), with GoogleTest
// expectations on its form. Returns the colour number of every pixel, rows
// top to bottom; the PLTE chunk's bytes go to *palette when it is given.
std::vector<std::uint8_t> DecodePng(const std::string& png, std::string* palette = nullptr);

// Any PNG as 8-bit RGB, rows top to bottom: palette, grey and 16-bit
// pictures expanded, transparency composed onto white. Width and height 0
// (and a failed expectation) when libpng cannot read it.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
};
RgbPicture DecodePngRgb(const std::string& png);

// Ink (dark pixels) in the left half of a band of rows inside a plotted
// page's frame: rows 3 to 30 from the top, or from the bottom. Where the
// report stands on hp2xx's picture of a job.
int InkInBand(const RgbPicture& picture, bool top);

}  // namespace testsupport
