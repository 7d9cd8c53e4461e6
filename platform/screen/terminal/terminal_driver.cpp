// The terminal driver: the screen drawn with libchafa on the controlling
// terminal (/dev/tty, so the picture shows even when standard output goes
// to a file), and the keys typed there.
//
// While graphics are open the terminal shows its alternate screen with the
// cursor hidden, and its input is raw. Closing graphics, a runtime error and
// the terminating signals all put back exactly the saved state: the restore
// sequence and the saved termios are prepared at the start, so the signal
// path needs nothing but write and tcsetattr.
#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/runtime/fp_mask.h"
#include "platform/screen/terminal/terminal_keys.h"
#include "platform/screen/terminal/terminal_mode.h"
#include "platform/screen/screen_driver.h"

extern char** environ;

namespace platform::modules {
namespace {

using Clock = std::chrono::steady_clock;

// How long KeyPressed waits for a key.
constexpr int kPollMilliseconds = 10;
// How long after an Escape the rest of a key's sequence may still come; a
// lone Escape is the Escape key.
constexpr auto kSequenceWait = std::chrono::milliseconds(30);
// What a terminal that has gone away (hung up) reads as: the end of input.
constexpr char kEndOfInputKey = 0x1A;

// The write end of the pipe that wakes the key wait when the terminal's size
// changes. The handler does nothing but write one byte to it.
volatile int g_resizeWrite = -1;

void OnResize(int) {
  const int saved = errno;
  if (const int fd = g_resizeWrite; fd >= 0) (void)!::write(fd, "r", 1);
  errno = saved;
}

bool WriteAll(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void AppendCursorTo(std::string& out, int row, int column) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, column);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

class TerminalDriver final : public ScreenDriver {
 public:
  ~TerminalDriver() override { Close(); }

  bool Open(const ScreenHost& host) override {
    FpMaskGuard masked;
    screen_ = host.screen;
    palette_ = host.palette;
    host_ = host;
    tty_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_ < 0) return Fail(std::string("no terminal: ") + std::strerror(errno));
    if (::isatty(tty_) != 1) return Fail("/dev/tty is not a terminal");
    // Raw input and a switched screen are only ours to set while we own the
    // terminal; a job in the background would be stopped by tcsetattr.
    if (::tcgetpgrp(tty_) != ::getpgrp()) return Fail("not the terminal's foreground job");
    if (::tcgetattr(tty_, &saved_) != 0)
      return Fail(std::string("cannot read the terminal's mode: ") + std::strerror(errno));

    winsize size{};
    const bool pixelsKnown = ::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0;
    choice_ = ChooseTerminalPicture(environ, pixelsKnown);
    if (!choice_.usable) return Fail("this terminal (TERM=dumb) cannot show a picture");
    info_ = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    if (info_ == nullptr) return Fail("no terminal description");

