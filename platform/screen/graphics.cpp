// The graphics calls on the framebuffer, the open screen driver and the
// keyboard: the one graphics state of the program lives here.

#include "platform/screen/graphics.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"
#include "platform/screen/drivers.h"

namespace platform {
namespace {

// The driver pointer the signal-time hooks use.
ScreenDriver* volatile g_signalDriver = nullptr;

// The screen itself lives outside the state: constant-initialised, it starts
// as zero pages that cost nothing until they are drawn on.
Framebuffer g_screen;

struct GraphicsState {
  // A program that exits with graphics still open destroys the driver here;
  // a signal arriving after that must not reach it.
  ~GraphicsState() { g_signalDriver = nullptr; }

  std::string selection = "auto";
  std::unique_ptr<ScreenDriver> driver;  // the open driver
  bool open = false;
  std::int16_t colour = 15;
  std::int16_t posX = 0;
  std::int16_t posY = 0;
  Framebuffer& screen = g_screen;
  // Whether the screen is known to be all black: clearing it again is then
  // left out (InitGraph clears, and the first call after it is ClearDevice).
  bool screenBlack = true;
  KeySource* keySource = nullptr;
  // "auto" tried the window and the terminal and neither could start.
  bool autoFoundNothing = false;
  bool keepTexts = true;         // KeepTextsWhenClosed
  bool autoOffTerminal = false;  // KeepAutoOffTerminal
  // Why the terminal that "auto" found shows no picture (NoPictureReason).
  std::string noPicture;
};

// The one graphics state of the program, made at its first use.
GraphicsState& Graphics() {
  static GraphicsState state;
  return state;
}

// The screen's pages are mapped in one go when graphics open: one system
// call instead of a page fault for every 4 KiB drawn on. Where the kernel
// cannot (before Linux 5.14), the faults come one by one as before.
void PrefaultScreen(Framebuffer& screen) {
  static bool done = false;
  if (done) return;
  done = true;
  const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(screen.pixels.data());
  const std::uintptr_t end = begin + screen.pixels.size();
  const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
  const std::uintptr_t last = end & ~(pageSize - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

void ClearScreen(GraphicsState& graphics) {
  if (!graphics.screenBlack) graphics.screen.Clear();
  graphics.screenBlack = true;
}

void RestoreScreenHook() noexcept {
  if (ScreenDriver* d = g_signalDriver) d->RestoreFromSignal();
}

void FlushTraceHook() noexcept {
  if (ScreenDriver* d = g_signalDriver) d->FlushFromSignal();
}

void SayFromDriver(const char* text) noexcept { Say(text); }

// A driver's display that shows no picture: noted for "auto".
void NoPictureFromDriver(const char* why) noexcept {
  try {
    Graphics().noPicture = why != nullptr && *why != '\0' ? why : "the display shows no picture";
  } catch (...) {
    // Short of memory: then "auto" finds nothing, as before.
  }
}

void ScreenLostFromDriver(const char* text) noexcept {
  // Called from within the display library's own error handling, not from
  // a signal: the line is put together on the stack all the same.
  char line[256] = "circles: ";
  std::size_t used = std::strlen(line);
  for (const char* c = text; c != nullptr && *c != '\0' && used + 1 < sizeof line; ++c) line[used++] = *c;
  line[used] = '\0';
  FatalExit(kScreenLostStatus, line);
}

GraphicsState& RequireOpen() {
  GraphicsState& graphics = Graphics();
  if (!graphics.open) GraphicsNotInitialized();
  return graphics;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool TerminalAvailable() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = IsTerminal(fd);
  ::close(fd);
  return ok;
}

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The selection of SelectMemoryScreen: no name SelectScreenDriver takes.
constexpr std::string_view kMemorySelection = "(memory)";

// The screen in memory: the framebuffer is all there is.
class MemoryDriver final : public ScreenDriver {
 public:
  bool Open(const ScreenHost& /*host*/) override { return true; }
  void Close() override {}
};

// The screen in memory of "auto" on a terminal that shows no picture:
// nobody sees anything to answer with a key, so the key is always there.
class NoPictureDriver final : public ScreenDriver {
 public:
  bool Open(const ScreenHost& /*host*/) override { return true; }
  void Close() override {}
  bool HasOwnKeys() const override { return true; }
  bool KeyPressed() override { return keys_.KeyPressed(); }
  char ReadKey() override { return keys_.ReadKey(); }

 private:
  KeyAlwaysThere keys_;
};

constexpr std::string_view kTracePrefix = "trace:";
constexpr std::string_view kPngPrefix = "png:";

// The file of a driver chosen with one ("trace:FILE", "png:FILE"), or
// nothing when `choice` is not of that driver.
std::optional<std::string_view> FileOf(std::string_view choice, std::string_view prefix) {
  if (!choice.starts_with(prefix)) return std::nullopt;
  return choice.substr(prefix.size());
}

// Opens the chosen driver; for "auto" the first one that works.
std::unique_ptr<ScreenDriver> OpenDriver(const std::string& choice, const ScreenHost& host) {
  // A signal while a driver opens (the terminal, raw already, waits for its
  // answers) gives the screen back too: the driver is the hooks' from the
  // start of its opening.
  auto tryOpen = [](std::unique_ptr<ScreenDriver> d, const ScreenHost& h) -> std::unique_ptr<ScreenDriver> {
    if (!d) return nullptr;
    g_signalDriver = d.get();
    SetFatalHook(FatalHook::Screen, RestoreScreenHook);
    if (d->Open(h)) return d;
    g_signalDriver = nullptr;
    return nullptr;
  };
  if (choice == "auto") {
    if (!ScreenModulesBuilt()) {
      // Nothing to try: auto can only be none, and the graphics error
      // follows. Say why before it.
      Say("no window or terminal screen driver in this build (built without the screen modules): auto is none");
      return nullptr;
    }
    // Each candidate may well not work here: no complaints while trying.
    ScreenHost quiet = host;
    quiet.say = nullptr;
    if (DisplayAvailable()) {
      if (auto d = tryOpen(LoadDriverModule("window", true), quiet)) return d;
    }
    if (TerminalAvailable() && !Graphics().autoOffTerminal) {
      Graphics().noPicture.clear();
      if (auto d = tryOpen(LoadDriverModule("terminal", true), quiet)) return d;
      // A terminal that shows no picture: the run goes on without one,
      // and says so.
      if (!Graphics().noPicture.empty()) {
        Say(Graphics().noPicture + ": no picture drawn (--screen=png:FILE draws it into a file)");
        return std::make_unique<NoPictureDriver>();
      }
    }
    return nullptr;
  }
  if (choice == "none") return nullptr;
  if (choice == kMemorySelection) return tryOpen(std::make_unique<MemoryDriver>(), host);
  if (choice == "window" || choice == "terminal") {
    // Chosen by name, a display without a picture is the graphics error.
    auto d = tryOpen(LoadDriverModule(choice, false), host);
    Graphics().noPicture.clear();
    return d;
  }
  if (const auto file = FileOf(choice, kTracePrefix)) return tryOpen(MakeTraceDriver(*file), host);
  if (const auto file = FileOf(choice, kPngPrefix)) return tryOpen(MakePngDriver(*file), host);
  return nullptr;
}

// Keys from standard input: every byte is a key. The end of input counts as
// one key press that comes after the keys typed before it: the first poll
// that finds the end reports nothing, the next one reports the key. That
// way the final wait's emptying of the buffer ends, and the wait itself is
// then ended by the end of input, every time it is called.
class StdinKeys final : public KeySource {
 public:
  bool KeyPressed() override {
    if (pos_ < len_) return true;
    if (atEnd_) return TakeEndOfInput();
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 10);
    if (ready < 0) return false;  // interrupted: try again next time
    if (ready == 0) return false;
    if (pfd.revents & POLLNVAL) {
      atEnd_ = true;
      return TakeEndOfInput();
    }
    RefillBuffer();
    if (pos_ < len_) return true;
    return atEnd_ ? TakeEndOfInput() : false;
  }

  char ReadKey() override {
    while (pos_ >= len_ && !atEnd_) {
      pollfd pfd{STDIN_FILENO, POLLIN, 0};
      if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) atEnd_ = true;
      if (pfd.revents & POLLNVAL) atEnd_ = true;
      if (!atEnd_ && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) RefillBuffer();
    }
    if (pos_ < len_) return buffer_[pos_++];
    armed_ = false;
    return kEndOfInputKey;
  }

  void Reset() {
    pos_ = len_ = 0;
    atEnd_ = armed_ = false;
  }

 private:
  bool TakeEndOfInput() {
    if (armed_) return true;
    armed_ = true;
    return false;
  }

  void RefillBuffer() {
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EAGAIN) {
      atEnd_ = true;
    }
  }

