#pragma once

// The graphics calls (InitGraph, Line, OutTextXY, ...), the screen driver
// choice and the keyboard.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/framebuffer.h"

namespace platform {

// The graphics screen: a 640 x 480 framebuffer of the 16 palette colours that
// a screen driver presents (a window, the terminal, a PNG file, a trace of
// the calls, or nothing).

// Driver number that DetectGraph reports when graphics cannot start, and the
// one of our framebuffer screen.
inline constexpr std::int16_t kGraphNotDetected = -2;
inline constexpr std::int16_t kGraphFramebuffer = 1;
inline constexpr std::int16_t kGraphMode640x480 = 0;

// The line a drawing call without open graphics ends the program with
// (exit status 1).
inline constexpr const char* kGraphicsNotInitializedLine = "BGI Error: Graphics not initialized (use InitGraph)";

// Chooses the screen driver that InitGraph will open: "auto", "window",
// "terminal", "png:FILE", "trace:FILE" or "none" (FILE "-" is standard
// output). Returns false, leaving the choice alone, for an unknown name;
// "window" and "terminal" are unknown in a build without the screen
// modules, where "auto" is "none" (and InitGraph says so on standard error).
bool SelectScreenDriver(std::string_view choice);
// Whether this build has the window and terminal drivers (their modules are
// still loaded only when chosen, and may be missing at run time).
bool ScreenModulesBuilt();
// The choice as given ("auto" until changed).
std::string_view SelectedScreenDriver();
// Chooses a screen drawn in memory only, shown nowhere (a batch run's):
// graphics start, every call draws into the framebuffer, and no display,
// terminal or file is touched. Not a driver a user names.
void SelectMemoryScreen();

// Whether the terminal driver leaves the texts the program wrote on the
// terminal's own screen when graphics close (they stay in its scrollback,
// in their order from the top): yes unless told otherwise, before InitGraph.
void KeepTextsWhenClosed(bool keep);

// What "auto" would try here: a window (a display is named) and the
// terminal (there is one). Without the screen modules, neither.
struct AutoCandidates {
  bool window = false;
  bool terminal = false;
};
AutoCandidates AutoScreenCandidates();
// Keeps "auto" off the terminal: it carries another output of the run.
void KeepAutoOffTerminal();

// Why "auto" found a terminal that shows no picture at all (TERM=dumb), or
// "". Graphics then started on a screen in memory that waits for no key,
// and a line on standard error said so; the caller may give the result in
// words instead.
std::string NoPictureReason();

// The file a screen driver writes: "png:FILE" the picture, "trace:FILE" the
// trace; nothing for the others.
struct ScreenOutput {
  std::string what;  // "the picture", "the trace"
  std::string file;  // as given; "-" is standard output
};
std::optional<ScreenOutput> ScreenDriverOutput(std::string_view choice);

void DetectGraph(std::int16_t& driver, std::int16_t& mode);
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
std::int16_t GetMaxX();
std::int16_t GetMaxY();
void GetAspectRatio(std::uint16_t& xasp, std::uint16_t& yasp);
void ClearDevice();
void SetColor(std::int16_t colour);
void MoveTo(std::int16_t x, std::int16_t y);
void LineTo(std::int16_t x, std::int16_t y);
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void OutTextXY(std::int16_t x, std::int16_t y, std::string_view text);
void CloseGraph();

// Ends the program as a drawing call without graphics does: the line
// "BGI Error: Graphics not initialized (use InitGraph)" and exit status 1.
// For a caller that finds out before it draws that graphics never started.
[[noreturn]] void GraphicsNotInitialized();

// Whether graphics are open, and what they show (for tests and drivers).
bool GraphicsOpen();
const Framebuffer& Screen();
void GetCurrentPosition(std::int16_t& x, std::int16_t& y);

// The keyboard. KeyPressed waits up to 10 ms for a key, so that polling it
// costs no CPU to speak of; ReadKey waits for one. Extended keys come as two
// codes, 0 and then the key's scan code. Keys come from the open screen
// driver (window or terminal) or else from standard input, where every byte
// is a key and the end of input (or an unreadable input) counts as one key
// press that arrives after everything typed before it.
bool KeyPressed();
char ReadKey();

// A source of keys that replaces the driver's (tests, and a batch run that waits
// for nobody); nullptr restores.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual bool KeyPressed() = 0;
  virtual char ReadKey() = 0;
};
void SetKeySource(KeySource* source);

// The code ReadKey returns for the end of standard input (Ctrl-Z).
inline constexpr char kEndOfInputKey = 0x1A;

// The keys of a wait that waits for nobody (a batch run, a screen nobody
// sees): the key is always there. The wait first empties the keyboard, so
// one poll finds nothing and the next finds the key, kEndOfInputKey.
class KeyAlwaysThere final : public KeySource {
 public:
  bool KeyPressed() override;
  char ReadKey() override;

 private:
  bool ready_ = false;
};

// For tests: graphics closed, the driver choice back to "auto", the screen
// black, the keyboard's buffer and any test key source gone.
void ResetForTest();

}  // namespace platform
