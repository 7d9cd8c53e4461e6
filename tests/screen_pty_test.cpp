// The terminal driver's bytes, read on the far side of a pseudo-terminal of
// our own: which picture protocol it speaks for which terminal, and that the
// way back is the exact reverse of the way in.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;

struct PtyResult {
  std::string bytes;      // everything the program wrote to the terminal
  int status = -1;        // exit status, -1 for a signal or a timeout
  bool modeKept = false;  // the terminal's mode afterwards equals the one before
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Runs circles on a new terminal of the given size, presses a key once the
// picture is out (again, should the first come while the wait empties the
// keyboard buffer) and collects every byte.
PtyResult RunOnPty(const std::vector<std::pair<std::string, std::string>>& env, unsigned short xpixel = 0,
                   unsigned short ypixel = 0) {
  PtyResult result;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  size.ws_xpixel = xpixel;
  size.ws_ypixel = ypixel;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "CIRCLES_SCREEN", "TMUX", "STY", "TERM", "TERM_PROGRAM",
                             "LC_TERMINAL", "KITTY_WINDOW_ID", "VTE_VERSION", "COLORTERM"}) {
      ::unsetenv(name);
    }
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& kv : env) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
    const std::string program = CirclesBinary();
    ::execl(program.c_str(), program.c_str(), "--screen=terminal", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  termios before{};
  ::tcgetattr(master, &before);
  const auto start = std::chrono::steady_clock::now();
  auto lastKey = start;
  int keys = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    pollfd pfd{master, POLLIN, 0};
    if (::poll(&pfd, 1, 50) > 0) {
      char buf[65536];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        result.bytes.append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        ended = true;  // EIO: the program has ended and closed the terminal
      }
    }
    // The picture is out once the cursor has been placed for it and some
    // time has passed without more output.
    const auto now = std::chrono::steady_clock::now();
    if (result.bytes.find("\x1b[?1049h") != std::string::npos && keys < 3 &&
        now - lastKey > std::chrono::milliseconds(keys == 0 ? 400 : 1500)) {
      if (keys == 0) {
        termios during{};
        ::tcgetattr(master, &during);
        EXPECT_FALSE(SameMode(before, during)) << "input is raw while the picture shows";
      }
      (void)!::write(master, "x", 1);
      lastKey = now;
      ++keys;
    }
    int status = 0;
    if (ended || ::waitpid(pid, &status, WNOHANG) == pid) {
      // Take in what is left, then stop.
      pollfd rest{master, POLLIN, 0};
      while (::poll(&rest, 1, 100) > 0) {
        char buf[65536];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        result.bytes.append(buf, static_cast<std::size_t>(n));
      }
      // The terminal closed on our side means the program is ending.
      if (ended) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid, &status, WNOHANG) != pid) {
          if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
          }
          ::usleep(10000);
        }
      }
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      termios after{};
      ::tcgetattr(master, &after);
      result.modeKept = SameMode(before, after);
      ::close(master);
      return result;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return result;
}

bool Has(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const std::string kEnter = "\x1b[?1049h\x1b[?25l";
const std::string kLeave = "\x1b[?25h\x1b[?1049l";
const std::string kKitty = "\x1b_Ga=T";
const std::string kIterm = "\x1b]1337;File=";
const std::string kSixel = "q\"1;1;";  // the raster attributes after the sixel introducer

TEST(TerminalProtocol, KittyTerminalsGetKittyGraphicsAndTheImageIsDeletedOnTheWayBack) {
  const auto r = RunOnPty({{"TERM", "xterm-kitty"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_EQ(r.bytes.rfind(kEnter, 0), 0u);
  EXPECT_TRUE(Has(r.bytes, kKitty));
  EXPECT_TRUE(EndsWith(r.bytes, "\x1b_Ga=d\x1b\\" + kLeave))
      << testing::PrintToString(r.bytes.substr(r.bytes.size() - 40));
}

TEST(TerminalProtocol, ItermGetsItsInlineImages) {
  const auto r = RunOnPty({{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "iTerm.app"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(Has(r.bytes, kIterm));
  EXPECT_FALSE(Has(r.bytes, kKitty));
  EXPECT_TRUE(EndsWith(r.bytes, kLeave));
}

TEST(TerminalProtocol, SixelTerminalsGetSixelsWhenTheirPixelSizeIsKnown) {
  auto r = RunOnPty({{"TERM", "foot"}}, 1000, 600);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(Has(r.bytes, "\x1bP"));
  EXPECT_TRUE(Has(r.bytes, kSixel));
  EXPECT_TRUE(EndsWith(r.bytes, kLeave));
  // Without the pixel size a sixel picture cannot be sized: characters.
  r = RunOnPty({{"TERM", "foot"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Has(r.bytes, "\x1bP"));
  EXPECT_TRUE(Has(r.bytes, "\xe2\x96"));  // block elements U+2580-U+259F
}

TEST(TerminalProtocol, OtherTerminalsGetCharactersInSixteenColours) {
  for (const char* term : {"xterm-256color", "linux", "vt100"}) {
    const auto r = RunOnPty({{"TERM", term}});
    EXPECT_EQ(r.status, 0) << term;
    EXPECT_TRUE(r.modeKept) << term;
    EXPECT_EQ(r.bytes.rfind(kEnter, 0), 0u) << term;
    EXPECT_TRUE(EndsWith(r.bytes, "\x1b\\\x1b[0m" + kLeave)) << term;
    EXPECT_FALSE(Has(r.bytes, "\x1bP")) << term;
    EXPECT_FALSE(Has(r.bytes, kKitty)) << term;
    // Only the sixteen colours: no 256-colour or direct-colour sequences.
    EXPECT_FALSE(Has(r.bytes, "38;5;")) << term;
    EXPECT_FALSE(Has(r.bytes, "38;2;")) << term;
    EXPECT_FALSE(Has(r.bytes, "48;5;")) << term;
  }
}

TEST(TerminalProtocol, WithoutAUtf8LocaleThePictureIsAscii) {
  const auto r = RunOnPty({{"TERM", "xterm-256color"}, {"LC_ALL", "C"}});
  EXPECT_EQ(r.status, 0);
  for (unsigned char c : r.bytes) {
    ASSERT_LT(c, 0x80) << "a byte outside ASCII";
  }
}

TEST(TerminalProtocol, DumbTerminalsShowNoPicture) {
  const auto r = RunOnPty({{"TERM", "dumb"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.modeKept);
  EXPECT_FALSE(Has(r.bytes, kEnter));
  EXPECT_TRUE(Has(r.bytes, "BGI Error: Graphics not initialized (use InitGraph)"));
}

}  // namespace
