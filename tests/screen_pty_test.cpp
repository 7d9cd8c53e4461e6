// The terminal driver's bytes, read on the far side of a pseudo-terminal of
// our own: which picture protocol it speaks for which terminal, and that the
// way back is the exact reverse of the way in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/terminal_mode.h"

namespace {

using testsupport::CirclesBinary;

std::string ProbeBinary() { return CIRCLES_SCREEN_PROBE; }

struct PtyResult {
  std::string bytes;      // everything the program wrote to the terminal
  int status = -1;        // exit status, -1 for a signal or a timeout
  int signal = 0;         // the signal that ended it, or 0
  bool modeKept = false;  // the terminal's mode afterwards equals the one before
  double signalToEnd = -1;  // seconds from the signal sent to the end, when one was
};

// How the terminal on the far side answers the driver's questions.
enum class Answering { Never, AsSixelTerminal, AsKittyTerminal, Late, AsTold };

struct PtyOptions {
  std::vector<std::pair<std::string, std::string>> env;
  unsigned short xpixel = 0;
  unsigned short ypixel = 0;
  std::vector<std::string> command;  // default: circles --screen=terminal
  Answering answering = Answering::Never;
  std::string typedBeforeAnswers;  // keys typed right before the answers
  std::string typedAmidAnswers;    // ... and between two of them
  std::string key = "x";           // pressed once the picture is out
  std::string sixelLimit;          // a sixel terminal's answer on its largest picture
  std::string told;                // Answering::AsTold: the answers, all of them
  unsigned short columns = 100;    // the terminal's size in cells
  unsigned short rows = 30;
  int signal = 0;                  // sent this long after the answers, instead of the key
  double signalDelay = 0;
  rlim_t cpuSoft = RLIM_INFINITY;  // a CPU time limit, in seconds
  rlim_t cpuHard = RLIM_INFINITY;
  std::string typedAtPrompt;       // the answer to the plot file's prompt, typed once it shows
};

// The questions' answers, as such a terminal gives them: in the order
// asked (graphics query, text area, cell, device attributes); a terminal
// leaves out what it does not know.
std::string AnswersBefore(Answering a) {
  if (a == Answering::AsKittyTerminal) return "\x1b_Gi=31;OK\x1b\\\x1b[4;600;1000t";
  if (a == Answering::AsSixelTerminal) return "\x1b[6;20;10t";
  return {};
}
std::string AnswersAfter(Answering a, const std::string& sixelLimit, const std::string& told) {
  if (a == Answering::AsTold) return told;
  if (a == Answering::AsKittyTerminal) return "\x1b[6;20;10t\x1b[?62;22c";
  if (a == Answering::AsSixelTerminal) return sixelLimit + "\x1b[?63;1;2;4;6;9;15;22c";
  return {};
}

// Runs the program on a new terminal of 100 x 30 cells (or as told),
// answers its questions as told, presses a key once the picture is out
// (again, should the first come while the wait empties the keyboard buffer)
// or sends the signal, and collects every byte.
PtyResult RunOnPty(const PtyOptions& o, double* answerSeconds = nullptr) {
  std::vector<std::string> command = o.command;
  if (command.empty()) command = {CirclesBinary(), "--screen=terminal"};
  testsupport::RunSpec spec;
  spec.args.assign(command.begin() + 1, command.end());
  spec.unsetEnv = {
      "DISPLAY",      "WAYLAND_DISPLAY", "CIRCLES_SCREEN",  "TMUX",        "STY",       "TERM",
      "TERM_PROGRAM", "LC_TERMINAL",     "KITTY_WINDOW_ID", "VTE_VERSION", "COLORTERM", "CIRCLES_TERMINAL_GRAPHICS",
      "NO_COLOR"};
  spec.env = {{"LC_ALL", "C.UTF-8"}};
  spec.env.insert(spec.env.end(), o.env.begin(), o.env.end());
  spec.terminal =
      testsupport::TerminalSpec{.columns = o.columns, .rows = o.rows, .xpixel = o.xpixel, .ypixel = o.ypixel};
  spec.cpuSoftSeconds = o.cpuSoft;
  spec.cpuHardSeconds = o.cpuHard;
  spec.timeoutSeconds = 20;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto lastKey = start;
  auto asked = start;
  int keys = 0;
  bool answered = false;
  bool lateSent = false;
  Clock::time_point signalSent{};
  bool typed = false;
  spec.atTerminal = [&](const testsupport::TerminalSide& terminal) {
    const std::string& shown = terminal.shown;
    const auto now = Clock::now();
    // The questions end with the device attributes' one.
    const auto questions = shown.find("\x1b[c");
    if (!answered && questions != std::string::npos) {
      answered = true;
      asked = now;
      if (o.answering != Answering::Late) {
        terminal.Type(o.typedBeforeAnswers);
        terminal.Type(AnswersBefore(o.answering));
        terminal.Type(o.typedAmidAnswers);
        terminal.Type(AnswersAfter(o.answering, o.sixelLimit, o.told));
      }
    }
    if (answered && !lateSent && o.answering == Answering::Late && now - asked > std::chrono::milliseconds(400)) {
      // Well past the wait: these must not become keys either.
      lateSent = true;
      terminal.Type("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;4c");
    }
    if (answerSeconds != nullptr && answered && *answerSeconds < 0 &&
        shown.find("\x1b[", questions + 4) != std::string::npos) {
      *answerSeconds = std::chrono::duration<double>(now - asked).count();
    }
    if (!o.typedAtPrompt.empty() && !typed && shown.find("A:\\logar1.dat:   ") != std::string::npos) {
      terminal.Type(o.typedAtPrompt);
      typed = true;
    }
    if (o.signal != 0 && answered && signalSent.time_since_epoch().count() == 0 &&
        now - asked >= std::chrono::duration<double>(o.signalDelay)) {
      ::kill(terminal.pid, o.signal);
      signalSent = now;
    }
    // The picture is out once the alternate screen is on and some time has
    // passed without more output.
    const bool lateDone = o.answering != Answering::Late || lateSent;
    if (o.signal == 0 && shown.find("\x1b[?1049h") != std::string::npos && keys < 3 && lateDone &&
        now - lastKey > std::chrono::milliseconds(keys == 0 ? 400 : 1500)) {
      if (keys == 0) {
        EXPECT_FALSE(testsupport::SameTerminalMode(terminal.before, terminal.Mode()))
            << "input is raw while the picture shows";
      }
      terminal.Type(o.key);
      lastKey = now;
      ++keys;
    }
  };
  const testsupport::RunResult r = testsupport::RunProgram(command[0], spec);
  PtyResult result;
  result.bytes = r.terminal;
  result.status = r.exitCode;
  result.signal = r.signal;
  result.modeKept = !r.timedOut && testsupport::SameTerminalMode(r.terminalBefore, r.terminalAfter);
  if (signalSent.time_since_epoch().count() != 0)
    result.signalToEnd = std::chrono::duration<double>(r.endSeen - signalSent).count();
  return result;
}

PtyResult RunWithEnv(const std::vector<std::pair<std::string, std::string>>& env, unsigned short xpixel = 0,
                     unsigned short ypixel = 0) {
  PtyOptions o;
  o.env = env;
  o.xpixel = xpixel;
  o.ypixel = ypixel;
  return RunOnPty(o);
}

// Bytes for a failure message: control bytes as \xNN.
std::string PrintableBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

// The last `n` bytes (all of a shorter text), for a failure message.
std::string Tail(const std::string& bytes, std::size_t n) { return bytes.substr(bytes.size() > n ? bytes.size() - n : 0); }

bool Has(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const std::string kEnter = "\x1b[?1049h\x1b[?25l";
const std::string kQuestions = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c";
const std::string kLeave = "\x1b[?25h\x1b[?1049l";
const std::string kKitty = "\x1b_Ga=T";
const std::string kIterm = "\x1b]1337;File=";
const std::string kSixel = "q\"1;1;";  // the raster attributes after the sixel introducer

// The report's lines as they stay on the terminal's own screen once the
// picture has gone (the terminal makes each line end CR LF).
std::string ReportAfterPicture() {
  static const std::string lines = [] {
    std::string s;
    for (const std::string& text : testsupport::TracedTexts()) s += text + "\r\n";
    return s;
  }();
  return lines;
}
std::string LeaveWithReport() { return kLeave + ReportAfterPicture(); }

TEST(TerminalProtocol, KittyTerminalsGetKittyGraphicsAndTheImageIsDeletedOnTheWayBack) {
  const auto r = RunWithEnv({{"TERM", "xterm-kitty"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_EQ(r.bytes.rfind(kEnter, 0), 0u);
  EXPECT_TRUE(Has(r.bytes, kKitty));
  EXPECT_TRUE(EndsWith(r.bytes, "\x1b_Ga=d\x1b\\" + LeaveWithReport()))
      << testing::PrintToString(r.bytes.substr(r.bytes.size() - 40));
}

TEST(TerminalProtocol, ItermGetsItsInlineImages) {
  const auto r = RunWithEnv({{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "iTerm.app"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(Has(r.bytes, kIterm));
  EXPECT_FALSE(Has(r.bytes, kKitty));
  EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport()));
}

TEST(TerminalProtocol, SixelTerminalsGetSixelsWhenTheirPixelSizeIsKnown) {
  auto r = RunWithEnv({{"TERM", "foot"}}, 1000, 600);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(Has(r.bytes, "\x1bP"));
  EXPECT_TRUE(Has(r.bytes, kSixel));
  EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport()));
  // Without the pixel size a sixel picture cannot be sized: characters.
  r = RunWithEnv({{"TERM", "foot"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Has(r.bytes, "\x1bP"));
  EXPECT_TRUE(Has(r.bytes, "\xe2\x96"));  // block elements U+2580-U+259F
}

TEST(TerminalProtocol, OtherTerminalsGetCharactersInSixteenColours) {
  for (const char* term : {"xterm-256color", "linux", "vt100"}) {
    const auto r = RunWithEnv({{"TERM", term}});
    EXPECT_EQ(r.status, 0) << term;
    EXPECT_TRUE(r.modeKept) << term;
    EXPECT_EQ(r.bytes.rfind(kEnter, 0), 0u) << term;
    EXPECT_TRUE(EndsWith(r.bytes, "\x1b\\\x1b[0m" + LeaveWithReport())) << term;
    EXPECT_FALSE(Has(r.bytes, "\x1bP")) << term;
    EXPECT_FALSE(Has(r.bytes, kKitty)) << term;
    // Only the sixteen colours: no 256-colour or direct-colour sequences.
    EXPECT_FALSE(Has(r.bytes, "38;5;")) << term;
    EXPECT_FALSE(Has(r.bytes, "38;2;")) << term;
    EXPECT_FALSE(Has(r.bytes, "48;5;")) << term;
  }
}

TEST(TerminalProtocol, WithoutAUtf8LocaleThePictureIsAscii) {
  const auto r = RunWithEnv({{"TERM", "xterm-256color"}, {"LC_ALL", "C"}});
  EXPECT_EQ(r.status, 0);
  for (unsigned char c : r.bytes) {
    ASSERT_LT(c, 0x80) << "a byte outside ASCII";
  }
}

// NO_COLOR (set and not empty) writes the text in the terminal's own
// colours.
TEST(TerminalProtocol, NoColorLeavesTheTextInTheTerminalsOwnColours) {
  struct Case {
    const char* noColor;  // nullptr: unset
    std::string beforeText;
  };
  for (const Case& c : {Case{nullptr, "\x1b[0;97;40m"}, Case{"", "\x1b[0;97;40m"}, Case{"1", "H\x1b[0m"}}) {
    std::vector<std::pair<std::string, std::string>> env = {{"TERM", "xterm-256color"},
                                                            {"CIRCLES_TERMINAL_GRAPHICS", "symbols"}};
    if (c.noColor != nullptr) env.push_back({"NO_COLOR", c.noColor});
    const auto r = RunWithEnv(env);
    SCOPED_TRACE(c.noColor == nullptr ? "unset" : c.noColor);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Has(r.bytes, c.beforeText + "Schnitt zweier Kreise"));
  }
}

TEST(TerminalProtocol, DumbTerminalsShowNoPicture) {
  const auto r = RunWithEnv({{"TERM", "dumb"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.modeKept);
  EXPECT_FALSE(Has(r.bytes, kEnter));
  EXPECT_TRUE(Has(r.bytes, "BGI Error: Graphics not initialized (use InitGraph)"));
}

// ------------------------------------------------ what the terminal says is outside input

// An answer that no terminal gives in earnest is not used, and said so once
// the terminal is back; the picture comes all the same.
TEST(TerminalBounds, AnAnswerBeyondAnyPictureIsNotUsedAndSaidSo) {
  struct Case {
    const char* name;
    std::string told;
    std::string said;  // after the report
    std::string picture;
  };
  const Case cases[] = {
      {"a cell of 40000 x 40000", "\x1b[6;40000;40000t\x1b[?62;4c",
       "circles: the terminal's answer of a cell of 40000 x 40000 pixels: beyond any picture, not used\r\n",
       "\xe2\x96"},
      {"a text area of 999999999 x 999999999", "\x1b[4;999999999;999999999t\x1b[?62;4c",
       "circles: the terminal's window size of a cell of 9999 x 33333 pixels: beyond any picture, not used\r\n",
       "\xe2\x96"},
      // A sixel limit beyond the picture's size limits nothing.
      {"sixels of 999999999 x 999999999", "\x1b[6;20;10t\x1b[?2;0;999999999;999999999S\x1b[?62;4c", "",
       "\x1bP0;1;0q\"1;1;640;480#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o;
    o.env = {{"TERM", "xterm-256color"}};
    o.answering = Answering::AsTold;
    o.told = c.told;
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.modeKept);
    EXPECT_TRUE(Has(r.bytes, c.picture)) << PrintableBytes(r.bytes.substr(0, 400));
    EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport() + c.said)) << PrintableBytes(Tail(r.bytes, 300));
  }
}

// A terminal of more cells than any picture uses gets the largest picture
// there is (stty rows 65535 cols 65535 made the library overflow), in
// characters and in pixels.
TEST(TerminalBounds, AHugeTerminalGetsTheLargestPictureThereIs) {
  struct Case {
    unsigned short columns, rows, xpixel, ypixel;
    const char* term;
    std::string picture;
  };
  const Case cases[] = {
      {65535, 65535, 0, 0, "xterm-256color", "\xe2\x96"},
      // Cells of 1 x 1 pixel: four times the screen.
      {65535, 65535, 65535, 65535, "foot", "\x1bP0;1;0q\"1;1;2560;1920#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " + c.term);
    PtyOptions o;
    o.env = {{"TERM", c.term}};
    o.columns = c.columns;
    o.rows = c.rows;
    o.xpixel = c.xpixel;
    o.ypixel = c.ypixel;
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.modeKept);
    EXPECT_TRUE(Has(r.bytes, c.picture)) << PrintableBytes(r.bytes.substr(0, 300));
    EXPECT_LT(r.bytes.size(), 4u << 20) << "bytes of the picture";
    EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport()));
  }
}

// A signal ends the run at once whatever the drawing does: here while the
// largest picture in characters is made (a good part of a second), the
// signal at several moments of it. It is not held back until the picture is
// out: early on, none of the picture reaches the terminal. The terminal is
// given back first. (How soon is a figure of bench/terminal_bench.cpp.)
TEST(TerminalBounds, ASignalWhileThePictureIsMadeEndsTheRunThere) {
  for (const double delay : {0.0, 0.05, 0.15, 0.3}) {
    SCOPED_TRACE(delay);
    PtyOptions o;
    o.env = {{"TERM", "xterm-256color"}};
    o.columns = 5000;
    o.rows = 5000;
    o.answering = Answering::AsTold;
    o.told = "\x1b[?62;22c";
    o.signal = SIGTERM;
    o.signalDelay = delay;
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_TRUE(r.modeKept);
    EXPECT_TRUE(EndsWith(r.bytes, kLeave)) << PrintableBytes(Tail(r.bytes, 100));
    if (delay <= 0.05) {
      EXPECT_FALSE(Has(r.bytes, "Schnitt zweier Kreise")) << "the picture came first";
    }
    std::printf("signal %.2f s after the answers: the end %.3f s after it\n", delay, r.signalToEnd);
  }
}

// A CPU limit's signal (prlimit --cpu=1:2) is one that ends the run like
// any other: the terminal comes back, and the run never lasts until the
// hard limit kills it.
TEST(TerminalBounds, ACpuLimitEndsTheRunWithTheTerminalGivenBack) {
  PtyOptions o;
  o.env = {{"TERM", "xterm-256color"}};
  o.columns = 5000;
  o.rows = 5000;
  o.cpuSoft = 1;
  o.cpuHard = 2;
  const auto r = RunOnPty(o);
  // Drawn within the second of CPU time it ends by its key; else by the
  // limit's signal.
  EXPECT_TRUE(r.status == 0 || r.signal == SIGXCPU) << r.status << " " << r.signal;
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(EndsWith(r.bytes, r.status == 0 ? LeaveWithReport() : kLeave))
      << PrintableBytes(Tail(r.bytes, 100));
}

// ------------------------------------------------ a terminal without a picture, and one device

// "auto" on a terminal that shows no picture: a line says why and how to get
// one, the report comes as text, no key is waited for, status 0. Chosen by
// name, the terminal there is the graphics error (DumbTerminalsShowNoPicture).
TEST(TerminalNoPicture, AutoWritesTheReportAndSaysHowToGetThePicture) {
  const std::string line =
      "circles: this terminal (TERM=dumb) cannot show a picture: no picture drawn (--screen=png:FILE draws it into a "
      "file)\r\n";
  PtyOptions o;
  o.env = {{"TERM", "dumb"}};
  o.command = {CirclesBinary()};
  auto r = RunOnPty(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_EQ(r.bytes, line + ReportAfterPicture());
  o.command = {CirclesBinary(), "--report=json"};
  r = RunOnPty(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.bytes.rfind(line + "{\r\n  \"circles\": [", 0), 0u) << PrintableBytes(r.bytes);
}

// The plot job on the terminal that shows the picture would land in the
// picture: refused as two outputs on one device, before the terminal is
// taken.
TEST(TerminalOneDevice, APlotJobToTheTerminalBesideItsPictureIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string job;
  };
  const Case cases[] = {
      {{"--screen=terminal", "--plot=CON"}, "'CON'"},
      {{"--screen=terminal", "--plot=/dev/tty"}, "'/dev/tty'"},
      {{"--screen=terminal", "--plot=-"}, "standard output"},
      {{"--plot=con:"}, "'con:'"},  // auto, with no window to open: the terminal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    PtyOptions o;
    o.env = {{"TERM", "xterm-256color"}};
    o.command = {CirclesBinary()};
    o.command.insert(o.command.end(), c.args.begin(), c.args.end());
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, testsupport::kUsageStatus);
    EXPECT_TRUE(r.modeKept);
    EXPECT_EQ(r.bytes, "circles: the plot job (" + c.job +
                           ") and the picture would go to one device, the terminal: give the job a file or another "
                           "device, or the screen another driver\r\nTry 'circles --help'.\r\n");
  }
  // Typed at the prompt, the same: without the hint at --help.
  {
    PtyOptions o;
    o.env = {{"TERM", "xterm-256color"}};
    o.command = {CirclesBinary(), "--screen=terminal", "--plot"};
    o.typedAtPrompt = "con\r";
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, testsupport::kUsageStatus);
    EXPECT_TRUE(r.modeKept);
    EXPECT_FALSE(Has(r.bytes, kEnter));
    EXPECT_TRUE(EndsWith(r.bytes, "circles: the plot job ('con') and the picture would go to one device, the "
                                  "terminal: give the job a file or another device, or the screen another "
                                  "driver\r\n"))
        << PrintableBytes(r.bytes);
  }
  // Where a window may open, "auto" only keeps off the terminal: here the
  // display does not answer, and there is no screen.
  PtyOptions o;
  o.env = {{"TERM", "xterm-256color"}, {"DISPLAY", ":31999"}};
  o.command = {CirclesBinary(), "--plot=CON"};
  auto r = RunOnPty(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Has(r.bytes, kEnter));
  EXPECT_TRUE(Has(r.bytes, "BGI Error: Graphics not initialized (use InitGraph)")) << PrintableBytes(r.bytes);
  // A batch run shows no picture: the job goes to the terminal.
  o.env = {{"TERM", "xterm-256color"}};
  o.command = {CirclesBinary(), "--batch", "--plot=CON"};
  r = RunOnPty(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Has(r.bytes, kEnter));
  EXPECT_EQ(r.bytes.rfind("\x1b" "E\x1b%0BIN;", 0), 0u) << PrintableBytes(r.bytes.substr(0, 100));
}