  char buffer_[256];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool atEnd_ = false;
  bool armed_ = false;
};

StdinKeys& KeysOfStandardInput() {
  static StdinKeys keys;
  return keys;
}

}  // namespace

void GraphicsNotInitialized() {
  if (!Graphics().autoFoundNothing) FatalExit(1, kGraphicsNotInitializedLine);
  // Both lines in one write; the second says what would work here.
  const std::string lines = std::string(kGraphicsNotInitializedLine) +
                            "\ncircles: no window or terminal to draw on here: choose a screen, for example "
                            "--screen=png:FILE or --screen=trace:-";
  FatalExit(1, lines.c_str());
}

bool ScreenModulesBuilt() { return CIRCLES_SCREEN_MODULES != 0; }

bool SelectScreenDriver(std::string_view choice) {
  const bool module = choice == "window" || choice == "terminal";
  auto file = FileOf(choice, kTracePrefix);
  if (!file) file = FileOf(choice, kPngPrefix);
  const bool known = choice == "auto" || (module && ScreenModulesBuilt()) || choice == "none" || file;
  if (!known) return false;
  if (file && file->empty()) return false;  // the file is not optional
  Graphics().selection = std::string(choice);
  return true;
}

std::string_view SelectedScreenDriver() { return Graphics().selection; }

