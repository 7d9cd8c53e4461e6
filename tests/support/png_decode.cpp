// PNG decoding for the tests, through libpng, with checks of the form.

#include "png_decode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace testsupport {
namespace {

// The file in memory, read by libpng from the start.
struct Source {
  // Held as a pointer, so the string given to Reader must outlive it.
  const std::string* bytes;
  std::size_t at = 0;
};

// libpng calls this for each stretch of bytes it wants. png_error does not return, so a request
// past the end never reaches the copy: with 12 bytes in all and 8 read, a request for 8 more fails
// as 16 > 12.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->at + size > source->bytes->size()) png_error(png, "the file ends too early");
  std::memcpy(out, source->bytes->data() + source->at, size);
  source->at += size;
}

// libpng's complaint, kept for the failure message.
void OnError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  *why = message;
  // libpng requires that its error handler does not return. The jump lands at the setjmp in
  // ReadAll, so the message has to be stored before it.
  png_longjmp(png, 1);
}
// Warnings are dropped, so a picture that causes nothing worse still decodes.
void OnWarning(png_structp, png_const_charp) {}

// One decoding, its structures freed whatever happens.
class Reader {
 public:
  explicit Reader(const std::string& file) : source_{&file} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why_, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    // libpng keeps the addresses of source_ and why_, so a Reader has to stay where it was made.
    if (png_ != nullptr) png_set_read_fn(png_, &source_, ReadFromMemory);
  }
  ~Reader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  const std::string& why() const { return why_; }

 private:
  Source source_;
  std::string why_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Reads the header, sets up the transformations `prepare` asks for and reads
// every row into `rows`; false (after libpng's longjmp) when the file is
// broken. No object with a destructor is made here after setjmp.
template <typename Prepare>
bool ReadAll(Reader& r, std::vector<std::uint8_t>& pixels, std::size_t& rowBytes, Prepare prepare) {
  if (!r.ok()) return false;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(r.png())) != 0) return false;
  png_read_info(r.png(), r.info());
  prepare();
  // Has to follow prepare(): it works the requested transformations into the info, and the row
  // length read next depends on them. A row of 640 pixels takes 320 bytes at 4 bits, but 2560 as
  // RGBA.
  png_read_update_info(r.png(), r.info());
  rowBytes = png_get_rowbytes(r.png(), r.info());
  const png_uint_32 height = png_get_image_height(r.png(), r.info());
  pixels.assign(rowBytes * height, 0);
  rows.resize(height);
  // These pointers lead into pixels, which must not be resized until the image is read.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
  png_read_image(r.png(), rows.data());
  png_read_end(r.png(), nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> DecodePng(const std::string& png, std::string* palette) {
  Reader r(png);
  std::vector<std::uint8_t> packed;
  std::size_t rowBytes = 0;
  if (!ReadAll(r, packed, rowBytes, [] {})) {
    ADD_FAILURE() << "libpng cannot read the picture: " << r.why();
    return {};
  }
  EXPECT_EQ(png_get_image_width(r.png(), r.info()), 640u);
  EXPECT_EQ(png_get_image_height(r.png(), r.info()), 480u);
  EXPECT_EQ(png_get_bit_depth(r.png(), r.info()), 4);
  EXPECT_EQ(png_get_color_type(r.png(), r.info()), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_interlace_type(r.png(), r.info()), PNG_INTERLACE_NONE);
  png_colorp colours = nullptr;
  int count = 0;
  // colours points into memory the Reader owns. Without a PLTE chunk count stays 0 and *palette
  // ends up empty; 16 entries give 48 bytes.
  EXPECT_NE(png_get_PLTE(r.png(), r.info(), &colours, &count), 0u);
  if (palette != nullptr) {
    palette->clear();
    for (int i = 0; i < count; ++i) {
      palette->push_back(static_cast<char>(colours[i].red));
      palette->push_back(static_cast<char>(colours[i].green));
      palette->push_back(static_cast<char>(colours[i].blue));
    }
  }
  // The expectations above record a failure and go on, so this check is what keeps the unpacking
  // loop inside packed.
  if (rowBytes != 320 || packed.size() != 320u * 480u) {
    ADD_FAILURE() << "not 640 x 480 at 4 bits: " << rowBytes << " bytes a row";
    return {};
  }
  std::vector<std::uint8_t> pixels(640 * 480);
  for (std::size_t y = 0; y < 480; ++y) {
    for (std::size_t x = 0; x < 640; ++x) {
      // Two pixels share a byte, the left one in the high half: 0x3A gives 3, then 10.
      const std::uint8_t b = packed[y * 320 + x / 2];
      pixels[y * 640 + x] = x % 2 == 0 ? b >> 4 : b & 15;
    }
  }
  return pixels;
}

RgbPicture DecodePngRgb(const std::string& png) {
  Reader r(png);
  std::vector<std::uint8_t> rgba;
  std::size_t rowBytes = 0;
  const bool read = ReadAll(r, rgba, rowBytes, [&] {
    // Together these bring any colour type to four bytes a pixel, which the loop below counts on;
    // pixels without transparency of their own get alpha 255.
    png_set_expand(r.png());
    png_set_strip_16(r.png());
    png_set_gray_to_rgb(r.png());
    png_set_add_alpha(r.png(), 0xFF, PNG_FILLER_AFTER);
  });
  if (!read) {
    ADD_FAILURE() << "libpng cannot read the picture: " << r.why();
    return {};
  }
  RgbPicture pic;
  pic.width = static_cast<int>(png_get_image_width(r.png(), r.info()));
  pic.height = static_cast<int>(png_get_image_height(r.png(), r.info()));
  pic.rgb.resize(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 3);
  for (std::size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
    const unsigned alpha = rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // The 127 rounds to the nearest value: black at alpha 128 gives (0 + 32385 + 127) / 255 =
      // 127, and alpha 0 gives 255 whatever the colour.
      pic.rgb[o + c] = static_cast<std::uint8_t>((rgba[i + c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
    }
  }
  return pic;
}

int InkInBand(const RgbPicture& picture, bool top) {
  int ink = 0;
  for (int row = 3; row <= 30; ++row) {
    // Counted from the bottom, row 3 of a picture 480 high is y = 476. The picture needs at least
    // 31 rows, unless its width is 0 as after a failed decoding: then the inner loop never runs.
    const int y = top ? row : picture.height - 1 - row;
    for (int x = 4; x < picture.width / 2; ++x) {
      const std::uint8_t* p = &picture.rgb[3 * (static_cast<std::size_t>(y) * picture.width + x)];
      // Dark is a mean below 128: (127, 128, 128) adds up to 383 and counts, (128, 128, 128) does
      // not.
      if (p[0] + p[1] + p[2] < 3 * 128) ++ink;
    }
  }
  return ink;
}

}  // namespace testsupport
