// The terminal query: the questions, the wait for the answers, and the
// cell grid from the window size and what the terminal said.
#include "platform/screen/terminal/terminal_query.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "platform/runtime/signal_safe.h"

namespace platform::modules {
namespace {

using Clock = std::chrono::steady_clock;

// How long the terminal has, in all, to answer the questions at the start.
constexpr auto kAnswerWait = std::chrono::milliseconds(100);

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

}  // namespace

TerminalGrid MeasureTerminal(const winsize& size, const TerminalAnswers& a) {
  TerminalGrid g;
  g.columns = size.ws_col > 0 ? size.ws_col : 80;
  g.rows = size.ws_row > 0 ? size.ws_row : 24;
  // The first source that names a cell of a size a picture can use.
  const auto take = [&g](long width, long height, const char* source) {
    if (g.cellPixelsKnown || width <= 0 || height <= 0) return;
    if (width > kMaxCellPixels || height > kMaxCellPixels) {
      if (g.ignored.empty()) {
        g.ignored = std::string(source) + " of a cell of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels";
      }
      return;
    }
    g.cellWidth = static_cast<int>(width);
    g.cellHeight = static_cast<int>(height);
    g.cellPixelsKnown = true;
  };
  if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    take(std::max(1, size.ws_xpixel / g.columns), std::max(1, size.ws_ypixel / g.rows), "the system's window size");
  }
  take(a.cellWidth, a.cellHeight, "the terminal's answer");
  if (a.windowWidth > 0 && a.windowHeight > 0) {
    take(std::max(1, a.windowWidth / g.columns), std::max(1, a.windowHeight / g.rows), "the terminal's window size");
  }
  return g;
}

// Keys typed meanwhile stay keys, in their order; answers that come later
// still never become keys.
void AskTerminal(int tty, const TerminalKeys& keys, const std::function<void()>& takeInput) {
  WriteAll(tty, std::string_view(kQuestions, sizeof kQuestions - 1));
  const auto deadline = Clock::now() + kAnswerWait;
  while (!keys.answers().deviceAttributes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{tty, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    if ((fd.revents & POLLIN) == 0) break;  // hung up: nobody answers
    takeInput();
  }
}

}  // namespace platform::modules