void KeepTextsWhenClosed(bool keep) { Graphics().keepTexts = keep; }

AutoCandidates AutoScreenCandidates() {
  if (!ScreenModulesBuilt()) return {};
  return {DisplayAvailable(), TerminalAvailable()};
}

void KeepAutoOffTerminal() { Graphics().autoOffTerminal = true; }

std::string NoPictureReason() { return Graphics().noPicture; }

void SelectMemoryScreen() { Graphics().selection = std::string(kMemorySelection); }

std::optional<ScreenOutput> ScreenDriverOutput(std::string_view choice) {
  if (const auto file = FileOf(choice, kTracePrefix)) return ScreenOutput{"the trace", std::string(*file)};
  if (const auto file = FileOf(choice, kPngPrefix)) return ScreenOutput{"the picture", std::string(*file)};
  return std::nullopt;
}

void DetectGraph(std::int16_t& driver, std::int16_t& mode) {
  // Every driver but "none" presents the same 640 x 480 screen.
  if (Graphics().selection == "none") {
    driver = kGraphNotDetected;
    mode = 0;
    return;
  }
  driver = kGraphFramebuffer;
  mode = kGraphMode640x480;
}

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view /*path*/) {
  GraphicsState& graphics = Graphics();
  if (graphics.open) CloseGraph();
  if (driver == 0) DetectGraph(driver, mode);
  if (driver != kGraphFramebuffer) return;  // not started; the first drawing call reports it
  static const char kProgramName[] = "circles";
  const ScreenHost host{&graphics.screen,    kPalette.data(),    kProgramName,       Glyph,
                        SayFromDriver,       ScreenLostFromDriver, SayFromDriver,    NoPictureFromDriver,
                        graphics.keepTexts};
  PrefaultScreen(graphics.screen);
  ClearScreen(graphics);
  graphics.driver = OpenDriver(graphics.selection, host);
  graphics.autoFoundNothing = !graphics.driver && graphics.selection == "auto";
  if (!graphics.driver) return;
  graphics.open = true;
  graphics.colour = 15;
  graphics.posX = graphics.posY = 0;
  g_signalDriver = graphics.driver.get();
  SetFatalHook(FatalHook::Screen, RestoreScreenHook);
  SetFatalHook(FatalHook::Trace, FlushTraceHook);
  graphics.driver->OnInitGraph();
}

std::int16_t GetMaxX() { return Graphics().open ? kScreenWidth - 1 : 0; }
std::int16_t GetMaxY() { return Graphics().open ? kScreenHeight - 1 : 0; }