// ------------------------------------------------ asking the terminal

// A terminal by a name that promises nothing, answering as told.
PtyOptions AnsweringAs(Answering answering) {
  PtyOptions o;
  o.env = {{"TERM", "xterm-256color"}};
  o.answering = answering;
  return o;
}

TEST(TerminalQuestions, ASixelTerminalGetsSixelsAtOneToOne) {
  PtyOptions o = AnsweringAs(Answering::AsSixelTerminal);
  const auto r = RunOnPty(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  // The questions follow the switch to the alternate screen.
  EXPECT_EQ(r.bytes.rfind(kEnter, 0), 0u);
  EXPECT_TRUE(Has(r.bytes, kQuestions));
  // Cells of 10 x 20 on 100 x 29 usable rows: 640 x 480 fits once, in 64 x 24
  // cells, centred: row (29 - 24) / 2 + 1, column (100 - 64) / 2 + 1.
  EXPECT_TRUE(Has(r.bytes, "\x1b[3;19H\x1bP0;1;0q\"1;1;640;480#0;2;0;0;0#1;2;0;0;67")) << r.bytes.substr(0, 300);
  EXPECT_FALSE(Has(r.bytes, kKitty));
  EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport()));
}

// A sixel terminal with room for twice the screen gets it at 2:1, unless
// it says that it takes no sixel picture that large.
TEST(TerminalQuestions, ASixelTerminalGetsTheLargestWholeMultipleItTakes) {
  struct Case {
    const char* limit;  // the answer on the largest sixel picture
    const char* picture;
  };
  // 100 x 30 cells of 20 x 40 pixels: 2000 x 1160 pixels above the last row.
  // At 2:1 the picture takes 64 x 24 cells, at 1:1 32 x 12.
  const Case cases[] = {
      {"", "\x1b[3;19H\x1bP0;1;0q\"1;1;1280;960#"},
      {"\x1b[?2;0;2000;1200S", "\x1b[3;19H\x1bP0;1;0q\"1;1;1280;960#"},
      {"\x1b[?2;0;1000;1000S", "\x1b[9;35H\x1bP0;1;0q\"1;1;640;480#"},
      {"\x1b[?2;3;0S", "\x1b[3;19H\x1bP0;1;0q\"1;1;1280;960#"},  // failed: says nothing
  };
  for (const Case& c : cases) {
    PtyOptions o = AnsweringAs(Answering::AsSixelTerminal);
    o.xpixel = 2000;
    o.ypixel = 1200;
    o.sixelLimit = c.limit;
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, 0) << c.limit;
    EXPECT_TRUE(Has(r.bytes, c.picture)) << PrintableBytes(c.limit) << "\n" << PrintableBytes(r.bytes.substr(0, 300));
    EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport()));
  }
}

