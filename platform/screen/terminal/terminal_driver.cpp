// The terminal driver: the screen drawn on the controlling terminal
// (/dev/tty, so the picture shows even when standard output goes to a file),
// and the keys typed there.
//
// While graphics are open the terminal shows its alternate screen with the
// cursor hidden, and its input is raw. Closing graphics, a runtime error and
// the terminating signals all put back exactly the saved state: the restore
// sequence and the saved termios are prepared at the start, so the signal
// path needs nothing but write and tcsetattr. A stop signal puts the same
// state back before the program stops; on continue the driver takes the
// terminal again and draws the picture anew.
//
// The picture: sixel graphics (encoded here, in the sixteen colour registers
// every sixel terminal has), kitty or iTerm2 images, or characters in
// sixteen colours, those three by libchafa. Pictures in pixels are shown at
// the largest whole multiple of the screen that fits, so every pixel stays
// sharp. Where the picture is shown in characters, or in pixels below its
// size, the text the program wrote is written as text on top of it.
#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/runtime/fp_mask.h"
#include "platform/screen/screen_driver.h"
#include "platform/screen/shrink.h"
#include "platform/screen/terminal/terminal_keys.h"
#include "platform/screen/terminal/terminal_mode.h"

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
// How long the terminal has, in all, to answer the questions at the start.
constexpr auto kAnswerWait = std::chrono::milliseconds(100);
// A cell's size in pixels where the terminal does not say.
constexpr int kDefaultCellWidth = 10;
constexpr int kDefaultCellHeight = 20;
// Texts kept for writing as text; a program that writes more than that
// without clearing the screen keeps its latest ones.
constexpr std::size_t kMaxTexts = 1000;