void GetAspectRatio(std::uint16_t& xasp, std::uint16_t& yasp) {
  // Square pixels; without graphics the stored values are both 1.
  if (Graphics().open) {
    xasp = yasp = 10000;
  } else {
    xasp = yasp = 1;
  }
}

void ClearDevice() {
  GraphicsState& graphics = RequireOpen();
  ClearScreen(graphics);
  graphics.posX = graphics.posY = 0;
  graphics.driver->OnClearDevice();
}

void SetColor(std::int16_t colour) {
  GraphicsState& graphics = RequireOpen();
  graphics.colour = colour;
  graphics.driver->OnSetColor(colour);
}

void MoveTo(std::int16_t x, std::int16_t y) {
  GraphicsState& graphics = RequireOpen();
  graphics.posX = x;
  graphics.posY = y;
  graphics.driver->OnMoveTo(x, y);
}

void LineTo(std::int16_t x, std::int16_t y) {
  GraphicsState& graphics = RequireOpen();
  graphics.screen.DrawLine(graphics.posX, graphics.posY, x, y, static_cast<std::uint8_t>(graphics.colour));
  graphics.screenBlack = false;
  graphics.posX = x;
  graphics.posY = y;
  graphics.driver->OnLineTo(x, y);
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  GraphicsState& graphics = RequireOpen();
  graphics.screen.DrawLine(x1, y1, x2, y2, static_cast<std::uint8_t>(graphics.colour));
  graphics.screenBlack = false;
  graphics.driver->OnLine(x1, y1, x2, y2);
}

void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text) {
  GraphicsState& graphics = RequireOpen();
  graphics.screen.DrawText(x, y, text, static_cast<std::uint8_t>(graphics.colour));
  graphics.screenBlack = false;
  graphics.driver->OnOutTextXY(x, y, text);
}

void CloseGraph() {
  GraphicsState& graphics = Graphics();
  if (!graphics.open) return;
  graphics.driver->OnCloseGraph();
  graphics.driver->Close();
  g_signalDriver = nullptr;
  SetFatalHook(FatalHook::Screen, nullptr);
  SetFatalHook(FatalHook::Trace, nullptr);
  graphics.driver.reset();
  graphics.open = false;
}

bool GraphicsOpen() { return Graphics().open; }
const Framebuffer& Screen() { return Graphics().screen; }
void GetCurrentPosition(std::int16_t& x, std::int16_t& y) {
  x = Graphics().posX;
  y = Graphics().posY;
}

namespace {

// The keys of the open driver, for a driver with keys of its own.
class DriverKeys final : public KeySource {
 public:
  bool KeyPressed() override { return Graphics().driver->KeyPressed(); }
  char ReadKey() override { return Graphics().driver->ReadKey(); }
};

// Where keys come from now: a test's source, the open driver, or standard
// input. The program is looking for a key, so the driver first brings its
// picture up to date.
KeySource& Keyboard() {
  GraphicsState& graphics = Graphics();
  if (graphics.keySource != nullptr) return *graphics.keySource;
  if (graphics.open) {
    graphics.driver->Present();
    static DriverKeys driverKeys;
    if (graphics.driver->HasOwnKeys()) return driverKeys;
  }
  return KeysOfStandardInput();
}

}  // namespace

bool KeyPressed() { return Keyboard().KeyPressed(); }
char ReadKey() { return Keyboard().ReadKey(); }

void SetKeySource(KeySource* source) { Graphics().keySource = source; }

bool KeyAlwaysThere::KeyPressed() {
  if (ready_) return true;
  ready_ = true;
  return false;
}

char KeyAlwaysThere::ReadKey() {
  ready_ = false;
  return kEndOfInputKey;
}

void ResetForTest() {
  CloseGraph();
  GraphicsState& graphics = Graphics();
  graphics.selection = "auto";
  graphics.autoFoundNothing = false;
  graphics.keepTexts = true;
  graphics.autoOffTerminal = false;
  graphics.noPicture.clear();
  graphics.colour = 15;
  graphics.posX = graphics.posY = 0;
  graphics.screen.Clear();
  graphics.screenBlack = true;
  graphics.keySource = nullptr;
  KeysOfStandardInput().Reset();
}

}  // namespace platform