    if (::pipe2(resizePipe_, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(std::string("no pipe: ") + std::strerror(errno));
    g_resizeWrite = resizePipe_[1];
    struct sigaction onResize {};
    onResize.sa_handler = OnResize;
    onResize.sa_flags = SA_RESTART;
    sigemptyset(&onResize.sa_mask);
    if (::sigaction(SIGWINCH, &onResize, &oldResize_) != 0) return Fail("cannot watch the terminal's size");
    resizeWatched_ = true;

    // Everything the way back needs, ready before anything changes. ST first
    // ends a picture sequence a signal may have cut short.
    restore_ = "\x1b\\\x1b[0m";
    if (choice_.picture == TerminalPicture::Kitty) restore_ += "\x1b_Ga=d\x1b\\";
    restore_ += "\x1b[?25h\x1b[?1049l";

    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Output processing stays as it is: the picture is plain text there.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Each flag goes up before its change, so that a signal in between
    // undoes a change that may have happened; undoing one that has not is
    // harmless.
    rawInput_ = 1;
    if (::tcsetattr(tty_, TCSANOW, &raw) != 0) {
      rawInput_ = 0;
      return Fail(std::string("cannot set raw input: ") + std::strerror(errno));
    }
    switched_ = 1;
    static const char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
    WriteAll(tty_, kEnter, sizeof kEnter - 1);
    dirty_ = resized_ = true;
    return true;
  }

  void Close() override {
    // The flags come down only after their change is undone: a signal in
    // the middle undoes it once more.
    if (switched_ != 0) {
      WriteAll(tty_, restore_.data(), restore_.size());
      switched_ = 0;
    }
    if (rawInput_ != 0) {
      // Keys typed but never read stay here rather than reach the shell.
      ::tcsetattr(tty_, TCSAFLUSH, &saved_);
      rawInput_ = 0;
    }
    if (resizeWatched_) {
      ::sigaction(SIGWINCH, &oldResize_, nullptr);
      resizeWatched_ = false;
    }
    g_resizeWrite = -1;
    for (int& fd : resizePipe_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    if (tty_ >= 0) ::close(tty_);
    tty_ = -1;
    if (info_ != nullptr) {
      FpMaskGuard masked;
      chafa_term_info_unref(info_);
      info_ = nullptr;
    }
    keys_.Clear();
  }

  void RestoreFromSignal() noexcept override {
    if (switched_ != 0) WriteAll(tty_, restore_.data(), restore_.size());
    if (rawInput_ != 0) {
      ::tcflush(tty_, TCIFLUSH);
      ::tcsetattr(tty_, TCSANOW, &saved_);
    }
    switched_ = 0;
    rawInput_ = 0;
  }

  void OnInitGraph() override { dirty_ = true; }
  void OnClearDevice() override { dirty_ = true; }
  void OnLineTo(int, int) override { dirty_ = true; }
  void OnLine(int, int, int, int) override { dirty_ = true; }
  void OnOutTextXY(int, int, std::string_view) override { dirty_ = true; }

  bool HasOwnKeys() const override { return true; }

  void Present() override {
    if (switched_ != 0 && (dirty_ || resized_)) Render();
  }

  bool KeyPressed() override {
    if (!keys_.HasKey() && switched_ != 0) Wait(kPollMilliseconds);
    return keys_.HasKey();
  }

  char ReadKey() override {
    while (!keys_.HasKey() && switched_ != 0) Wait(-1);
    return keys_.HasKey() ? keys_.TakeKey() : kEndOfInputKey;
  }

 private:
  bool Fail(const std::string& why) {
    host_.SayWhy("cannot show the picture on the terminal", why);
    Close();
    return false;
  }

  // Waits up to timeoutMs (-1: for ever) for a key or a change of size, and
  // takes in what came.
  void Wait(int timeoutMs) {
    if (keys_.Waiting()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByte_ + kSequenceWait - Clock::now());
      const int wait = static_cast<int>(std::max<long long>(0, left.count()));
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    pollfd fds[2] = {{tty_, POLLIN, 0}, {resizePipe_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(resizePipe_[0], drain, sizeof drain) > 0) {
      }
      resized_ = true;
      Render();
    }
    if (ready > 0 && fds[0].revents != 0) TakeInput();
    if (keys_.Waiting() && Clock::now() - lastByte_ >= kSequenceWait) keys_.Flush();
  }

  void TakeInput() {
    char buf[256];
    const ssize_t n = ::read(tty_, buf, sizeof buf);
    if (n > 0) {
      keys_.Feed(buf, static_cast<std::size_t>(n));
      lastByte_ = Clock::now();
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal has gone. Like the end of standard input this is one key
    // press after everything before it: the first look finds nothing (so a
    // wait's emptying of the buffer ends), the next one finds the key.
    if (hungUpSeen_) {
      const char key = kEndOfInputKey;
      keys_.Feed(&key, 1);
    }
    hungUpSeen_ = !hungUpSeen_;
  }

  // Draws the whole screen, fitted to the terminal's present size.
  void Render() {
    FpMaskGuard masked;
    winsize size{};
    if (::ioctl(tty_, TIOCGWINSZ, &size) != 0) size = {};
    const int columns = size.ws_col > 0 ? size.ws_col : 80;
    const int rows = size.ws_row > 0 ? size.ws_row : 24;
    const bool pixelsKnown = size.ws_xpixel > 0 && size.ws_ypixel > 0;
    const int cellWidth = pixelsKnown ? std::max(1, size.ws_xpixel / columns) : 10;
    const int cellHeight = pixelsKnown ? std::max(1, size.ws_ypixel / rows) : 20;
    const bool symbols = choice_.picture == TerminalPicture::Symbols;
    // A picture in pixels that reached the bottom row would scroll the
    // screen when the cursor moves on below it.
    const int usableRows = symbols ? rows : std::max(1, rows - 1);

    gint width = columns;
    gint height = usableRows;
    chafa_calc_canvas_geometry(kScreenWidth, kScreenHeight, &width, &height,
                               static_cast<gfloat>(cellWidth) / static_cast<gfloat>(cellHeight), TRUE, FALSE);
    width = std::clamp<gint>(width, 1, columns);
    height = std::clamp<gint>(height, 1, usableRows);

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width, height);
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    // A picture in pixels has exactly the palette colours: nothing to
    // enhance. In characters the enhancement keeps thin dark lines visible.
    chafa_canvas_config_set_preprocessing_enabled(config, symbols ? TRUE : FALSE);
    ChafaSymbolMap* map = nullptr;
    switch (choice_.picture) {
      case TerminalPicture::Symbols:
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
        map = chafa_symbol_map_new();
        if (choice_.unicode) {
          chafa_symbol_map_add_by_tags(
              map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_DIAGONAL));
          chafa_symbol_map_remove_by_tags(
              map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS));
        } else {
          chafa_symbol_map_add_by_tags(map, CHAFA_SYMBOL_TAG_ASCII);
        }
        chafa_canvas_config_set_symbol_map(config, map);
        break;
      case TerminalPicture::Sixel:
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        break;
      case TerminalPicture::Kitty:
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_KITTY);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        break;
      case TerminalPicture::Iterm2:
        chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_ITERM2);
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
        break;
    }

