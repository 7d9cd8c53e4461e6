// The window driver: the screen in an SDL2 window, scaled by a whole factor
// with nearest-neighbour pixels, and the keys pressed in that window.
//
// SDL textures cannot hold palette colours, so the 4-bit screen is turned
// into ARGB8888 in a streaming texture whenever it has changed and the
// program looks at the keyboard. Every SDL call runs with floating-point
// faults masked.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <new>
#include <string>

#include "platform/runtime/fp_mask.h"
#include "platform/screen/window/window_keys.h"
#include "platform/screen/screen_driver.h"

namespace platform::modules {
namespace {

// Closing the window counts as a key press; it reads as Escape.
constexpr char kCloseKey = 27;

// How long KeyPressed waits for an event: long enough that a program polling
// it in a loop costs next to no CPU, short enough to feel immediate.
constexpr int kPollMilliseconds = 10;
// ReadKey's wait between looks at the event queue (events that SDL read from
// the connection while drawing are not seen by a poll of it).
constexpr int kReadKeyMilliseconds = 50;

class WindowDriver final : public ScreenDriver {
 public:
  // Graphics still open here means the program is ending without CloseGraph
  // (possibly from inside Xlib's fatal error handler): the window goes with
  // the connection, and SDL is better left alone.
  ~WindowDriver() override = default;

  bool Open(const ScreenHost& host) override {
    FpMaskGuard masked;
    screen_ = host.screen;
    palette_ = host.palette;
    host_ = host;
    // The program's own handlers put the screen back and end the run on
    // SIGINT and SIGTERM; SDL's would turn them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A program waiting for a key should not keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The software renderer's picture goes to the window by the windowing
    // system's own means (X shared memory), not through an OpenGL texture:
    // loading Mesa for that costs a tenth of a second and raises
    // floating-point flags for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // An ordinary window, not a game: leave the compositor on.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    ChooseVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("no display");
    videoUp_ = true;

    const int factor = WholeFactor();
    window_ = SDL_CreateWindow(host.programName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * factor,
                               kScreenHeight * factor, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) return Fail("no window");
    // The software renderer works everywhere, Xvfb included, and a picture
    // redrawn only while the program waits needs nothing faster.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return Fail("no renderer");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    if (texture_ == nullptr) return Fail("no texture");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    RememberConnection();
    dirty_ = stale_ = true;
    return true;
  }

  void Close() override {
    FpMaskGuard masked;
    Shutdown();
  }

  void RestoreFromSignal() noexcept override {
    // Closing our end of the X connection makes the server drop the window
    // at once; close is safe in a signal handler.
    if (const int fd = xFd_; fd >= 0) {
      xFd_ = -1;
      ::close(fd);
    }
  }

  void OnInitGraph() override { dirty_ = true; }
  void OnClearDevice() override { dirty_ = true; }
  void OnLineTo(int, int) override { dirty_ = true; }
  void OnLine(int, int, int, int) override { dirty_ = true; }
  void OnOutTextXY(int, int, std::string_view) override { dirty_ = true; }

  bool HasOwnKeys() const override { return true; }

  void Present() override {
    if (window_ == nullptr) return;
    FpMaskGuard masked;
    Refresh();
  }

  bool KeyPressed() override {
    if (!keys_.empty()) return true;
    if (window_ == nullptr) return false;
    FpMaskGuard masked;
    WaitForEvents(kPollMilliseconds);
    Refresh();
    return !keys_.empty();
  }

  char ReadKey() override {
    FpMaskGuard masked;
    while (keys_.empty() && window_ != nullptr) {
      WaitForEvents(kReadKeyMilliseconds);
      Refresh();
    }
    if (keys_.empty()) return kCloseKey;
    const char key = keys_.front();
    keys_.pop_front();
    if (keys_.empty()) textSlot_ = false;
    return key;
  }

 private:
  bool Fail(const char* what) {
    host_.SayWhy(std::string("cannot open the window (") + what + ")", SDL_GetError());
    Shutdown();
    return false;
  }

  // Only real windowing systems: left to itself SDL settles for an
  // invisible offscreen "window" when no display answers, and the run would
  // wait for a key nobody can press. The environment says which systems are
  // there; SDL_VIDEODRIVER, when set, still decides.
  static void ChooseVideoDriver() {
    const auto set = [](const char* name) {
      const char* value = SDL_getenv(name);
      return value != nullptr && *value != '\0';
    };
    if (set("SDL_VIDEODRIVER")) return;
    std::string drivers;
    if (set("DISPLAY")) drivers += "x11,";
    if (set("WAYLAND_DISPLAY")) drivers += "wayland,";
    if (drivers.empty()) drivers = "x11,wayland,KMSDRM,";
    drivers.pop_back();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }

  // The largest whole factor by which the screen fits the display, at least 1.
  static int WholeFactor() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 1;
    return std::max(1, std::min(bounds.w / kScreenWidth, bounds.h / kScreenHeight));
  }

  void RememberConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
      xConnection_ = ConnectionNumber(info.info.x11.display);
      xFd_ = xConnection_;
    }
#endif
  }

  void Shutdown() {
    xFd_ = -1;
    xConnection_ = -1;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoUp_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
      videoUp_ = false;
    }
    keys_.clear();
    textSlot_ = closeSeen_ = false;
  }

  // Waits up to timeoutMs for events and handles all that came.
  //
  // On X11 the wait is a poll on the connection of our own. SDL's own wait
  // wakes itself through a second connection with a message to the window
  // for every event it queues; one still on its way when CloseGraph
  // destroys the window is an X protocol error, which Xlib answers by
  // ending the program.
  void WaitForEvents(int timeoutMs) {
    SDL_Event event;
    if (xConnection_ >= 0) {
      SDL_PumpEvents();
      if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
        pollfd pfd{xConnection_, POLLIN, 0};
        (void)::poll(&pfd, 1, timeoutMs);
        SDL_PumpEvents();
      }
    } else if (SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
      Handle(event);
    }
    while (SDL_PollEvent(&event) != 0) Handle(event);
  }

  void Handle(const SDL_Event& event) {
    const bool textSlot = textSlot_;
    textSlot_ = false;
    switch (event.type) {
      case SDL_QUIT:
        // Closing the last window also sends a quit event: one close is one key.
        if (!closeSeen_) keys_.push_back(kCloseKey);
        closeSeen_ = false;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            keys_.push_back(kCloseKey);
            closeSeen_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_RESTORED:
            stale_ = true;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN: {
        const WindowKey key = WindowKeyCodes(event.key.keysym.sym, event.key.keysym.mod);
        for (int i = 0; i < key.count; ++i) keys_.push_back(key.codes[i]);
        textSlot_ = key.count == 1 && key.textMayReplace;
        break;
      }
      case SDL_TEXTINPUT:
        if (textSlot && !keys_.empty()) {
          if (const int code = TextInputCode(event.text.text); code >= 0) keys_.back() = static_cast<char>(code);
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        dirty_ = stale_ = true;
        break;
      default:
        break;
    }
  }

  // Brings the window up to date with the screen.
  void Refresh() {
    if (dirty_) Upload();
    if (stale_) Redraw();
  }

  void Upload() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    std::uint32_t argb[16];
    for (int i = 0; i < 16; ++i) {
      argb[i] =
          0xFF000000u | (std::uint32_t{palette_[i].r} << 16) | (std::uint32_t{palette_[i].g} << 8) | palette_[i].b;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* src = screen_->pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = argb[src[x] & 15u];
    }
    SDL_UnlockTexture(texture_);
    dirty_ = false;
    stale_ = true;
  }

  void Redraw() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // A whole factor keeps every pixel square and sharp; the rest of the
    // window stays black. Only a window smaller than the screen gets a
    // fractional (still nearest-neighbour) reduction.
    SDL_Rect dst{};
    const int factor = std::min(w / kScreenWidth, h / kScreenHeight);
    if (factor >= 1) {
      dst.w = kScreenWidth * factor;
      dst.h = kScreenHeight * factor;
    } else if (static_cast<long>(w) * kScreenHeight <= static_cast<long>(h) * kScreenWidth) {
      dst.w = w;
      dst.h = std::max(1, w * kScreenHeight / kScreenWidth);
    } else {
      dst.h = h;
      dst.w = std::max(1, h * kScreenWidth / kScreenHeight);
    }
    dst.x = (w - dst.w) / 2;
    dst.y = (h - dst.h) / 2;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    stale_ = false;
  }

  const Framebuffer* screen_ = nullptr;
  const Rgb* palette_ = nullptr;
  ScreenHost host_{};
  bool videoUp_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int xConnection_ = -1;   // the X connection, to wait on
  volatile int xFd_ = -1;  // the same, for the signal-time close
  bool dirty_ = true;      // the screen changed since the last upload
  bool stale_ = true;      // the window needs drawing again
  std::deque<char> keys_;
  bool textSlot_ = false;   // the last key may still be refined by text input
  bool closeSeen_ = false;  // a window close whose quit event is still to come
};

}  // namespace
}  // namespace platform::modules

extern "C" __attribute__((visibility("default"))) platform::ScreenDriver* circles_create_screen_driver(int abi) {
  if (abi != platform::kScreenModuleAbi) return nullptr;
  return new (std::nothrow) platform::modules::WindowDriver();
}
