// The window driver: the screen in an SDL2 window, scaled by a whole factor
// with nearest-neighbour pixels, and the keys pressed in that window.
//
// SDL textures cannot hold palette colours, so the 4-bit screen is turned
// into ARGB8888 in a streaming texture whenever it has changed and the
// program looks at the keyboard. Every SDL call runs with floating-point
// faults masked.
//
// The window asks for the display's real pixels (high density), and the
// whole factor is taken of those, so that a picture on a 2x display is as
// sharp as on any other. The window manager is asked to keep it at least
// 640 x 480 where the display has room (else at least the size it opens
// at); made smaller all the same, it shows the screen shrunk so that every
// line stays. Where a Wayland display answers, the window is a Wayland
// window of its own (through XWayland a scaled desktop would blur it); else,
// without a word, an X11 one.
//
// Shrunk, the picture would blur its text beyond reading: the texts the
// program wrote are drawn again at their own size over the shrunk picture,
// each where its corner landed.
//
// A display that goes away under the window (the X server gone, the window
// destroyed by another client) ends the run through the host, with a line
// of ours in place of Xlib's.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/fp_mask.h"
#include "platform/screen/screen_driver.h"
#include "platform/screen/shown_texts.h"
#include "platform/screen/shrink.h"
#include "platform/screen/window/window_keys.h"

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

// SDL's video drivers that show nothing: no one could press a key there.
constexpr const char* kInvisibleVideoDrivers[] = {"dummy", "evdev", "offscreen"};

// A value of the environment as a message shows it, at most 100 bytes of
// it: what would steer a terminal (C0 controls, DEL, C1 controls alone or
// UTF-8 encoded) and bytes that are not UTF-8 as \xNN.
std::string Shown(std::string_view value) {
  const std::string_view cut = value.substr(0, 100);
  std::string out;
  const auto escape = [&out](unsigned char b) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  };
  for (std::size_t i = 0; i < cut.size();) {
    const auto b = static_cast<unsigned char>(cut[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) {
        escape(b);
      } else {
        out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 sequence of a character that is no control stays.
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
    bool whole = length != 0 && i + length <= cut.size() && b < 0xF5;
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(cut[i + k]) & 0xC0) == 0x80;
    if (whole && b == 0xC2 && static_cast<unsigned char>(cut[i + 1]) < 0xA0) whole = false;  // C1
    if (whole) {
      out.append(cut.substr(i, length));
      i += length;
    } else {
      escape(b);
      ++i;
    }
  }
  if (value.size() > cut.size()) out += "...";
  return out;
}

// Division rounded towards minus infinity.
constexpr long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The host's end of the run for a display gone away (the module has one
// window at a time).
void (*g_hostLost)(const char*) noexcept = nullptr;

[[noreturn]] void DisplayLost(const char* why) {
  if (g_hostLost != nullptr) g_hostLost(why);
  std::_Exit(kScreenLostStatus);  // a host that returns: end all the same
}

constexpr const char* kDisplayGone = "the window's display went away";

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's error handlers, while a window is open: an X server that goes away
// or a window destroyed under us ends the run with a line of ours, not
// Xlib's message and exit. Xlib is SDL's, loaded already: its handlers are
// only looked up. One window per program, so the state is the module's.
struct XHandlers {
  using ErrorHandler = int (*)(Display*, XErrorEvent*);
  using IoErrorHandler = int (*)(Display*);
  ErrorHandler (*setError)(ErrorHandler) = nullptr;
  IoErrorHandler (*setIoError)(IoErrorHandler) = nullptr;
  ErrorHandler previousError = nullptr;
  IoErrorHandler previousIoError = nullptr;
  Window window = 0;
  bool installed = false;
};
XHandlers g_xHandlers;

int OnXIoError(Display* /*display*/) { DisplayLost(kDisplayGone); }

