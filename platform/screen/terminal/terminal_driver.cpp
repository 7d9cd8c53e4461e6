// The terminal driver: the screen drawn on the controlling terminal
// (/dev/tty, so the picture shows even when standard output goes to a file),
// the keys typed there, and the wait for them.
//
// While graphics are open the terminal shows its alternate screen with the
// cursor hidden, and its input is raw (terminal_tty: taken and given back,
// on a stop signal too; on continue the driver takes the terminal again and
// draws the picture anew). What the terminal can show is asked at the start
// (terminal_query, terminal_mode); where picture and text go is
// terminal_layout's.
//
// The picture: sixel graphics (sixel.cpp, in the sixteen colour registers
// every sixel terminal has), kitty or iTerm2 images, or characters in
// sixteen colours, those three by libchafa. Pictures in pixels are shown at
// the largest whole multiple of the screen that fits, so every pixel stays
// sharp. Where the picture is shown in characters, or in pixels below its
// size, the text the program wrote is written as text on top of it.
#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/runtime/fp_mask.h"
#include "platform/runtime/signal_safe.h"
#include "platform/screen/screen_driver.h"
#include "platform/screen/shrink.h"
#include "platform/screen/terminal/sixel.h"
#include "platform/screen/terminal/terminal_keys.h"
#include "platform/screen/terminal/terminal_layout.h"
#include "platform/screen/terminal/terminal_mode.h"
#include "platform/screen/terminal/terminal_query.h"
#include "platform/screen/terminal/terminal_tty.h"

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

void AppendCursorTo(std::string& out, int row, int column) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, column);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

// The terminal's colour for a palette colour: the PC's order is blue, green,
// red in the low bits, the terminal's red, green, blue.
int AnsiColour(int colour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[colour & 7];
}

void AppendForeground(std::string& out, int colour) {
  out += "\x1b[0;";
  out += std::to_string(((colour & 8) != 0 ? 90 : 30) + AnsiColour(colour));
  out += ";40m";
}

