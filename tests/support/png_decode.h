#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Decodes a 640 x 480, 4-bit palette PNG as the png driver writes it,
// checking its chunks and their CRCs with GoogleTest expectations. Returns
// the colour number of every pixel, rows top to bottom; the PLTE chunk's
// bytes go to *palette when it is given.
std::vector<std::uint8_t> DecodePng(const std::string& png, std::string* palette = nullptr);

}  // namespace testsupport