int OnXError(Display* display, XErrorEvent* error) {
  if (g_xHandlers.window != 0 && error->resourceid == g_xHandlers.window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    DisplayLost("the window went away (destroyed by another program)");
  }
  return g_xHandlers.previousError != nullptr ? g_xHandlers.previousError(display, error) : 0;
}
#endif

class WindowDriver final : public TextKeepingDriver {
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
    g_hostLost = host.lost;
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
    const VideoChoice choice = ChooseVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(NoDisplayReason(choice), choice.named);
    videoUp_ = true;
    if (const char* video = SDL_GetCurrentVideoDriver()) {
      for (const char* invisible : kInvisibleVideoDrivers) {
        if (SDL_strcasecmp(video, invisible) == 0) {
          return Fail("SDL's video driver " + std::string(video) + " (SDL_VIDEODRIVER) shows nothing", false);
        }
      }
    }

    SDL_Rect bounds{};
    const bool known = SDL_GetDisplayUsableBounds(0, &bounds) == 0;
    const bool room = !known || (bounds.w >= kScreenWidth && bounds.h >= kScreenHeight);
    const int factor = known ? std::max(1, std::min(bounds.w / kScreenWidth, bounds.h / kScreenHeight)) : 1;
    int width = kScreenWidth * factor;
    int height = kScreenHeight * factor;
    if (!room) {
      // A display too small for the screen: the window as large as its room
      // allows in the screen's proportions, so that all of it is in sight
      // (the report's rows at the top too), the screen shrunk into it.
      width = std::max(1, std::min(bounds.w, bounds.h * kScreenWidth / kScreenHeight));
      height = std::max(1, std::min(bounds.h, bounds.w * kScreenHeight / kScreenWidth));
    }
    window_ = SDL_CreateWindow(host.programName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) return Fail("SDL made no window");
    // The smallest size, for the window manager to keep: the screen's own,
    // at which the picture is whole and the report legible pixel for pixel
    // (smaller, its lines would come closer than their height and the first
    // would be cut); on a display without room for that, the size it opens
    // at, as large as the room allows.
    if (room) {
      SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
    } else {
      SDL_SetWindowMinimumSize(window_, width, height);
    }
    // The software renderer works everywhere, Xvfb included, and a picture
    // redrawn only while the program waits needs nothing faster.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return Fail("SDL made no renderer for it");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    if (texture_ == nullptr) return Fail("SDL made no texture for it");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    RememberConnection();
    dirty_ = stale_ = true;
    return true;
  }

  // Characters past the screen's right edge can never show.
  std::size_t TextRoom(int x) const override { return static_cast<std::size_t>(std::max(0, kScreenWidth - x + 7) / 8); }

  void Close() override {
    FpMaskGuard masked;
    Shutdown();
  }

  void RestoreFromSignal() noexcept override {
    // Closing our end of the connection makes the X server (or the Wayland
    // compositor) drop the window at once; close is safe in a signal handler.
    if (const int fd = displayFd_; fd >= 0) {
      displayFd_ = -1;
      ::close(fd);
    }
  }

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
  // "cannot open the window: " and why, with what SDL says where it knows.
  bool Fail(const std::string& why, bool sdlSays = true) {
    const char* sdl = sdlSays ? SDL_GetError() : "";
    host_.SayWhy("cannot open the window", *sdl != '\0' ? why + " (" + sdl + ")" : why);
    Shutdown();
    return false;
  }

  // What the environment named for the window, and what of it answered.
  struct VideoChoice {
    bool named = false;           // SDL_VIDEODRIVER decides
    bool waylandAnswers = false;  // the Wayland display takes a connection
  };

  // Why no window could open when SDL's video start failed: the displays of
  // the environment by name where it names them.
  static std::string NoDisplayReason(const VideoChoice& choice) {
    if (choice.named) {
      return "SDL's video driver " + Shown(SDL_getenv("SDL_VIDEODRIVER")) + " (SDL_VIDEODRIVER) does not start";
    }
    if (choice.waylandAnswers) return "the Wayland display answers, but SDL cannot use it";
    const std::string x =
        EnvironmentSet("DISPLAY") ? "the X display " + Shown(SDL_getenv("DISPLAY")) + " named by DISPLAY" : "";
    if (EnvironmentSet("WAYLAND_DISPLAY")) {
      const std::string wayland =
          "the Wayland display " + Shown(SDL_getenv("WAYLAND_DISPLAY")) + " named by WAYLAND_DISPLAY does not answer";
      return x.empty() ? wayland : wayland + ", nor " + x;
    }
    return x.empty() ? "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" : x + " does not answer";
  }

  // Only real windowing systems: left to itself SDL settles for an
  // invisible offscreen "window" when no display answers, and the run would
  // wait for a key nobody can press. The environment says which systems are
  // there; SDL_VIDEODRIVER, when set, still decides. Wayland comes first,
  // but only when its display takes a connection: the Wayland library
  // writes its own complaints on standard error, and the X11 window (or the
  // next driver) should follow without them.
  //
  static VideoChoice ChooseVideoDriver() {
    VideoChoice choice;
    if (EnvironmentSet("SDL_VIDEODRIVER")) {
      choice.named = true;
      return choice;
    }
    std::string drivers;
    choice.waylandAnswers = WaylandAnswers();
    if (choice.waylandAnswers) drivers += "wayland,";
    if (EnvironmentSet("DISPLAY")) drivers += "x11,";
    if (drivers.empty()) drivers = "x11,KMSDRM,";
    drivers.pop_back();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return choice;
  }

  static bool EnvironmentSet(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && *value != '\0';
  }

  // Whether the Wayland display of the environment takes a connection: the
  // socket WAYLAND_DISPLAY names (in XDG_RUNTIME_DIR unless it is a path),
  // "wayland-0" when it names none. A display handed over as a descriptor
  // (WAYLAND_SOCKET) is left to SDL.
  static bool WaylandAnswers() {
    if (EnvironmentSet("WAYLAND_SOCKET")) return true;
    const char* name = EnvironmentSet("WAYLAND_DISPLAY") ? SDL_getenv("WAYLAND_DISPLAY") : "wayland-0";
    std::string path;
    if (name[0] != '/') {
      if (!EnvironmentSet("XDG_RUNTIME_DIR")) return false;
      path = std::string(SDL_getenv("XDG_RUNTIME_DIR")) + "/";
    }
    path += name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
  }

  void RememberConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
      xConnection_ = ConnectionNumber(info.info.x11.display);
      displayFd_ = xConnection_;
      InstallXHandlers(info.info.x11.window);
    }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
      // The Wayland library is SDL's, loaded already: only looked up here.
      if (void* library = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
        using GetFd = int (*)(wl_display*);
        if (const auto getFd = reinterpret_cast<GetFd>(::dlsym(library, "wl_display_get_fd"))) {
          displayFd_ = getFd(info.info.wl.display);
        }
        waylandError_ = reinterpret_cast<WaylandGetError>(::dlsym(library, "wl_display_get_error"));
        if (waylandError_ != nullptr) wayland_ = info.info.wl.display;
        ::dlclose(library);
      }
    }
