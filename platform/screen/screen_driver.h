#pragma once

// The interface between the graphics core and a screen driver; inline only,
// since the driver modules include it and link nothing of the program.

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "platform/runtime/module_name.h"
#include "platform/screen/framebuffer.h"

namespace platform {

// What a screen driver gets from the graphics core. Loadable drivers (the
// window and the terminal live in modules of their own, so that the other
// drivers never pay for SDL2 or chafa) receive everything through this
// struct and link against nothing of the program.
struct ScreenHost {
  const Framebuffer* screen;
  const Rgb* palette;       // 16 entries
  const char* programName;  // window title
  // The screen font's glyph for a byte of text (Framebuffer::DrawText's):
  // a driver that shows text as text takes the glyphs out of the picture.
  const std::array<std::uint8_t, 8>& (*glyph)(unsigned char code) noexcept;
  // Writes one of the program's lines on standard error ("circles: " and the
  // text); nullptr when the driver is to keep quiet: automatic selection
  // tries drivers that may well not work here.
  void (*say)(const char* text) noexcept;
  // Ends the run because the driver's display went away under it (the X
  // server gone, the window destroyed): the real screen back, the plot job
  // and the trace written out, "circles: " and the text on standard error,
  // exit status kScreenLostStatus. Does not return.
  void (*lost)(const char* text) noexcept;
  // Writes one of the program's lines on standard error, also while `say`
  // keeps quiet: what a driver that did start has to tell (at its close, an
  // answer of the terminal it could not use).
  void (*tell)(const char* text) noexcept;
  // Called instead of `say` by a driver whose display is there but shows
  // no picture at all (a terminal of TERM=dumb), with the reason: "auto"
  // then draws the screen in memory and says so.
  void (*showsNoPicture)(const char* why) noexcept;
  // Whether a display that outlives the picture (the terminal's main
  // screen) keeps the texts the program wrote, in their order from the top,
  // when graphics close.
  bool keepTexts;

  // How every driver says why it cannot start: `what` cannot be done, for
  // the reason `why` ("cannot open the window: no display").
  void SayWhy(std::string_view what, std::string_view why) const {
    if (say == nullptr) return;
    std::string text(what);
    if (!why.empty()) {
      text += ": ";
      text += why;
    }
    say(text.c_str());
  }
};

// The exit status of a run whose display went away while it ran: that of
// a screen that cannot start.
inline constexpr int kScreenLostStatus = 1;

// A screen driver presents the framebuffer and may supply keys. The graphics
// core draws into the framebuffer first and then tells the driver about the
// call, so a driver sees the picture as it is after each operation.
class ScreenDriver {
 public:
  virtual ~ScreenDriver() = default;

  // InitGraph: start presenting. False when graphics cannot start here; the
  // driver is then not used again.
  virtual bool Open(const ScreenHost& host) = 0;
  // CloseGraph: stop presenting and give the real screen back.
  virtual void Close() = 0;
  // From a fatal signal or runtime error: give the real screen back with
  // async-signal-safe calls only.
  virtual void RestoreFromSignal() noexcept {}
  // From a fatal signal or runtime error: push buffered output (the trace).
  virtual void FlushFromSignal() noexcept {}

  // The drawing calls, after the framebuffer has been updated.
  virtual void OnInitGraph() {}
  virtual void OnClearDevice() {}
  virtual void OnSetColor(int /*colour*/) {}
  virtual void OnMoveTo(int /*x*/, int /*y*/) {}
  virtual void OnLineTo(int /*x*/, int /*y*/) {}
  virtual void OnLine(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) {}
  virtual void OnOutTextXY(int /*x*/, int /*y*/, std::string_view /*text*/) {}
  virtual void OnCloseGraph() {}

  // Keys. A driver with its own input (window, terminal) answers these; the
  // others leave them to standard input. KeyPressed is also the moment to
  // bring the picture up to date: the program is waiting.
  virtual bool HasOwnKeys() const { return false; }
  virtual bool KeyPressed() { return false; }
  virtual char ReadKey() { return 0; }
  // Called whenever the program polls for keys.
  virtual void Present() {}
};

// A driver that shows the screen on a display of its own (a window, a
// terminal) and reads the keys typed there. It brings the picture up to
// date while the program waits for a key, so a drawing call only notes that
// the screen has changed.
class OwnDisplayDriver : public ScreenDriver {
 public:
  void OnInitGraph() override { dirty_ = true; }
  void OnClearDevice() override { dirty_ = true; }
  void OnLineTo(int /*x*/, int /*y*/) override { dirty_ = true; }
  void OnLine(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) override { dirty_ = true; }
  void OnOutTextXY(int /*x*/, int /*y*/, std::string_view /*text*/) override { dirty_ = true; }
  bool HasOwnKeys() const override { return true; }

 protected:
  bool dirty_ = true;  // the screen changed since it was last shown
};

// Entry point of a loadable driver module.
inline constexpr int kScreenModuleAbi = 6;
using ScreenModuleCreate = ScreenDriver* (*)(int abi);
inline constexpr const char* kScreenModuleSymbol = "circles_create_screen_driver";

// A module's driver for the program that loads it, or nullptr when the two
// were built for different versions of this interface.
template <class Driver>
ScreenDriver* CreateModuleDriver(int abi) noexcept {
  if (abi != kScreenModuleAbi) return nullptr;
  return new (std::nothrow) Driver();
}

}  // namespace platform

// Defines the entry point (kScreenModuleSymbol) of the module whose driver
// is `Driver`, and the module's name (module_name.h).
#define CIRCLES_SCREEN_MODULE(Driver)                                                                               \
  CIRCLES_DEFINE_MODULE_NAME                                                                                        \
  extern "C" __attribute__((visibility("default"))) platform::ScreenDriver* circles_create_screen_driver(int abi) { \
    return platform::CreateModuleDriver<Driver>(abi);                                                               \
  }