// A sixel terminal too small for the screen at 1:1 gets it shrunk, and the
// report written as text on top: each line from its nearest cell, on a row
// of its own, cut where the picture ends.
TEST(TerminalQuestions, BelowOneToOneTheReportIsText) {
  const std::vector<std::string> texts = testsupport::TracedTexts();
  ASSERT_EQ(texts.size(), 4u);
  PtyOptions o = AnsweringAs(Answering::AsSixelTerminal);
  // Cells of 5 x 10: 290 pixels above the last row. The picture is 386 x 290
  // pixels in 78 x 29 cells from column 12; the lines 10 pixels apart are
  // 6 pixels apart there, less than a row, and still take rows 1 to 4.
  o.xpixel = 500;
  o.ypixel = 300;
  const auto r = RunOnPty(o);
  EXPECT_EQ(r.status, 0);
  const auto sixel = r.bytes.find("\x1b[1;12H\x1bP0;1;0q\"1;1;390;290#");
  ASSERT_NE(sixel, std::string::npos) << PrintableBytes(r.bytes.substr(0, 300));
  std::size_t at = r.bytes.find("\x1b\\", sixel);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string line = "\x1b[" + std::to_string(i + 1) + ";12H\x1b[0;97;40m" + texts[i].substr(0, 78) + "\x1b";
    const auto found = r.bytes.find(line, at);
    EXPECT_NE(found, std::string::npos) << PrintableBytes(line) << "\n" << PrintableBytes(r.bytes.substr(at, 600));
    if (found != std::string::npos) at = found + line.size() - 1;
  }
  EXPECT_TRUE(EndsWith(r.bytes, LeaveWithReport()));
}