// The questions asked at the start: the graphics protocol (a one-pixel
// image, only queried), the text area and a cell in pixels, the largest
// sixel picture the terminal takes, and the primary device attributes last.
// Every terminal answers those, and terminals answer in order, so their
// answer means that no other is coming.
constexpr char kQuestions[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[14t"
    "\x1b[16t"
    "\x1b[?2;1;0S"
    "\x1b[c";

constexpr const char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";

// What wakes the key wait: the terminal's size changed, or the program was
// continued after a stop.
constexpr char kWakeResize = 'r';
constexpr char kWakeContinue = 'c';

// The write end of the pipe that wakes the key wait. The handlers do
// nothing but write one byte to it.
volatile int g_wakeWrite = -1;

void Wake(char why) noexcept {
  const int saved = errno;
  if (const int fd = g_wakeWrite; fd >= 0) (void)!::write(fd, &why, 1);
  errno = saved;
}

// The thread that opened the driver, the program's own: the one that stops
// the program on a stop signal (0 while the driver is closed).
volatile pid_t g_ownThread = 0;

pid_t ThisThread() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Held while the picture is made: the worker threads libchafa starts then
// keep this mask for good, so that they never take a signal, and every
// stop, continue and terminating signal comes to the program's own thread,
// one after the other.
class HoldSignals {
 public:
  HoldSignals() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_{};
};

void OnResize(int) { Wake(kWakeResize); }
void OnContinue(int) { Wake(kWakeContinue); }
void OnStop(int sig);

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

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// The terminal's colour for a palette colour: the PC's order is blue, green,
// red in the low bits, the terminal's red, green, blue.
int AnsiColour(int colour) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[colour & 7];
}

void AppendForeground(std::string& out, int colour) {
  out += "\x1b[0;";
  AppendNumber(out, ((colour & 8) != 0 ? 90 : 30) + AnsiColour(colour));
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

// A text as OutTextXY wrote it.
struct ShownText {
  int x = 0;
  int y = 0;
  int colour = 15;
  std::string text;
};

// One text as it goes on the terminal: a row and a column of the picture
// (from 0) and how many of its characters fit.
struct TextRun {
  const ShownText* text;
  int row;
  int column;
  int first;  // the first character shown
  int length;
};

// Where and how big the picture comes out on the terminal as it is now.
struct Layout {
  int columns = 80;  // the terminal, in cells
  int rows = 24;
  int cellWidth = kDefaultCellWidth;
  int cellHeight = kDefaultCellHeight;
  int width = 1;  // the picture, in cells
  int height = 1;
  int top = 1;  // its upper left cell, counted from 1
  int left = 1;
  // The screen as it is shown, in pixels. For characters: the pixels the
  // picture's cells stand for.
  int imageWidth = kScreenWidth;
  int imageHeight = kScreenHeight;
  int factor = 0;           // whole factor of a picture in pixels, 0 below 1:1
  bool textAsText = false;  // the program's text is written as characters
};

// A picture in sixel graphics, one sixel pixel per pixel. `pixels` holds
// colour numbers, 255 for a pixel left as it is on the terminal.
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

class TerminalDriver final : public OwnDisplayDriver {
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
    if (!ChafaTermInfo_()) return Fail("no terminal description");
    {
      TerminalPicture picture{};
      bool unknown = false;
      (void)PictureOverride(environ, picture, unknown);
      if (unknown)
        host_.SayWhy("CIRCLES_TERMINAL_GRAPHICS is not used", "it names none of kitty, iterm, sixel, symbols");
    }
    if (!ChooseTerminalPicture(environ, nullptr, false).usable)
      return Fail("this terminal (TERM=dumb) cannot show a picture");

    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(std::string("no pipe: ") + std::strerror(errno));
    g_wakeWrite = wakePipe_[1];
    if (!WatchSignals()) return Fail("cannot watch the terminal's signals");

    MakeRawMode();
    if (!TakeTerminal()) return Fail(std::string("cannot set raw input: ") + std::strerror(errno));
    if (ShouldAskTerminal(environ)) AskTerminal();
    const TerminalAnswers& answers = keys_.answers();
    const bool asked = answers.deviceAttributes || answers.kittyGraphics;
    choice_ = ChooseTerminalPicture(environ, asked ? &answers : nullptr, CellPixelsKnown());
    PrepareRestore();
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
    UnwatchSignals();
    g_wakeWrite = -1;
    for (int& fd : wakePipe_) {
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
    texts_.clear();
  }

  // Both ways back touch the terminal only while the program is its
  // foreground job. In the background it is the shell's: it was given back
  // at the stop, and a take that the stop cut short changed nothing (from
  // there, tcsetattr stops the program instead).
  void RestoreFromSignal() noexcept override { GiveBack(true); }

  // From a stop signal: the terminal as it was, keys typed so far kept for
  // when the program goes on.
  void RestoreForStop() noexcept { GiveBack(false); }

  // The terminal as it was, from a signal; the keys typed but not read
  // dropped or kept.
  void GiveBack(bool dropTypedKeys) noexcept {
    if (Foreground()) {
      if (switched_ != 0) WriteAll(tty_, restore_.data(), restore_.size());
      if (rawInput_ != 0) {
        if (dropTypedKeys) ::tcflush(tty_, TCIFLUSH);
        ::tcsetattr(tty_, TCSANOW, &saved_);
      }
    }
    switched_ = 0;
    rawInput_ = 0;
  }

  bool Foreground() const noexcept { return tty_ >= 0 && ::tcgetpgrp(tty_) == ::getpgrp(); }

  void OnInitGraph() override {
    texts_.clear();
    colour_ = 15;
    OwnDisplayDriver::OnInitGraph();
  }
  void OnClearDevice() override {
    texts_.clear();
    OwnDisplayDriver::OnClearDevice();
  }
  void OnSetColor(int colour) override { colour_ = colour; }
  void OnOutTextXY(int x, int y, std::string_view text) override {
    // The same place written again shows the latest text.
    texts_.erase(std::remove_if(texts_.begin(), texts_.end(), [&](const ShownText& t) { return t.x == x && t.y == y; }),
                 texts_.end());
    if (texts_.size() >= kMaxTexts) texts_.pop_front();
    texts_.push_back({x, y, colour_, std::string(text)});
    OwnDisplayDriver::OnOutTextXY(x, y, text);
  }

  void Present() override {
    if (switched_ != 0 && (dirty_ || resized_)) Render();
  }

  bool KeyPressed() override {
    if (!keys_.HasKey() && tty_ >= 0) Wait(kPollMilliseconds);
    return keys_.HasKey();
  }

  char ReadKey() override {
    while (!keys_.HasKey() && tty_ >= 0) Wait(-1);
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

  bool WatchSignals() {
    struct Watch {
      int signal;
      void (*handler)(int);
    };
    const Watch watches[] = {
        {SIGWINCH, OnResize}, {SIGCONT, OnContinue}, {SIGTSTP, OnStop}, {SIGTTIN, OnStop}, {SIGTTOU, OnStop}};
    for (const Watch& w : watches) {
      struct sigaction action {};
      action.sa_handler = w.handler;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      // The stop handler puts the terminal back and stops; no other of
      // these may come in between. The terminating signals wait too, so
      // that the stop handler sees one that has come and lets it end the
      // program instead of stopping it.
      for (const Watch& other : watches) sigaddset(&action.sa_mask, other.signal);
      for (const int ending : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, ending);
      if (::sigaction(w.signal, &action, &oldActions_[watched_].action) != 0) return false;
      oldActions_[watched_++].signal = w.signal;
    }
    g_ownThread = ThisThread();
    g_stopDriver = this;
    return true;
  }

  void UnwatchSignals() {
    g_stopDriver = nullptr;
    g_ownThread = 0;
    while (watched_ > 0) {
      --watched_;
      ::sigaction(oldActions_[watched_].signal, &oldActions_[watched_].action, nullptr);
    }
  }

  void MakeRawMode() {
    raw_ = saved_;
    raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Output processing stays as it is: the picture is plain text there.
    // Without ISIG, Ctrl-C and Ctrl-Z are keys like any other.
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
  }

  // Raw input and the alternate screen with the cursor off. Each flag goes
  // up before its change, so that a signal in between undoes a change that
  // may have happened; undoing one that has not is harmless. From the
  // background, tcsetattr stops the program (SIGTTOU) until it is brought
  // back to the foreground.
  bool TakeTerminal() {
    rawInput_ = 1;
    int result;
    do {
      result = ::tcsetattr(tty_, TCSANOW, &raw_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      rawInput_ = 0;
      return false;
    }
    switched_ = 1;
    WriteAll(tty_, kEnterScreen, sizeof kEnterScreen - 1);
    return true;
  }

  // Everything the way back needs, ready before anything is drawn. ST
  // first ends a picture sequence a signal may have cut short.
  void PrepareRestore() {
    restore_ = "\x1b\\\x1b[0m";
    if (choice_.picture == TerminalPicture::Kitty) restore_ += "\x1b_Ga=d\x1b\\";
    restore_ += "\x1b[?25h\x1b[?1049l";
  }

  // Asks the terminal what it can show and how big its cells are, and
  // waits at most kAnswerWait for the answers. Keys typed meanwhile stay
  // keys, in their order; answers that come later still never become keys.
  void AskTerminal() {
    WriteAll(tty_, kQuestions, sizeof kQuestions - 1);
    const auto deadline = Clock::now() + kAnswerWait;
    while (!keys_.answers().deviceAttributes) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd fd{tty_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      if ((fd.revents & POLLIN) == 0) break;  // hung up: nobody answers
      TakeInput();
    }
  }

  bool CellPixelsKnown() const {
    winsize size{};
    if (::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) return true;
    const TerminalAnswers& a = keys_.answers();
    return (a.cellWidth > 0 && a.cellHeight > 0) || (a.windowWidth > 0 && a.windowHeight > 0);
  }

  // Waits up to timeoutMs (-1: for ever) for a key, a change of size or a
  // continue, and takes in what came.
  void Wait(int timeoutMs) {
    if (keys_.Waiting()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastByte_ + kSequenceWait - Clock::now());
      const int wait = static_cast<int>(std::max<long long>(0, left.count()));
      timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
    }
    // Stopped and continued in the background, the program waits for the
    // terminal without touching it.
    const bool mine = rawInput_ != 0;
    pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {mine ? tty_ : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) TakeWake();
    if (ready > 0 && fds[1].revents != 0) TakeInput();
    if (keys_.Waiting() && Clock::now() - lastByte_ >= kSequenceWait) keys_.Flush();
  }

  void TakeWake() {
    char why[64];
    bool resize = false, resume = false;
    for (ssize_t n; (n = ::read(wakePipe_[0], why, sizeof why)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        resize = resize || why[i] == kWakeResize;
        resume = resume || why[i] == kWakeContinue;
      }
    }
    if (resume) {
      // Take the terminal again: the shell has had it meanwhile. From the
      // background this stops the program again, until it is brought back.
      if (!TakeTerminal()) return;
    }
    if (resize || resume) {
      resized_ = true;
      if (switched_ != 0) Render();
    }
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
    // A read from the background with SIGTTIN held off: not the end.
    if (n < 0 && errno == EIO && ::tcgetpgrp(tty_) != ::getpgrp()) return;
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
    const Layout layout = LayOut();
    std::string out;
    if (resized_) {
      out += "\x1b[0m\x1b[2J";
      if (choice_.picture == TerminalPicture::Kitty) out += "\x1b_Ga=d\x1b\\";
    }
    {
      HoldSignals held;
      const std::vector<std::uint8_t> screen = ScreenPixels(layout);
      // Where the texts go, worked out once for the picture and the text.
      const std::vector<TextRun> runs = layout.textAsText ? TextRuns(layout) : std::vector<TextRun>{};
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
    WritePicture(out);
    dirty_ = resized_ = false;
  }

  // Writes the picture while the terminal is ours: a stop signal in the
  // middle gives it back, and the rest would land on the shell's screen.
  void WritePicture(const std::string& out) const {
    const char* data = out.data();
    std::size_t size = out.size();
    while (size > 0 && switched_ != 0) {
      const ssize_t n = ::write(tty_, data, std::min<std::size_t>(size, 16384));
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  // The terminal's size now, and where the picture goes on it.
  Layout LayOut() const {
    Layout l;
    winsize size{};
    if (::ioctl(tty_, TIOCGWINSZ, &size) != 0) size = {};
    l.columns = size.ws_col > 0 ? size.ws_col : 80;
    l.rows = size.ws_row > 0 ? size.ws_row : 24;
    const TerminalAnswers& a = keys_.answers();
    if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
      l.cellWidth = std::max(1, size.ws_xpixel / l.columns);
      l.cellHeight = std::max(1, size.ws_ypixel / l.rows);
    } else if (a.cellWidth > 0 && a.cellHeight > 0) {
      l.cellWidth = a.cellWidth;
      l.cellHeight = a.cellHeight;
    } else if (a.windowWidth > 0 && a.windowHeight > 0) {
      l.cellWidth = std::max(1, a.windowWidth / l.columns);
      l.cellHeight = std::max(1, a.windowHeight / l.rows);
    }
    if (choice_.picture == TerminalPicture::Symbols) {
      gint width = l.columns;
      gint height = l.rows;
      chafa_calc_canvas_geometry(kScreenWidth, kScreenHeight, &width, &height,
                                 static_cast<gfloat>(l.cellWidth) / static_cast<gfloat>(l.cellHeight), TRUE, FALSE);
      l.width = std::clamp<gint>(width, 1, l.columns);
      l.height = std::clamp<gint>(height, 1, l.rows);
      l.imageWidth = l.width * l.cellWidth;
      l.imageHeight = l.height * l.cellHeight;
      l.textAsText = true;
      l.top = (l.rows - l.height) / 2 + 1;
    } else {
      // A picture in pixels that reached the bottom row would scroll the
      // screen when the cursor moves on below it.
      const int usableRows = std::max(1, l.rows - 1);
      int areaWidth = l.columns * l.cellWidth;
      int areaHeight = usableRows * l.cellHeight;
      // A sixel picture larger than the terminal takes is not shown at all:
      // whole cells within its limit.
      if (choice_.picture == TerminalPicture::Sixel && a.sixelWidth > 0 && a.sixelHeight > 0) {
        areaWidth = std::min(areaWidth, std::max(1, a.sixelWidth / l.cellWidth) * l.cellWidth);
        areaHeight = std::min(areaHeight, std::max(1, a.sixelHeight / l.cellHeight) * l.cellHeight);
      }
      const ShownSize shown = FitScreen(areaWidth, areaHeight);
      l.factor = shown.factor;
      l.imageWidth = shown.width;
      l.imageHeight = shown.height;
      l.width = std::clamp((l.imageWidth + l.cellWidth - 1) / l.cellWidth, 1, l.columns);
      l.height = std::clamp((l.imageHeight + l.cellHeight - 1) / l.cellHeight, 1, usableRows);
      l.textAsText = l.factor == 0;
      l.top = (usableRows - l.height) / 2 + 1;
    }
    l.left = (l.columns - l.width) / 2 + 1;
    return l;
  }

  // The screen's colour numbers; where its text is written as text, without
  // the text's glyphs.
  std::vector<std::uint8_t> ScreenPixels(const Layout& layout) const {
    std::vector<std::uint8_t> pixels(screen_->pixels.begin(), screen_->pixels.end());
    if (!layout.textAsText || host_.glyph == nullptr) return pixels;
    for (const ShownText& t : texts_) {
      for (std::size_t i = 0; i < t.text.size(); ++i) {
        const auto& glyph = host_.glyph(static_cast<unsigned char>(t.text[i]));
        for (int row = 0; row < 8; ++row) {
          const int y = t.y + row;
          if (y < 0 || y >= kScreenHeight) continue;
          for (int bit = 0; bit < 8; ++bit) {
            const long x = t.x + static_cast<long>(i) * 8 + bit;
            if (x < 0 || x >= kScreenWidth || (glyph[row] & (0x80u >> bit)) == 0) continue;
            std::uint8_t& p = pixels[static_cast<std::size_t>(y) * kScreenWidth + x];
            if (p == (t.colour & 15)) p = 0;
          }
        }
      }
    }
    return pixels;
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
          std::fill(row + run.column * l.cellWidth, row + (run.column + run.length) * l.cellWidth, 255);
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
    const std::vector<std::uint8_t> rgb = Rgba(screen, kScreenWidth, kScreenHeight, false);
    GString* picture = Print(config, rgb, kScreenWidth, kScreenHeight, false);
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
    const std::vector<std::uint8_t> rgba = Rgba(picture, width, height, l.textAsText);
    GString* image = Print(config, rgba, width, height, l.textAsText);
    out.append(image->str, image->len);
    g_string_free(image, TRUE);
    chafa_canvas_config_unref(config);
  }

  // Colour numbers as RGB (or RGBA, where 255 is a transparent pixel).
  std::vector<std::uint8_t> Rgba(const std::vector<std::uint8_t>& pixels, int width, int height, bool alpha) const {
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

  GString* Print(ChafaCanvasConfig* config, const std::vector<std::uint8_t>& pixels, int width, int height,
                 bool alpha) const {
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, alpha ? CHAFA_PIXEL_RGBA8_UNASSOCIATED : CHAFA_PIXEL_RGB8, pixels.data(),
                                 width, height, width * (alpha ? 4 : 3));
    GString* printed = chafa_canvas_print(canvas, info_);
    chafa_canvas_unref(canvas);
    return printed;
  }

  // ------------------------------------------------------------------ text

  // Each text starts in the cell nearest to its start and is cut where the
  // picture ends. Texts keep rows of their own, in their order from the
  // top, even where the picture has fewer rows than it takes to keep them
  // apart; those that no longer fit are left out.
  std::vector<TextRun> TextRuns(const Layout& l) const {
    std::vector<const ShownText*> order;
    for (const ShownText& t : texts_) order.push_back(&t);
    std::stable_sort(order.begin(), order.end(), [](const ShownText* a, const ShownText* b) { return a->y < b->y; });
    std::vector<TextRun> runs;
    int lastRow = -1;
    int lastY = 0;
    for (const ShownText* t : order) {
      // Nearest cell, halves rounded up: image pixels per screen pixel
      // times the position, over the cell's size.
      const auto nearest = [](long position, long image, long screen, long cell) {
        const long scaled = 2 * position * image + screen * cell;
        return static_cast<int>(scaled >= 0 ? scaled / (2 * screen * cell) : -1);
      };
      int row = nearest(t->y, l.imageHeight, kScreenHeight, l.cellHeight);
      if (lastRow >= 0) row = t->y == lastY ? lastRow : std::max(row, lastRow + 1);
      int column = nearest(t->x, l.imageWidth, kScreenWidth, l.cellWidth);
      if (row < 0 || row >= l.height) continue;
      lastRow = row;
      lastY = t->y;
      int skip = 0;
      if (column < 0) {
        // A text that starts left of the screen: only the characters on it.
        skip = -column;
        column = 0;
      }
      const int length = std::min(static_cast<int>(t->text.size()) - skip, l.width - column);
      if (length <= 0) continue;
      runs.push_back({t, row, column, skip, length});
    }
    return runs;
  }

  void AppendTexts(std::string& out, const Layout& l, const std::vector<TextRun>& runs) const {
    for (const TextRun& run : runs) {
      AppendCursorTo(out, l.top + run.row, l.left + run.column);
      AppendForeground(out, run.text->colour & 15);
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
  int tty_ = -1;
  termios saved_{};
  termios raw_{};
  // The state to undo: raw input, and the alternate screen with the cursor off.
  volatile sig_atomic_t rawInput_ = 0;
  volatile sig_atomic_t switched_ = 0;
  int wakePipe_[2] = {-1, -1};
  struct OldAction {
    int signal = 0;
    struct sigaction action {};
  };
  OldAction oldActions_[5];
  int watched_ = 0;
  TerminalChoice choice_;
  ChafaTermInfo* info_ = nullptr;
  std::string restore_;
  bool resized_ = true;  // the terminal must be cleared first
  TerminalKeys keys_;
  Clock::time_point lastByte_{};
  bool hungUpSeen_ = false;
  int colour_ = 15;
  std::deque<ShownText> texts_;

 public:
  static TerminalDriver* volatile g_stopDriver;
};

TerminalDriver* volatile TerminalDriver::g_stopDriver = nullptr;

// A stop signal: the terminal as it was, then stop for real; continued, the
// program goes on here, and the continue handler has woken the key wait,
// which takes the terminal again.
void OnStop(int sig) {
  const int saved = errno;
  // Only the program's own thread stops the program: one of a library's
  // worker threads could otherwise stop it while the program's thread is
  // in the middle of its end, which a stopped program never finishes.
  if (const pid_t own = g_ownThread; own != 0 && ThisThread() != own) {
    ::syscall(SYS_tgkill, ::getpid(), own, sig);
    errno = saved;
    return;
  }
  // A terminating signal has come (the shell's kill of a stopped job sends
  // SIGTERM and then SIGCONT, and in the background taking the terminal
  // again raises SIGTTOU): the program ends as soon as this returns, and
  // a stop now would keep it from ending until someone continued it.
  sigset_t pending;
  if (::sigpending(&pending) == 0 && (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1 ||
                                      sigismember(&pending, SIGHUP) == 1)) {
    errno = saved;
    return;
  }
  if (TerminalDriver* d = TerminalDriver::g_stopDriver) d->RestoreForStop();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(sig, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  // Stopped here until continued. In an orphaned process group (no shell
  // with job control could continue it) the stop is left out and the
  // program goes on at once: either way the key wait takes the terminal
  // again.
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::sigaction(sig, &ours, nullptr);
  Wake(kWakeContinue);
  errno = saved;
}

}  // namespace
}  // namespace platform::modules

CIRCLES_SCREEN_MODULE(platform::modules::TerminalDriver)