    // Symbols are matched against the full picture. A picture in pixels is
    // handed over at the size it will have, scaled here by nearest
    // neighbour: scaled by chafa, one-pixel lines would come out blurred.
    const int pictureWidth = symbols ? kScreenWidth : width * cellWidth;
    const int pictureHeight = symbols ? kScreenHeight : height * cellHeight;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(pictureWidth) * pictureHeight * 3);
    std::uint8_t* pixel = rgb.data();
    for (int y = 0; y < pictureHeight; ++y) {
      const int sy = static_cast<int>(static_cast<long>(y) * kScreenHeight / pictureHeight);
      for (int x = 0; x < pictureWidth; ++x) {
        const int sx = static_cast<int>(static_cast<long>(x) * kScreenWidth / pictureWidth);
        const Rgb& c = palette_[screen_->At(sx, sy) & 15u];
        *pixel++ = c.r;
        *pixel++ = c.g;
        *pixel++ = c.b;
      }
    }
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), pictureWidth, pictureHeight, pictureWidth * 3);
    GString* picture = chafa_canvas_print(canvas, info_);

    std::string out;
    out.reserve(picture->len + 4096);
    if (resized_) {
      out += "\x1b[0m\x1b[2J";
      if (choice_.picture == TerminalPicture::Kitty) out += "\x1b_Ga=d\x1b\\";
    }
    const int top = (usableRows - height) / 2 + 1;
    const int left = (columns - width) / 2 + 1;
    if (symbols) {
      // Row by row, each placed on its own: no line end can scroll the screen.
      const std::string_view text(picture->str, picture->len);
      std::size_t start = 0;
      for (int row = 0; row < height && start <= text.size(); ++row) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        AppendCursorTo(out, top + row, left);
        out.append(text.substr(start, end - start));
        start = end + 1;
      }
      out += "\x1b[0m";
    } else {
      AppendCursorTo(out, top, left);
      out.append(picture->str, picture->len);
    }
    g_string_free(picture, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    if (map != nullptr) chafa_symbol_map_unref(map);
    WriteAll(tty_, out.data(), out.size());
    dirty_ = resized_ = false;
  }

  const Framebuffer* screen_ = nullptr;
  const Rgb* palette_ = nullptr;
  ScreenHost host_{};
  int tty_ = -1;
  termios saved_{};
  // The state to undo: raw input, and the alternate screen with the cursor off.
  volatile sig_atomic_t rawInput_ = 0;
  volatile sig_atomic_t switched_ = 0;
  int resizePipe_[2] = {-1, -1};
  struct sigaction oldResize_ {};
  bool resizeWatched_ = false;
  TerminalChoice choice_;
  ChafaTermInfo* info_ = nullptr;
  std::string restore_;
  bool dirty_ = true;    // the screen changed since it was last drawn
  bool resized_ = true;  // the terminal must be cleared first
  TerminalKeys keys_;
  Clock::time_point lastByte_{};
  bool hungUpSeen_ = false;
};

}  // namespace
}  // namespace platform::modules

extern "C" __attribute__((visibility("default"))) platform::ScreenDriver* circles_create_screen_driver(int abi) {
  if (abi != platform::kScreenModuleAbi) return nullptr;
  return new (std::nothrow) platform::modules::TerminalDriver();
}
