// The png driver: the screen as a 4-bit palette PNG, written when graphics
// close.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/screen/drivers.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

// zlib is loaded when a picture is first wanted, so that runs with the other
// drivers never map it (the program starts faster without it).
struct Zlib {
  decltype(&::compressBound) compressBound = nullptr;
  decltype(&::compress2) compress2 = nullptr;
  decltype(&::crc32) crc32 = nullptr;
  std::string error;  // why it could not be loaded
};

const Zlib& LoadZlib() {
  static const Zlib lib = [] {
    Zlib z;
    // Library constructors run here and may raise floating-point flags.
    FpMaskGuard masked;
    void* handle = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      z.error = why != nullptr ? why : "libz.so.1 cannot be loaded";
      return z;
    }
    z.compressBound = reinterpret_cast<decltype(&::compressBound)>(::dlsym(handle, "compressBound"));
    z.compress2 = reinterpret_cast<decltype(&::compress2)>(::dlsym(handle, "compress2"));
    z.crc32 = reinterpret_cast<decltype(&::crc32)>(::dlsym(handle, "crc32"));
    if (z.compressBound == nullptr || z.compress2 == nullptr || z.crc32 == nullptr) {
      z.compressBound = nullptr;
      z.error = "libz.so.1 lacks compress2, compressBound or crc32";
    }
    return z;
  }();
  return lib;
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void PutChunk(const Zlib& z, std::vector<unsigned char>& out, const char type[4], const unsigned char* data,
              std::size_t size) {
  PutU32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  const uLong crc = z.crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

class PngDriver final : public ScreenDriver {
 public:
  explicit PngDriver(std::string_view file) : file_(file) {}

  bool Open(const ScreenHost& host) override {
    screen_ = host.screen;
    // Without zlib no picture could be written: graphics do not start.
    if (const Zlib& z = LoadZlib(); z.compressBound == nullptr) {
      host.SayWhy("the png driver needs zlib", z.error);
      return false;
    }
    if (file_ == "-") {
      fd_ = STDOUT_FILENO;
      return true;
    }
    // Created now, so that a path that cannot be written stops the start of
    // graphics rather than the end of the run.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      host.SayWhy("cannot write the picture to " + Shown(file_), std::strerror(errno));
      return false;
    }
    owns_ = true;
    return true;
  }

  void Close() override {
    int err = WritePng(fd_, *screen_);
    if (owns_ && ::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err != 0) RuntimeError(ErrorNumberFor(err));
  }

 private:
  std::string file_;
  const Framebuffer* screen_ = nullptr;
  int fd_ = -1;
  bool owns_ = false;
};

}  // namespace

int WritePng(int fd, const Framebuffer& screen) {
  const Zlib& z = LoadZlib();
  if (z.compressBound == nullptr) return ELIBACC;
  // Rows of two pixels per byte, each behind its filter byte 0.
  constexpr std::size_t kRowBytes = kScreenWidth / 2 + 1;
  std::vector<unsigned char> raw(kRowBytes * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    unsigned char* row = raw.data() + static_cast<std::size_t>(y) * kRowBytes;
    row[0] = 0;
    for (int x = 0; x < kScreenWidth; x += 2) {
      row[1 + x / 2] = static_cast<unsigned char>((screen.At(x, y) << 4) | screen.At(x + 1, y));
    }
  }
  std::vector<unsigned char> packed;
  {
    FpMaskGuard masked;
    uLongf size = z.compressBound(static_cast<uLong>(raw.size()));
    packed.resize(size);
    if (z.compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return ENOMEM;
    packed.resize(size);
  }

  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[13];
  const std::uint32_t w = kScreenWidth, h = kScreenHeight;
  const unsigned char ihdr[13] = {static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                  static_cast<unsigned char>(w >> 8),  static_cast<unsigned char>(w),
                                  static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                  static_cast<unsigned char>(h >> 8),  static_cast<unsigned char>(h),
                                  4 /* bit depth */, 3 /* palette */, 0, 0, 0};
  std::memcpy(header, ihdr, sizeof header);
  PutChunk(z, out, "IHDR", header, sizeof header);
  unsigned char plte[16 * 3];
  for (std::size_t i = 0; i < 16; ++i) {
    plte[i * 3] = kPalette[i].r;
    plte[i * 3 + 1] = kPalette[i].g;
    plte[i * 3 + 2] = kPalette[i].b;
  }
  PutChunk(z, out, "PLTE", plte, sizeof plte);
  PutChunk(z, out, "IDAT", packed.data(), packed.size());
  PutChunk(z, out, "IEND", nullptr, 0);

  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::unique_ptr<ScreenDriver> MakePngDriver(std::string_view file) { return std::make_unique<PngDriver>(file); }

}  // namespace platform