#endif
  }

#if defined(SDL_VIDEO_DRIVER_X11)
  void InstallXHandlers(Window window) {
    void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return;
    g_xHandlers.setError = reinterpret_cast<decltype(g_xHandlers.setError)>(::dlsym(library, "XSetErrorHandler"));
    g_xHandlers.setIoError = reinterpret_cast<decltype(g_xHandlers.setIoError)>(::dlsym(library, "XSetIOErrorHandler"));
    ::dlclose(library);  // still SDL's: it stays loaded
    if (g_xHandlers.setError == nullptr || g_xHandlers.setIoError == nullptr) return;
    g_xHandlers.window = window;
    g_xHandlers.previousError = g_xHandlers.setError(OnXError);
    g_xHandlers.previousIoError = g_xHandlers.setIoError(OnXIoError);
    g_xHandlers.installed = true;
    // The X events come along as well: the one that says the window was
    // destroyed is not one of SDL's own.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }

  static void RemoveXHandlers() {
    if (!g_xHandlers.installed) return;
    g_xHandlers.setError(g_xHandlers.previousError);
    g_xHandlers.setIoError(g_xHandlers.previousIoError);
    g_xHandlers = XHandlers{};
  }
#endif

  // Whether the Wayland connection has failed (the compositor gone).
  bool WaylandLost() const {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    return wayland_ != nullptr && waylandError_(wayland_) != 0;
#else
    return false;
#endif
  }

  void Shutdown() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    wayland_ = nullptr;
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
    // The window goes now, by our own hand: an error about it is no longer
    // another program's doing.
    g_xHandlers.window = 0;
#endif
    displayFd_ = -1;
    xConnection_ = -1;
    if (shrunk_ != nullptr) SDL_DestroyTexture(shrunk_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    shrunk_ = nullptr;
    shrunkWidth_ = shrunkHeight_ = 0;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Before SDL closes its connection: from here on Xlib's own again.
    RemoveXHandlers();
#endif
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
      HandleEvent(event);
    }
    while (SDL_PollEvent(&event) != 0) HandleEvent(event);
  }

  void HandleEvent(const SDL_Event& event) {
    const bool textSlot = textSlot_;
    textSlot_ = false;
    switch (event.type) {
      case SDL_QUIT:
        // SDL's word for a Wayland display that went away, too.
        if (WaylandLost()) DisplayLost(kDisplayGone);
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
#if defined(SDL_VIDEO_DRIVER_X11)
      case SDL_SYSWMEVENT:
        if (const SDL_SysWMmsg* msg = event.syswm.msg; msg != nullptr && msg->subsystem == SDL_SYSWM_X11) {
          const XEvent& x = msg->msg.x11.event;
          if (x.type == DestroyNotify && g_xHandlers.window != 0 && x.xdestroywindow.window == g_xHandlers.window) {
            DisplayLost("the window went away (destroyed by another program)");
          }
        }
        break;
#endif
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        dirty_ = stale_ = true;
        shrunkWidth_ = shrunkHeight_ = 0;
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
    const Palette argb = ArgbPalette();
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* src = screen_->pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = argb.colour[src[x] & 15u];
    }
    SDL_UnlockTexture(texture_);
    dirty_ = false;
    stale_ = true;
    shrunkWidth_ = shrunkHeight_ = 0;  // to be shrunk anew
  }

  struct Palette {
    std::uint32_t colour[16];
  };
  Palette ArgbPalette() const {
    Palette p{};
    for (int i = 0; i < 16; ++i) {
      p.colour[i] =
          0xFF000000u | (std::uint32_t{palette_[i].r} << 16) | (std::uint32_t{palette_[i].g} << 8) | palette_[i].b;
    }
    return p;
  }

  // The whole window of width x height with the screen shrunk into `area`
  // so that no line is lost, and the texts over it at their own size: a
  // texture of the window's size, shown pixel for pixel; nullptr when there
  // is none.
  SDL_Texture* Shrunk(int width, int height, const SDL_Rect& area) {
    if (shrunk_ != nullptr && width == shrunkWidth_ && height == shrunkHeight_) return shrunk_;
    if (shrunk_ != nullptr) SDL_DestroyTexture(shrunk_);
    shrunkWidth_ = shrunkHeight_ = 0;
    shrunk_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (shrunk_ == nullptr) return nullptr;
    SDL_SetTextureScaleMode(shrunk_, SDL_ScaleModeNearest);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(shrunk_, nullptr, &pixels, &pitch) != 0) return nullptr;
    const Palette argb = ArgbPalette();
    const auto row = [&](int y) {
      return reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) +
                                              static_cast<std::ptrdiff_t>(y) * pitch);
    };
    // The picture without its texts' glyphs: shrunk they are only a smear,
    // and they come at their own size below.
    const std::vector<std::uint8_t> picture = PixelsWithoutTexts(host_);
    for (int y = 0; y < height; ++y) {
      std::uint32_t* out = row(y);
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
        out[x] =
            inside ? argb.colour[ShrunkPixel(picture.data(), area.w, area.h, x - area.x, y - area.y)] : argb.colour[0];
      }
    }
    // Each text where its upper left corner lands in the shrunk picture, its
    // glyphs pixel for pixel as the screen has them, cut at the window's
    // edge. Texts that come closer together than their height overlap: the
    // later one takes its cells from the earlier (lines of the picture still
    // show between its glyphs).
    std::vector<int> owner(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
    // A text's corner lands in the pixel whose box holds the corner's screen
    // pixel (the last box that starts at or before it).
    const auto corner = [&](const ShownText& t) {
      return SDL_Point{static_cast<int>(area.x + FloorDiv((t.x + 1L) * area.w - 1, kScreenWidth)),
                       static_cast<int>(area.y + FloorDiv((t.y + 1L) * area.h - 1, kScreenHeight))};
    };
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const SDL_Point at = corner(texts_[i]);
      const long cells = static_cast<long>(texts_[i].text.size()) * 8;
      for (long y = std::max(0, at.y); y < std::min<long>(height, at.y + 8L); ++y) {
        for (long x = std::max(0, at.x); x < std::min<long>(width, at.x + cells); ++x) {
          owner[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
              static_cast<int>(i);
        }
      }
    }
    ForEachGlyphPixel(host_, [&](std::size_t index, const ShownText& t, int sx, int sy) {
      const SDL_Point at = corner(t);
      const long x = at.x + (sx - t.x), y = at.y + (sy - t.y);
      if (x < 0 || x >= width || y < 0 || y >= height) return;
      if (owner[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] !=
          static_cast<int>(index)) {
        return;
      }
      row(static_cast<int>(y))[x] = argb.colour[screen_->At(sx, sy) & 15u];
    });
    SDL_UnlockTexture(shrunk_);
    shrunkWidth_ = width;
    shrunkHeight_ = height;
    return shrunk_;
  }

  void Redraw() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    // A whole factor of the real pixels keeps every pixel square and sharp;
    // the rest of the window stays black. Only a window smaller than the
    // screen gets it shrunk, by the filter that keeps every line.
    const ShownSize shown = FitScreen(w, h);
    SDL_Rect dst{};
    dst.w = shown.width;
    dst.h = shown.height;
    dst.x = (w - dst.w) / 2;
    dst.y = (h - dst.h) / 2;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (shown.factor < 1) {
      if (SDL_Texture* shrunk = Shrunk(w, h, dst)) {
        SDL_RenderCopy(renderer_, shrunk, nullptr, nullptr);
      } else {
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
      }
    } else {
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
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
  SDL_Texture* shrunk_ = nullptr;  // a small window's picture: shrunk, its texts not
  int shrunkWidth_ = 0;            // its size; 0 while it is to be made anew
  int shrunkHeight_ = 0;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  using WaylandGetError = int (*)(wl_display*);
  wl_display* wayland_ = nullptr;  // the Wayland connection, to ask whether it failed
  WaylandGetError waylandError_ = nullptr;
#endif
  int xConnection_ = -1;         // the X connection, to wait on
  volatile int displayFd_ = -1;  // the X or Wayland connection, for the signal-time close
  bool stale_ = true;            // the window needs drawing again
  std::deque<char> keys_;
  bool textSlot_ = false;   // the last key may still be refined by text input
  bool closeSeen_ = false;  // a window close whose quit event is still to come
};

}  // namespace
}  // namespace platform::modules

CIRCLES_SCREEN_MODULE(platform::modules::WindowDriver)
