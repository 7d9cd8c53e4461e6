// The png driver: the screen as a 4-bit palette PNG, written when graphics
// close.
#include <dlfcn.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/io/file_replacement.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"
#include "platform/screen/drivers.h"

namespace platform {
namespace {

// libpng is loaded when a picture is first wanted, so that runs with the
// other drivers never map it (nor zlib, which it brings): the program starts
// faster without them.
struct Libpng {
  decltype(&::png_create_write_struct) create_write_struct = nullptr;
  decltype(&::png_create_info_struct) create_info_struct = nullptr;
  decltype(&::png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&::png_set_write_fn) set_write_fn = nullptr;
  decltype(&::png_set_IHDR) set_IHDR = nullptr;
  decltype(&::png_set_PLTE) set_PLTE = nullptr;
  decltype(&::png_set_filter) set_filter = nullptr;
  decltype(&::png_set_compression_level) set_compression_level = nullptr;
  decltype(&::png_set_compression_strategy) set_compression_strategy = nullptr;
  decltype(&::png_set_compression_mem_level) set_compression_mem_level = nullptr;
  decltype(&::png_write_info) write_info = nullptr;
  decltype(&::png_write_row) write_row = nullptr;
  decltype(&::png_write_end) write_end = nullptr;
  bool ok = false;
  std::string error;  // why it could not be loaded
};

constexpr const char* kLibpng = "libpng16.so.16";

const Libpng& LoadLibpng() {
  static const Libpng lib = [] {
    Libpng p;
    void* handle = nullptr;
    {
      // Library constructors run here and may raise floating-point flags.
      FpMaskGuard masked;
      handle = ::dlopen(kLibpng, RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
      const char* why = ::dlerror();
      p.error = why != nullptr ? why : std::string(kLibpng) + " cannot be loaded";
      return p;
    }
    bool all = true;
    const auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
      all = all && fn != nullptr;
    };
    find(p.create_write_struct, "png_create_write_struct");
    find(p.create_info_struct, "png_create_info_struct");
    find(p.destroy_write_struct, "png_destroy_write_struct");
    find(p.set_write_fn, "png_set_write_fn");
    find(p.set_IHDR, "png_set_IHDR");
    find(p.set_PLTE, "png_set_PLTE");
    find(p.set_filter, "png_set_filter");
    find(p.set_compression_level, "png_set_compression_level");
    find(p.set_compression_strategy, "png_set_compression_strategy");
    find(p.set_compression_mem_level, "png_set_compression_mem_level");
    find(p.write_info, "png_write_info");
    find(p.write_row, "png_write_row");
    find(p.write_end, "png_write_end");
    p.ok = all;
    if (!all) p.error = std::string(kLibpng) + " lacks a function the png driver needs";
    return p;
  }();
  return lib;
}

// libpng's output goes into memory and then to the file in one piece.
struct PngOutput {
  std::vector<unsigned char> bytes;
  int error = 0;
};
PngOutput* g_pngOutput = nullptr;

void AppendPngBytes(png_structp, png_bytep data, std::size_t size) {
  if (g_pngOutput->error != 0) return;
  try {
    g_pngOutput->bytes.insert(g_pngOutput->bytes.end(), data, data + size);
  } catch (...) {
    g_pngOutput->error = ENOMEM;
  }
}

void FlushNothing(png_structp) {}

// libpng reports its errors by not returning: it comes back through this
// jump to Encode.
std::jmp_buf g_pngFailed;
[[noreturn]] void OnPngError(png_structp, png_const_charp) { std::longjmp(g_pngFailed, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// The picture: 4 bits per pixel, the palette of the screen, rows unfiltered
// and compressed by runs at zlib's fastest level (the screen is mostly black
// and mostly long runs: about 1.5 times the size of zlib's best effort, in a
// small part of its time). Returns 0 or an error number. Nothing in this
// frame may need a destructor: an error of libpng leaves it by longjmp.
int Encode(const Libpng& lib, const Framebuffer& screen, const png_color* palette, PngOutput& out) {
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (png == nullptr) return ENOMEM;
  png_infop info = lib.create_info_struct(png);
  if (info == nullptr) {
    lib.destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  g_pngOutput = &out;
  if (setjmp(g_pngFailed) != 0) {
    lib.destroy_write_struct(&png, &info);
    g_pngOutput = nullptr;
    return ENOMEM;
  }
  lib.set_write_fn(png, nullptr, AppendPngBytes, FlushNothing);
  lib.set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.set_PLTE(png, info, palette, 16);
  lib.set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  lib.set_compression_level(png, 1);
  lib.set_compression_strategy(png, Z_RLE);
  // Runs need no hash table to speak of; blocks of 2048 symbols keep the
  // Huffman codes close to the picture's rows.
  lib.set_compression_mem_level(png, 5);
  lib.write_info(png, info);
  // One row at a time, two pixels to a byte, the left one in the high
  // nibble.
  png_byte row[kScreenWidth / 2];
  const std::uint8_t* pixel = screen.pixels.data();
  for (int y = 0; y < kScreenHeight; ++y, pixel += kScreenWidth) {
    for (std::size_t i = 0; i < sizeof row; ++i) {
      row[i] = static_cast<png_byte>((pixel[2 * i] << 4) | (pixel[2 * i + 1] & 15));
    }
    lib.write_row(png, row);
  }
  lib.write_end(png, info);
  lib.destroy_write_struct(&png, &info);
  g_pngOutput = nullptr;
  return out.error;
}

class PngDriver final : public ScreenDriver {
 public:
  explicit PngDriver(std::string_view file) : file_name_(file) {}

  bool Open(const ScreenHost& host) override {
    screen_ = host.screen;
    // Without libpng no picture could be written: graphics do not start.
    if (const Libpng& lib = LoadLibpng(); !lib.ok) {
      host.SayWhy("the png driver needs libpng", lib.error);
      return false;
    }
    if (file_name_ == "-") {
      fd_ = STDOUT_FILENO;
      return true;
    }
    // Opened now, so that a path that cannot be written stops the start of
    // graphics rather than the end of the run; a regular file takes the
    // picture's name only once the picture is written whole, so that a run
    // that ends before then leaves an earlier picture as it was.
    if (const int err = file_.Open(file_name_); err != 0) {
      host.SayWhy("cannot write the picture to " + Shown(file_name_), std::strerror(err));
      return false;
    }
    fd_ = file_.Fd();
    return true;
  }

  void Close() override {
    int err = WritePng(fd_, *screen_);
    if (file_name_ != "-") {
      if (err == 0) {
        err = file_.Close();
      } else {
        file_.Abandon();
      }
    }
    fd_ = -1;
    if (err == 0) return;
    Say("cannot write the picture to " + (file_name_ == "-" ? std::string("standard output") : Shown(file_name_)) +
        ": " + std::strerror(err));
    RuntimeError(ErrorNumberFor(err));
  }

 private:
  std::string file_name_;
  FileReplacement file_;
  const Framebuffer* screen_ = nullptr;
  int fd_ = -1;
};

}  // namespace

int WritePng(int fd, const Framebuffer& screen) {
  const Libpng& lib = LoadLibpng();
  if (!lib.ok) return ELIBACC;
  png_color palette[16];
  for (std::size_t i = 0; i < 16; ++i) palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  PngOutput out;
  out.bytes.reserve(16384);
  int err = 0;
  {
    FpMaskGuard masked;
    err = Encode(lib, screen, palette, out);
  }
  if (err != 0) return err;
  return WriteAll(fd, std::string_view(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size()));
}

std::unique_ptr<ScreenDriver> MakePngDriver(std::string_view file) { return std::make_unique<PngDriver>(file); }

}  // namespace platform
