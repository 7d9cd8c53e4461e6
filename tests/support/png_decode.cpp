#include "png_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace testsupport {

std::vector<std::uint8_t> DecodePng(const std::string& png, std::string* palette) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::size_t pos = 8;
  std::string idat;
  auto u32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  while (pos + 8 <= png.size()) {
    const std::uint32_t len = u32(pos);
    const std::string type = png.substr(pos + 4, 4);
    const std::string data = png.substr(pos + 8, len);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + pos + 4), len + 4);
    EXPECT_EQ(crc, u32(pos + 8 + len)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(u32(pos + 8), 640u);
      EXPECT_EQ(u32(pos + 12), 480u);
      EXPECT_EQ(data[8], 4);  // bit depth
      EXPECT_EQ(data[9], 3);  // palette
    }
    if (type == "PLTE" && palette != nullptr) *palette = data;
    if (type == "IDAT") idat += data;
    pos += 12 + len;
  }
  std::vector<std::uint8_t> raw(321 * 480 + 64);
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
  EXPECT_EQ(size, 321u * 480u);
  std::vector<std::uint8_t> pixels(640 * 480);
  for (int y = 0; y < 480; ++y) {
    EXPECT_EQ(raw[y * 321], 0);
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t b = raw[y * 321 + 1 + x / 2];
      pixels[y * 640 + x] = x % 2 == 0 ? b >> 4 : b & 15;
    }
  }
  return pixels;
}

}  // namespace testsupport