TEST(TerminalQuestions, AKittyTerminalGetsKittyGraphics) {
  PtyOptions o = AnsweringAs(Answering::AsKittyTerminal);
  const auto r = RunOnPty(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(Has(r.bytes, kKitty));
  // Handed over at its size in 64 x 24 cells of 10 x 20: shown 1:1.
  EXPECT_TRUE(Has(r.bytes, "s=640,v=480")) << r.bytes.substr(0, 400);
  EXPECT_FALSE(Has(r.bytes, "\x1bP0;1;0q"));
  EXPECT_TRUE(EndsWith(r.bytes, "\x1b_Ga=d\x1b\\" + LeaveWithReport()));
}

TEST(TerminalQuestions, ATerminalThatNeverAnswersGetsCharactersWithinTheBound) {
  PtyOptions o = AnsweringAs(Answering::Never);
  double seconds = -1;
  const auto r = RunOnPty(o, &seconds);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.modeKept);
  EXPECT_TRUE(Has(r.bytes, kQuestions));
  EXPECT_TRUE(Has(r.bytes, "\xe2\x96"));  // block elements
  EXPECT_FALSE(Has(r.bytes, "\x1bP0;1;0q"));
  EXPECT_FALSE(Has(r.bytes, kKitty));
  // The wait is bounded (a tenth of a second); this only catches a wait
  // that does not end at all.
  ASSERT_GE(seconds, 0);
  EXPECT_LT(seconds, 3.0);
  std::printf("picture %.3f s after the questions\n", seconds);
}