// One byte of the screen's text (Latin-1) as the terminal shows it.
void AppendCharacter(std::string& out, unsigned char c, bool unicode) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
    out += ' ';  // the font's blank glyphs
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (!unicode) {
    out += '?';
  } else if (c == 0xA0) {
    out += ' ';
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class TerminalDriver final : public TextKeepingDriver {
 public:
  ~TerminalDriver() override { Close(); }

  bool Open(const ScreenHost& host) override {
    FpMaskGuard masked;
    screen_ = host.screen;
    palette_ = host.palette;
    host_ = host;
    if (const std::string why = tty_.Open(); !why.empty()) return Fail(why);
    if (!ChafaTermInfo_()) return Fail("no terminal description");
    {
      TerminalPicture picture{};
      bool unknown = false;
      (void)PictureOverride(environ, picture, unknown);
      if (unknown)
        host_.SayWhy("CIRCLES_TERMINAL_GRAPHICS is not used", "it names none of kitty, iterm, sixel, symbols");
    }
    if (!ChooseTerminalPicture(environ, nullptr, false).usable) {
      static constexpr char kNoPicture[] = "this terminal (TERM=dumb) cannot show a picture";
      if (host_.showsNoPicture != nullptr) host_.showsNoPicture(kNoPicture);
      return Fail(kNoPicture);
    }

    if (const std::string why = tty_.Watch(); !why.empty()) return Fail(why);
    // Under a CPU-time limit, libchafa's workers on every core would use up
    // the time between the limit's warning and its kill while the program's
    // thread gives the terminal back: one worker leaves that thread its share.
    if (rlimit cpu{}; ::getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_cur != RLIM_INFINITY) chafa_set_n_threads(1);

    if (!tty_.Take()) return Fail(std::string("cannot set raw input: ") + std::strerror(errno));
    if (ShouldAskTerminal(environ)) AskTerminal(tty_.fd(), keys_, [this] { TakeInput(); });
    const TerminalAnswers& answers = keys_.answers();
    const bool asked = answers.deviceAttributes || answers.kittyGraphics;
    choice_ = ChooseTerminalPicture(environ, asked ? &answers : nullptr, MeasuredGrid().cellPixelsKnown);
    tty_.PrepareRestore(choice_.picture == TerminalPicture::Kitty);
    // NO_COLOR, set and not empty, asks for text without colours.
    const char* noColour = std::getenv("NO_COLOR");
    noColour_ = noColour != nullptr && noColour[0] != '\0';
    dirty_ = resized_ = true;
    textBeyond_ = closing_ = false;
    ignored_.clear();
    return true;
  }

  // The picture ends: its texts are to stay on the terminal's own screen.
  void OnCloseGraph() override { closing_ = true; }

  void Close() override {
    // What the terminal said and the picture could not use, said once the
    // terminal is back, where it shows.
    const std::string ignored = std::move(ignored_);
    ignored_.clear();
    tty_.Close(closing_ && host_.keepTexts ? TextsAsLines() : std::string());
    closing_ = false;
    if (!ignored.empty() && host_.tell != nullptr) {
      const std::string line = ignored + ": beyond any picture, not used";
      host_.tell(line.c_str());
    }
    if (info_ != nullptr) {
      FpMaskGuard masked;
      chafa_term_info_unref(info_);
      info_ = nullptr;
    }
    keys_.Clear();
    texts_.clear();
  }

  void RestoreFromSignal() noexcept override { tty_.GiveBack(true); }


  void Present() override {
    if (tty_.screenIsOurs() && (dirty_ || resized_)) Render();
  }

  bool KeyPressed() override {
    if (!keys_.HasKey() && tty_.fd() >= 0) WaitForInput(kPollMilliseconds);
    return keys_.HasKey();
  }

  char ReadKey() override {
    while (!keys_.HasKey() && tty_.fd() >= 0) WaitForInput(-1);
    return keys_.HasKey() ? keys_.TakeKey() : kEndOfInputKey;
  }

 private:
  bool Fail(const std::string& why) {
    host_.SayWhy("cannot show the picture on the terminal", why);
    Close();
    return false;
  }

  // chafa's description of this terminal, with the sequences of every
  // protocol it may be asked to speak after all.
  bool ChafaTermInfo_() {
    ChafaTermDb* db = chafa_term_db_get_default();
    info_ = chafa_term_db_detect(db, environ);
    if (info_ == nullptr) return false;
    if (ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db)) {
      chafa_term_info_supplement(info_, fallback);
      chafa_term_info_unref(fallback);
    }
    return true;
  }

  // The terminal's size now and its cells' size in pixels; a size that was
  // not used is noted for the close.
  TerminalGrid MeasuredGrid() {
    winsize size{};
    if (::ioctl(tty_.fd(), TIOCGWINSZ, &size) != 0) size = {};
    TerminalGrid grid = MeasureTerminal(size, keys_.answers());
    if (!grid.ignored.empty() && ignored_.empty()) ignored_ = grid.ignored;
    return grid;
  }

  // The texts as lines of the terminal's own screen, in their order from
  // the top (and from the left on one row), in the terminal's colours.
  std::string TextsAsLines() const {
    std::vector<const ShownText*> order;
    for (const ShownText& t : texts_) order.push_back(&t);
    std::stable_sort(order.begin(), order.end(), [](const ShownText* a, const ShownText* b) {
      return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::string lines;
    for (const ShownText* t : order) {
      for (const char c : t->text) AppendCharacter(lines, static_cast<unsigned char>(c), choice_.unicode);
      lines += '\n';
    }
    return lines;
  }

  // Waits up to timeoutMs (-1: for ever) for a key, a change of size or a
  // continue, and takes in what came.
  void WaitForInput(int timeoutMs) {
    if (keys_.Waiting()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByte_ + kSequenceWait - Clock::now());
      const int wait = static_cast<int>(std::max<long long>(0, left.count()));
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    // Stopped and continued in the background, the program waits for the
    // terminal without touching it.
    const bool mine = tty_.inputIsRaw();
    pollfd fds[2] = {{tty_.wakeFd(), POLLIN, 0}, {mine ? tty_.fd() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) TakeWake();
    if (ready > 0 && fds[1].revents != 0) TakeInput();
    if (keys_.Waiting() && Clock::now() - lastByte_ >= kSequenceWait) keys_.Flush();
  }

  void TakeWake() {
    const auto [resize, resume] = tty_.TakeWakes();
    if (resume) {
      // Take the terminal again: the shell has had it meanwhile. From the
      // background this stops the program again, until it is brought back.
      if (!tty_.Take()) return;
    }
    if (resize || resume) {
      resized_ = true;
      if (tty_.screenIsOurs()) Render();
    }
  }

  void TakeInput() {
    char buf[256];
    const ssize_t n = ::read(tty_.fd(), buf, sizeof buf);
    if (n > 0) {
      keys_.Feed(buf, static_cast<std::size_t>(n));
      lastByte_ = Clock::now();
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // A read from the background with SIGTTIN held off: not the end.
    if (n < 0 && errno == EIO && ::tcgetpgrp(tty_.fd()) != ::getpgrp()) return;
    // The terminal has gone. Like the end of standard input this is one key
    // press after everything before it: the first look finds nothing (so a
    // wait's emptying of the buffer ends), the next one finds the key.
    if (hungUpSeen_) {
      const char key = kEndOfInputKey;
      keys_.Feed(&key, 1);
    }
    hungUpSeen_ = !hungUpSeen_;
  }

  // ---------------------------------------------------------------- drawing

  // Draws the whole screen, fitted to the terminal's present size.
  void Render() {
    FpMaskGuard masked;
    const Layout layout = LayOut(MeasuredGrid(), choice_.picture, keys_.answers());
    std::string out;
    // Text that went beyond the picture last time is cleared with the rest.
    if (resized_ || textBeyond_) {
      out += "\x1b[0m\x1b[2J";
      if (choice_.picture == TerminalPicture::Kitty) out += "\x1b_Ga=d\x1b\\";
    }
    {
      // No signal is held back here: libchafa works in a thread of its own
      // (WithoutSignals), and one that comes meanwhile ends the run at once.
      const std::vector<std::uint8_t> screen = ScreenPixels(layout);
      // Where the texts go, worked out once for the picture and the text.
      const std::vector<TextRun> runs = layout.textAsText ? TextRuns(layout, texts_) : std::vector<TextRun>{};
      textBeyond_ = std::any_of(runs.begin(), runs.end(),
                                [&](const TextRun& r) { return r.column < 0 || r.column + r.length > layout.width; });
      if (choice_.picture == TerminalPicture::Symbols) {
        AppendSymbols(out, layout, screen);
      } else {
        const std::vector<std::uint8_t> picture = PicturePixels(layout, screen, runs);
        AppendCursorTo(out, layout.top, layout.left);
        if (choice_.picture == TerminalPicture::Sixel) {
          AppendSixels(out, picture, layout.width * layout.cellWidth, layout.height * layout.cellHeight, palette_);
        } else {
          AppendChafaImage(out, layout, picture);
        }
      }
      if (layout.textAsText) AppendTexts(out, layout, runs);
    }
    tty_.WhileOurs(out);
    dirty_ = resized_ = false;
  }

  // The screen's colour numbers; where its text is written as text, without
  // the text's glyphs.
  std::vector<std::uint8_t> ScreenPixels(const Layout& layout) const {
    if (layout.textAsText) return PixelsWithoutTexts(host_);
    return std::vector<std::uint8_t>(screen_->pixels.begin(), screen_->pixels.end());
  }

  // The picture in pixels at the size of its cells: the screen scaled by
  // its whole factor (or shrunk so that no line is lost) in the upper left
  // corner, black around it; where text is written as text, its cells are
  // left to the text (255).
  std::vector<std::uint8_t> PicturePixels(const Layout& l, const std::vector<std::uint8_t>& screen,
                                          const std::vector<TextRun>& runs) const {
    const int width = l.width * l.cellWidth;
    const int height = l.height * l.cellHeight;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < std::min(height, l.imageHeight); ++y) {
      std::uint8_t* row = picture.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < std::min(width, l.imageWidth); ++x) {
        row[x] = l.factor >= 1 ? screen[static_cast<std::size_t>(y / l.factor) * kScreenWidth + x / l.factor]
                               : ShrunkPixel(screen.data(), l.imageWidth, l.imageHeight, x, y);
      }
    }
    if (l.textAsText) {
      for (const TextRun& run : runs) {
        for (int y = run.row * l.cellHeight; y < (run.row + 1) * l.cellHeight; ++y) {
          std::uint8_t* row = picture.data() + static_cast<std::size_t>(y) * width;
          // Only the run's cells on the picture: it may reach beyond it.
          const int from = std::clamp(run.column, 0, l.width);
          const int to = std::clamp(run.column + run.length, 0, l.width);
          std::fill(row + from * l.cellWidth, row + to * l.cellWidth, 255);
        }
      }
    }
    return picture;
  }

  // A picture in characters, matched by chafa against the whole screen.
  void AppendSymbols(std::string& out, const Layout& l, const std::vector<std::uint8_t>& screen) const {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, l.width, l.height);
    chafa_canvas_config_set_cell_geometry(config, l.cellWidth, l.cellHeight);
    // The enhancement keeps thin dark lines visible.
    chafa_canvas_config_set_preprocessing_enabled(config, TRUE);
    chafa_canvas_config_set_work_factor(config, 1.0f);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
    ChafaSymbolMap* map = chafa_symbol_map_new();
    if (choice_.unicode) {
      chafa_symbol_map_add_by_tags(
          map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE |
                                            CHAFA_SYMBOL_TAG_DIAGONAL));
      chafa_symbol_map_remove_by_tags(map,
                                      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS));
    } else {
      chafa_symbol_map_add_by_tags(map, CHAFA_SYMBOL_TAG_ASCII);
    }
    chafa_canvas_config_set_symbol_map(config, map);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> thick = SymbolPixels(screen.data(), l.width, l.height, width, height);
    const std::vector<std::uint8_t> rgb = ColourNumbersAsRgb(thick, width, height, false);
    GString* picture = PrintWithChafa(config, rgb, width, height, false);
    // Row by row, each placed on its own: no line end can scroll the screen.
    const std::string_view text(picture->str, picture->len);
    std::size_t start = 0;
    for (int row = 0; row < l.height && start <= text.size(); ++row) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      AppendCursorTo(out, l.top + row, l.left);
      out.append(text.substr(start, end - start));
      start = end + 1;
    }
    out += "\x1b[0m";
    g_string_free(picture, TRUE);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(map);
  }

  // A kitty or iTerm2 image by chafa, handed over at the size it is shown
  // at: scaled by chafa, one-pixel lines would come out blurred.
  void AppendChafaImage(std::string& out, const Layout& l, const std::vector<std::uint8_t>& picture) const {
    const int width = l.width * l.cellWidth;
    const int height = l.height * l.cellHeight;
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, l.width, l.height);
    chafa_canvas_config_set_cell_geometry(config, l.cellWidth, l.cellHeight);
    // A picture in pixels has exactly the palette colours: nothing to enhance.
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_pixel_mode(
        config, choice_.picture == TerminalPicture::Kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_ITERM2);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    const std::vector<std::uint8_t> rgba = ColourNumbersAsRgb(picture, width, height, l.textAsText);
    GString* image = PrintWithChafa(config, rgba, width, height, l.textAsText);
    out.append(image->str, image->len);
    g_string_free(image, TRUE);
    chafa_canvas_config_unref(config);
  }

  // Colour numbers as RGB (or RGBA, where 255 is a transparent pixel).
  std::vector<std::uint8_t> ColourNumbersAsRgb(const std::vector<std::uint8_t>& pixels, int width, int height,
                                               bool alpha) const {
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * channels);
    std::uint8_t* p = out.data();
    for (const std::uint8_t c : pixels) {
      const Rgb& rgb = palette_[c & 15u];
      *p++ = rgb.r;
      *p++ = rgb.g;
      *p++ = rgb.b;
      if (alpha) *p++ = c == 255 ? 0 : 255;
    }
    return out;
  }

  GString* PrintWithChafa(ChafaCanvasConfig* config, const std::vector<std::uint8_t>& pixels, int width, int height,
                          bool alpha) const {
    GString* printed = nullptr;
    WithoutSignals([&] {
      ChafaCanvas* canvas = chafa_canvas_new(config);
      chafa_canvas_draw_all_pixels(canvas, alpha ? CHAFA_PIXEL_RGBA8_UNASSOCIATED : CHAFA_PIXEL_RGB8, pixels.data(),
                                   width, height, width * (alpha ? 4 : 3));
      printed = chafa_canvas_print(canvas, info_);
      chafa_canvas_unref(canvas);
    });
    return printed;
  }

  // Runs libchafa's work in a thread of its own that takes no signal, and
  // neither do the worker threads it starts, which keep its mask: every
  // stop, continue and terminating signal comes to the program's own
  // thread, which waits meanwhile and takes it at once. So a signal ends
  // the run however long the picture takes. Where no thread can be
  // started, the work runs here with the signals held back.
  template <class Work>
  static void WithoutSignals(Work&& work) {
    std::thread worker;
    {
      HoldSignals held;
      try {
        worker = std::thread([&work] {
          FpMaskGuard masked;
          work();
        });
      } catch (const std::system_error&) {
        work();
        return;
      }
    }
    worker.join();
  }

  void AppendTexts(std::string& out, const Layout& l, const std::vector<TextRun>& runs) const {
    for (const TextRun& run : runs) {
      AppendCursorTo(out, l.top + run.row, l.left + run.column);
      if (noColour_) {
        out += "\x1b[0m";
      } else {
        AppendForeground(out, run.text->colour & 15);
      }
      const std::string& text = run.text->text;
      for (int i = run.first; i < run.first + run.length; ++i) {
        AppendCharacter(out, static_cast<unsigned char>(text[static_cast<std::size_t>(i)]), choice_.unicode);
      }
    }
    out += "\x1b[0m";
  }

  const Framebuffer* screen_ = nullptr;
  const Rgb* palette_ = nullptr;
  ScreenHost host_{};
  TerminalTty tty_;
  TerminalChoice choice_;
  ChafaTermInfo* info_ = nullptr;
  bool resized_ = true;  // the terminal must be cleared first
  bool textBeyond_ = false;  // text was written beside the picture
  bool noColour_ = false;    // NO_COLOR: the text in the terminal's own colours
  TerminalKeys keys_;
  Clock::time_point lastByte_{};
  bool hungUpSeen_ = false;
  bool closing_ = false;  // CloseGraph: the texts stay
  std::string ignored_;   // what the terminal said that was not used
};

}  // namespace
}  // namespace platform::modules

CIRCLES_SCREEN_MODULE(platform::modules::TerminalDriver)