TEST(TerminalQuestions, KeysTypedDuringTheQuestionsAreKeptInOrderAndAnswersNeverBecomeKeys) {
  struct Case {
    const char* name;
    Answering answering;
    std::string before, amid;
    std::string codes;
  };
  const Case cases[] = {
      {"kitty", Answering::AsKittyTerminal, "a", "b", "97 98 99\n"},
      {"sixel", Answering::AsSixelTerminal, "ab", "", "97 98 99\n"},
      // Answers long after the wait: still no keys.
      {"late", Answering::Late, "", "", "99\n"},
  };
  for (const Case& c : cases) {
    const std::string out = testsupport::MakeTempDir() + "/keys.txt";
    PtyOptions o = AnsweringAs(c.answering);
    o.typedBeforeAnswers = c.before;
    o.typedAmidAnswers = c.amid;
    o.key = "c";
    const std::size_t count = std::count(c.codes.begin(), c.codes.end(), ' ') + 1;
    o.command = {"/bin/sh", "-c", "exec \"$0\" terminal keys " + std::to_string(count) + " > \"$1\"", ProbeBinary(),
                 out};
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_TRUE(r.modeKept) << c.name;
    EXPECT_EQ(testsupport::ReadFile(out), c.codes) << c.name;
  }
}

TEST(TerminalQuestions, TheOverrideWinsAndIsNotAsked) {
  struct Case {
    const char* value;
    Answering answering;
    std::string expected;
  };
  const Case cases[] = {
      {"symbols", Answering::AsKittyTerminal, "\xe2\x96"},
      {"kitty", Answering::AsSixelTerminal, kKitty},
      {"iterm", Answering::Never, kIterm},
      {"sixel", Answering::Never, "\x1bP0;1;0q"},
  };
  for (const Case& c : cases) {
    PtyOptions o;
    o.env = {{"TERM", "xterm-256color"}, {"CIRCLES_TERMINAL_GRAPHICS", c.value}};
    o.answering = c.answering;
    const auto r = RunOnPty(o);
    EXPECT_EQ(r.status, 0) << c.value;
    EXPECT_TRUE(Has(r.bytes, c.expected)) << c.value;
    EXPECT_FALSE(Has(r.bytes, "\x1b[c")) << c.value << ": asked all the same";
  }
}

}  // namespace
