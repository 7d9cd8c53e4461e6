// The terminal driver under a private tmux server: the picture shows on the
// pane, a key ends the run, and however the run ends (key, signal, runtime
// error) the shell's screen and terminal mode come back exactly as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/fault.h"
#include "support/run_binary.h"
#include "support/screen_session.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Exists;
using testsupport::ProcessState;
using testsupport::ReadFile;
using testsupport::SplitLines;
using testsupport::WaitUntil;

std::string ProbeBinary() { return CIRCLES_SCREEN_PROBE; }

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

bool HasVisibleText(const std::string& screen) {
  for (char c : screen) {
    if (c != ' ' && c != '\n') return true;
  }
  return false;
}

// The column (from 0) of the last visible character of a UTF-8 line, or -1.
int LastTextColumn(const std::string& line) {
  int column = -1, last = -1;
  for (unsigned char c : line) {
    if ((c & 0xC0) == 0x80) continue;  // inside a character
    ++column;
    if (c != ' ') last = column;
  }
  return last;
}

// One run of a program on a tmux pane, from a shell that notes the terminal
// mode before and after it, shows a line before and after it and then stays.
class PaneRun {
 public:
  PaneRun(const std::string& program, const std::vector<std::string>& args, const std::string& redirect = "",
          int columns = 120, int rows = 40, bool jobControl = false)
      : dir_(testsupport::MakeTempDir()) {
    std::string command = "'" + program + "'";
    for (const auto& a : args) command += " '" + a + "'";
    const std::string start = "sh -c 'echo $$ > pid.tmp && mv pid.tmp pid && exec \"$@\"' sh " + command;
    std::string script =
        "unset DISPLAY WAYLAND_DISPLAY CIRCLES_SCREEN\n"
        "export LC_ALL=C.UTF-8\n"
        // A run that dies by a signal leaves no core behind.
        "ulimit -c 0\n"
        "cd '" +
        dir_ + "'\n";
    std::string shell = "sh";
    if (!jobControl) {
      script += "stty -g > before\nstty -a > before-all\necho MARKER-BEFORE\n" + start + " " + redirect + "\nst=$?\n";
    } else {
      // A shell with job control runs the program as a job of its own, in
      // the foreground. When the job stops, the shell says so and waits
      // for the file "go": "bg" continues the job in the background, "fg"
      // brings it back to the foreground. The shell is interactive: only
      // then does it keep the terminal on a descriptor of its own, so that
      // its job messages can go to /dev/null while it still hands the
      // terminal to its jobs.
      shell = "env PS1= PS2= bash --norc --noprofile -i";
      script +=
          "exec 3>&2 2>/dev/null\n"
          "stty -g > before\n"
          "stty -a > before-all\n"
          "echo MARKER-BEFORE\n" +
          start + " 2>&3 " + redirect +
          "\n"
          "st=$?\n"
          "pid=$(cat pid)\n"
          "while kill -0 $pid; do\n"
          "  echo STOPPED\n"
          "  while [ ! -e go ]; do sleep 0.05; done\n"
          "  cmd=$(cat go); rm go\n"
          "  if [ \"$cmd\" = bg ]; then bg %sh >/dev/null; else fg %sh >/dev/null; st=$?; fi\n"
          "done\n";
    }
    script +=
        "echo $st > status.tmp && mv status.tmp status\n"
        "stty -g > after\n"
        "stty -a > after-all\n"
        "echo MARKER-AFTER\n"
        "exec sleep 600\n";
    testsupport::WriteFile(dir_ + "/run.sh", script);
    tmux_ = std::make_unique<testsupport::Tmux>(shell + " '" + dir_ + "/run.sh'", columns, rows);
  }

  // The files of a failed test stay for a look.
  ~PaneRun() {
    tmux_.reset();
    if (!testing::Test::HasFailure()) std::filesystem::remove_all(dir_);
  }
  PaneRun(const PaneRun&) = delete;
  PaneRun& operator=(const PaneRun&) = delete;

  const testsupport::Tmux& tmux() const { return *tmux_; }
  const std::string& dir() const { return dir_; }
  bool ok() const { return tmux_->ok(); }

  // The program's picture is on the alternate screen.
  bool AwaitPicture() {
    return WaitUntil(
        [&] {
          if (tmux_->Format("#{alternate_on}") != "1") return false;
          const std::string screen = tmux_->Capture();
          return HasVisibleText(screen) && screen.find("MARKER-BEFORE") == std::string::npos;
        },
        15);
  }

  pid_t Pid() {
    WaitUntil([&] { return Exists(dir_ + "/pid"); }, 15);
    return static_cast<pid_t>(std::stol("0" + Trimmed(ReadFile(dir_ + "/pid"))));
  }

  // Presses a key to end a program that waits as the demonstration does.
  // Keys that come while the wait empties the keyboard buffer, right as the
  // picture appears, are typed-ahead keys and do not count: give it a moment,
  // and press again should the key still have come too early.
  void EndWithKey(const std::string& key) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int attempt = 0; attempt < 3; ++attempt) {
      tmux_->SendKeys({key});
      if (WaitUntil([&] { return Exists(dir_ + "/status"); }, 2)) return;
    }
  }

  // The program's exit status as the shell saw it, or -1.
  int AwaitStatus(double seconds = 10) {
    if (!WaitUntil([&] { return Exists(dir_ + "/status"); }, seconds)) return -1;
    return std::stoi(Trimmed(ReadFile(dir_ + "/status")));
  }

  // After the run: the shell's own screen, cursor and mode, unchanged but
  // for what stands between the shell's two lines (what the run left there
  // and what the shell said of it).
  void ExpectTerminalAsBefore(const std::string& shellSaid = "") {
    ASSERT_TRUE(WaitUntil([&] { return tmux_->Capture().find("MARKER-AFTER") != std::string::npos; }, 10))
        << tmux_->Capture();
    EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
    EXPECT_EQ(ReadFile(dir_ + "/before"), ReadFile(dir_ + "/after")) << "stty settings";
    EXPECT_EQ(ReadFile(dir_ + "/before-all"), ReadFile(dir_ + "/after-all")) << "stty -a";
    const std::string screen = tmux_->Capture();
    const auto lines = SplitLines(screen);
    ASSERT_GE(lines.size(), 2u) << screen;
    EXPECT_EQ(lines[0], "MARKER-BEFORE") << screen;
    // Nothing of the picture is left: only the shell's lines follow.
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (!lines[i].empty()) rest += lines[i] + "\n";
    }
    EXPECT_EQ(rest, shellSaid + "MARKER-AFTER\n") << screen;
  }

 private:
  std::string dir_;
  std::unique_ptr<testsupport::Tmux> tmux_;
};

// What a run that ended with its key leaves on the shell's screen: the
// texts it wrote, a line each from the top. The demonstration's report:
std::string ReportLeft() {
  std::string lines;
  for (const std::string& text : testsupport::TracedTexts()) lines += text + "\n";
  return lines;
}
// The probe's texts (its second line's Latin-1 letters in UTF-8):
const std::string kProbeLeft = "Kreis 1: M = (1.5, 2.0), R = 3.0\nSchnittpunkte: 2 \u00e4\u00f6\u00fc\n";

class TerminalScreen : public testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::FindOnPath("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  }
};

// ----------------------------------------------------------- how runs end

enum class End { Key, Signal };

struct Ending {
  const char* name;
  bool probe;  // the test program rather than circles
  std::vector<std::string> args;
  End end;
  int signal;
  int status;
  std::string shown;  // what the shell says about the run, before its next line
  bool leavesReport;  // ended by its key: the report stays on the shell's screen
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class TerminalEnding : public TerminalScreen, public testing::WithParamInterface<Ending> {};

TEST_P(TerminalEnding, LeavesTheShellScreenAndModeAsTheyWere) {
  const Ending& e = GetParam();
  PaneRun run(e.probe ? ProbeBinary() : CirclesBinary(), e.args);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  EXPECT_EQ(run.tmux().Format("#{cursor_flag}"), "0");
  if (e.end == End::Key) {
    run.EndWithKey("x");
  } else {
    ASSERT_EQ(::kill(run.Pid(), e.signal), 0);
  }
  EXPECT_EQ(run.AwaitStatus(), e.status);
  run.ExpectTerminalAsBefore((e.leavesReport ? ReportLeft() : "") + e.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalEnding,
    testing::Values(Ending{"Key", false, {"--screen=terminal"}, End::Key, 0, 0, "", true},
                    Ending{"AutoWithoutDisplay", false, {}, End::Key, 0, 0, "", true},
                    // With the report on standard output (the terminal) it
                    // is not left twice.
                    Ending{"Report", false, {"--screen=terminal", "--report"}, End::Key, 0, 0, "", true},
                    Ending{"Sigterm", false, {"--screen=terminal"}, End::Signal, SIGTERM, 128 + SIGTERM,
                           "Terminated\n", false},
                    Ending{"Sigint", false, {"--screen=terminal"}, End::Signal, SIGINT, 128 + SIGINT, "", false},
                    Ending{"Sighup", false, {"--screen=terminal"}, End::Signal, SIGHUP, 128 + SIGHUP, "Hangup\n",
                           false},
                    Ending{"GraphicsLeftOpen", true, {"terminal", "leave-open"}, End::Key, 0, 0, "", false}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A runtime error with the picture up: the screen is back before the line.
TEST_F(TerminalScreen, RuntimeErrorLeavesTheShellScreenAndModeAsTheyWere) {
  PaneRun run(ProbeBinary(), {"terminal", "divide"});
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  run.tmux().SendKeys({"x"});
  EXPECT_EQ(run.AwaitStatus(), 200);
  ASSERT_TRUE(WaitUntil([&] { return run.tmux().Capture().find("MARKER-AFTER") != std::string::npos; }, 10));
  const auto lines = SplitLines(run.tmux().Capture());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "MARKER-BEFORE");
  EXPECT_EQ(lines[1].rfind("Runtime error 200 at 0x", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].back(), '.');
  EXPECT_EQ(lines[2], "MARKER-AFTER");
  EXPECT_EQ(ReadFile(run.dir() + "/before"), ReadFile(run.dir() + "/after"));
  EXPECT_EQ(run.tmux().Format("#{alternate_on} #{cursor_flag}"), "0 1");
}

// ------------------------------------------------------- every ending signal

// What this machine's shell says of a job the signal ended (no core).
std::string ShellSaysOf(int sig) {
  return testsupport::RunTool("/bin/sh",
                              {"-c", "ulimit -c 0; { sh -c 'kill -" + std::to_string(sig) + " $$'; } 2>&1; true"});
}

class TerminalSignal : public TerminalScreen, public testing::WithParamInterface<int> {};

// Every signal that ends a program by default, sent during the key wait:
// the shell gets its screen, cursor and mode back, and the run ends by the
// signal. SIGPIPE and SIGXFSZ are ignored: the run goes on.
TEST_P(TerminalSignal, SentDuringTheWaitGivesTheTerminalBackAndEndsByTheSignal) {
  const int sig = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (sig == SIGSEGV || sig == SIGBUS || sig == SIGABRT) GTEST_SKIP() << "the sanitizers report these their own way";
#endif
  PaneRun run(CirclesBinary(), {"--screen=terminal"});
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  const pid_t pid = run.Pid();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in the key wait
  ASSERT_EQ(::kill(pid, sig), 0);
  if (sig == SIGPIPE || sig == SIGXFSZ) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Exists(run.dir() + "/status"));
    EXPECT_EQ(run.tmux().Format("#{alternate_on} #{cursor_flag}"), "1 0");
    run.EndWithKey("x");
    EXPECT_EQ(run.AwaitStatus(), 0);
    run.ExpectTerminalAsBefore(ReportLeft());
    return;
  }
  EXPECT_EQ(run.AwaitStatus(), 128 + sig);
  run.ExpectTerminalAsBefore(ShellSaysOf(sig));
}

std::string SignalName(const testing::TestParamInfo<int>& info) {
  const char* name = sigabbrev_np(info.param);
  return name != nullptr ? std::string(name) : "RT" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, testing::ValuesIn(platform::kEndingSignals), SignalName);
INSTANTIATE_TEST_SUITE_P(RealTime, TerminalSignal, testing::Values(SIGRTMIN, SIGRTMIN + 1, SIGRTMAX), SignalName);

// A crash with the picture up: the terminal comes back first, then the
// program dies of it.
TEST_F(TerminalScreen, ACrashGivesTheTerminalBackAndDiesOfIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers report crashes their own way";
#endif
  struct Crash {
    const char* kind;
    int signal;
  };
  for (const Crash& c : {Crash{"segv", SIGSEGV}, Crash{"bus", SIGBUS}, Crash{"ill", SIGILL}, Crash{"abort", SIGABRT}}) {
    SCOPED_TRACE(c.kind);
    PaneRun run(ProbeBinary(), {"terminal", "crash", c.kind});
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
    run.tmux().SendKeys({"x"});
    EXPECT_EQ(run.AwaitStatus(), 128 + c.signal);
    run.ExpectTerminalAsBefore(ShellSaysOf(c.signal));
  }
}

TEST_F(TerminalScreen, PictureGoesToTheTerminalWhenStandardOutputIsAFile) {
  PaneRun run(CirclesBinary(), {"--screen=terminal"}, "> stdout.txt");
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  run.EndWithKey("Enter");
  EXPECT_EQ(run.AwaitStatus(), 0);
  run.ExpectTerminalAsBefore(ReportLeft());
  EXPECT_EQ(ReadFile(run.dir() + "/stdout.txt"), "");
}

TEST_F(TerminalScreen, KeysTypedBeforeTheWaitAreDiscarded) {
  PaneRun run(ProbeBinary(), {"terminal", "late-wait"});
  ASSERT_TRUE(run.ok());
  // The probe sleeps a second before its wait: this key comes too early.
  ASSERT_TRUE(WaitUntil([&] { return run.tmux().Format("#{alternate_on}") == "1"; }, 15));
  run.tmux().SendKeys({"a"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  EXPECT_FALSE(Exists(run.dir() + "/status")) << "the typed-ahead key ended the wait";
  ASSERT_TRUE(run.AwaitPicture());
  run.tmux().SendKeys({"b"});
  EXPECT_EQ(run.AwaitStatus(), 0);
  run.ExpectTerminalAsBefore(kProbeLeft);
}

TEST_F(TerminalScreen, KeysArriveAsTheCodesOfThePcKeyboard) {
  PaneRun run(ProbeBinary(), {"terminal", "keys", "17"}, "> keys.txt");
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  // In raw mode Ctrl-C and Ctrl-Z are keys, not signals.
  run.tmux().SendKeys({"a", "Right", "F1", "F12", "Home", "DC", "BSpace", "C-c", "C-z", "Escape"});
  // A lone Escape is told from a sequence by the pause after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.tmux().SendKeys({"Enter"});
  run.tmux().SendKeys({"-H", "c3", "a4"});  // ä in UTF-8
  EXPECT_EQ(run.AwaitStatus(), 0);
  EXPECT_EQ(ReadFile(run.dir() + "/keys.txt"), "97 0 77 0 59 0 134 0 71 0 83 8 3 26 27 13 228\n");
  run.ExpectTerminalAsBefore(kProbeLeft);
}

TEST_F(TerminalScreen, WaitingForTheKeyCostsNoCpuToSpeakOf) {
  PaneRun run(CirclesBinary(), {"--screen=terminal"});
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  const pid_t pid = run.Pid();
  const auto cpu = [pid] { return testsupport::CpuSecondsOf(pid); };
  const double before = cpu();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LT(cpu() - before, 0.12) << "CPU seconds used while waiting 3 s";
  run.EndWithKey("x");
  EXPECT_EQ(run.AwaitStatus(), 0);
}

TEST_F(TerminalScreen, ResizeDrawsThePictureAgainToTheNewSize) {
  PaneRun run(ProbeBinary(), {"terminal", "wait"});
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  const auto rowsWithText = [](const std::string& screen) {
    int first = -1, last = -1, row = 0;
    for (const auto& line : SplitLines(screen)) {
      if (HasVisibleText(line)) {
        if (first < 0) first = row;
        last = row;
      }
      ++row;
    }
    return std::make_pair(first, last);
  };
  // 120 x 40 cells of 1:2: the picture is 40 rows high.
  const auto big = rowsWithText(run.tmux().Capture());
  EXPECT_EQ(big.first, 0);
  EXPECT_EQ(big.second, 39);
  run.tmux().Resize(60, 20);
  // 60 columns would take the picture 22.5 rows high; 20 rows hold it 53
  // columns wide, in the middle. Merely cut off at 60 columns, the old
  // picture would have lost its right edge.
  constexpr int kRightEdge = (60 - 53) / 2 + 52;
  const auto redrawn = [&] {
    const auto lines = SplitLines(run.tmux().Capture());
    if (lines.size() < 20) return false;
    for (const auto& line : lines) {
      if (LastTextColumn(line) > kRightEdge) return false;
    }
    return LastTextColumn(lines[10]) == kRightEdge && rowsWithText(run.tmux().Capture()) == std::make_pair(0, 19);
  };
  EXPECT_TRUE(WaitUntil(redrawn, 10)) << run.tmux().Capture();
  run.EndWithKey("q");
  EXPECT_EQ(run.AwaitStatus(), 0);
}

// ------------------------------------------------------- text as text

// The columns [from, from + count) of a UTF-8 line, as characters.
std::string Columns(const std::string& line, int from, int count) {
  std::string out;
  int column = -1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) != 0x80) ++column;
    if (column >= from + count) break;
    if (column >= from) out += line[i];
  }
  return out;
}

// The column (from 0) where `text` starts in a UTF-8 line, or -1.
int ColumnOf(const std::string& line, const std::string& text) {
  const auto at = line.find(text);
  if (at == std::string::npos) return -1;
  int column = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

TEST_F(TerminalScreen, TheReportIsTextOnThePaneWholeWhereTheTerminalHasTheColumns) {
  const std::vector<std::string> texts = testsupport::TracedTexts();
  ASSERT_EQ(texts.size(), 4u);
  struct Case {
    int columns, rows;
    // Cells of 1:2: the picture is as high as the pane, 4/3 x 2 as wide,
    // in the middle.
    int left;
  };
  for (const Case& c : {Case{160, 50, 13}, Case{80, 24, 8}}) {
    PaneRun run(CirclesBinary(), {"--screen=terminal"}, "", c.columns, c.rows);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
    // The report's lines, each on a row of its own, in their order, from
    // the top row, though 24 rows leave the lines 10 pixels apart only
    // half a row apart. Each starts where the picture has it and may run
    // on past the picture's right edge; one that the terminal's right edge
    // would cut moves left, so that it shows whole.
    const auto read = [&] {
      const auto lines = SplitLines(run.tmux().Capture());
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const int length = static_cast<int>(texts[i].size());
        const int start = std::min(c.left, c.columns - length);
        if (i >= lines.size() || Columns(lines[i], start, length) != texts[i]) return false;
      }
      return true;
    };
    EXPECT_TRUE(WaitUntil(read, 10)) << c.columns << "x" << c.rows << "\n" << run.tmux().Capture();
    run.EndWithKey("x");
    EXPECT_EQ(run.AwaitStatus(), 0);
    run.ExpectTerminalAsBefore(ReportLeft());
  }
}

// Whether a character of the pane is one of the line or block characters
// the picture is drawn in (U+2500 to U+259F).
bool IsLineCharacter(const std::string& cell) {
  if (cell.size() != 3 || static_cast<unsigned char>(cell[0]) != 0xE2) return false;
  const auto second = static_cast<unsigned char>(cell[1]);
  return second >= 0x94 && second <= 0x96;
}

// The screen points of the circles' chords ("Line" in the circles' colour,
// 15, in the demonstration's trace), a point per pixel.
std::vector<std::pair<int, int>> CirclePoints() {
  std::vector<std::pair<int, int>> points;
  std::istringstream in(testsupport::Golden("demo.trace"));
  int colour = -1;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "SetColor") words >> colour;
    if (what != "Line" || colour != 15) continue;
    int x1, y1, x2, y2;
    words >> x1 >> y1 >> x2 >> y2;
    const int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
    for (int i = 0; i <= steps; ++i) points.push_back({x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps});
  }
  return points;
}

// In characters, the frame's four sides and both axes are unbroken lines:
// every cell they run through holds a line character, but where the
// report's text is written over them; no cell a circle runs through is
// left blank.
TEST_F(TerminalScreen, InCharactersTheFrameTheAxesAndTheCirclesAreUnbroken) {
  const std::vector<std::pair<int, int>> circles = CirclePoints();
  ASSERT_GT(circles.size(), 500u);
  const std::vector<std::string> texts = testsupport::TracedTexts();
  ASSERT_EQ(texts.size(), 4u);
  struct Case {
    int columns, rows;
    int left, width;  // the picture, in cells
  };
  // The frame is at x 0 and 639, y 8 and 473; the axes at y 237 and x 354.
  for (const Case& c : {Case{100, 30, 10, 80}, Case{80, 24, 8, 64}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    PaneRun run(CirclesBinary(), {"--screen=terminal"}, "", c.columns, c.rows);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitUntil(
        [&] {
          lines = SplitLines(run.tmux().Capture());
          return lines.size() >= static_cast<std::size_t>(c.rows) && ColumnOf(lines[3], texts[3]) >= 0;
        },
        10))
        << run.tmux().Capture();
    const auto rowOf = [&](int y) { return y * c.rows / 480; };
    const auto columnOf = [&](int x) { return c.left + x * c.width / 640; };
    // Under the report's text: those cells are text.
    const auto isText = [&](int row, int column) {
      if (row >= 4) return false;
      const int start = ColumnOf(lines[static_cast<std::size_t>(row)], texts[static_cast<std::size_t>(row)]);
      return start >= 0 && column >= start &&
             column < start + static_cast<int>(texts[static_cast<std::size_t>(row)].size());
    };
    std::string missing;
    for (const int y : {8, 237, 473}) {
      const int row = rowOf(y);
      for (int column = c.left; column < c.left + c.width; ++column) {
        if (isText(row, column)) continue;
        const std::string cell = Columns(lines[static_cast<std::size_t>(row)], column, 1);
        if (!IsLineCharacter(cell))
          missing += "row " + std::to_string(row) + " column " + std::to_string(column) + "; ";
      }
    }
    for (const int x : {0, 354, 639}) {
      const int column = columnOf(x);
      for (int row = rowOf(8); row <= rowOf(473); ++row) {
        if (isText(row, column)) continue;
        const std::string cell = Columns(lines[static_cast<std::size_t>(row)], column, 1);
        if (!IsLineCharacter(cell))
          missing += "row " + std::to_string(row) + " column " + std::to_string(column) + "; ";
      }
    }
    EXPECT_EQ(missing, "") << run.tmux().Capture();
    std::string blank;
    for (const auto& [x, y] : circles) {
      const int row = rowOf(y), column = columnOf(x);
      if (isText(row, column) || Columns(lines[static_cast<std::size_t>(row)], column, 1) != " ") continue;
      const std::string cell = "row " + std::to_string(row) + " column " + std::to_string(column) + "; ";
      if (blank.find(cell) == std::string::npos) blank += cell;
    }
    EXPECT_EQ(blank, "") << "on a circle\n" << run.tmux().Capture();
    run.EndWithKey("x");
    EXPECT_EQ(run.AwaitStatus(), 0);
  }
}

// ------------------------------------------------------- stop and continue

struct StopCase {
  const char* name;
  int signal;
  bool background;  // continued in the background first, then brought back
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class TerminalStop : public TerminalScreen, public testing::WithParamInterface<StopCase> {};

TEST_P(TerminalStop, StoppedTheShellHasItsScreenAndModeContinuedThePictureIsBack) {
  const StopCase& c = GetParam();
  PaneRun run(CirclesBinary(), {"--screen=terminal"}, "", 120, 40, true);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  const pid_t pid = run.Pid();
  const std::string tty = run.tmux().Format("#{pane_tty}");
  const auto expectStopped = [&](const std::string& when) {
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }, 10)) << when << ": " << ProcessState(pid);
    EXPECT_TRUE(WaitUntil([&] { return run.tmux().Format("#{alternate_on} #{cursor_flag}") == "0 1"; }, 10)) << when;
    const auto lines = SplitLines(run.tmux().Capture());
    ASSERT_GE(lines.size(), 2u) << when;
    EXPECT_EQ(lines[0], "MARKER-BEFORE") << when;
    EXPECT_EQ(lines[1], "STOPPED") << when;
    EXPECT_EQ(testsupport::RunTool("/bin/stty", {"-g", "-F", tty}), ReadFile(run.dir() + "/before"))
        << when << ": stty settings";
  };
  ASSERT_EQ(::kill(pid, c.signal), 0);
  expectStopped("stopped");
  if (c.background) {
    // In the background the program cannot take the terminal: tcsetattr
    // stops it again (SIGTTOU), and the shell keeps its screen.
    testsupport::WriteFile(run.dir() + "/go", "bg\n");
    EXPECT_TRUE(WaitUntil([&] { return !Exists(run.dir() + "/go"); }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expectStopped("in the background");
  }
  testsupport::WriteFile(run.dir() + "/go", "fg\n");
  ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
  EXPECT_EQ(run.tmux().Format("#{cursor_flag}"), "0");
  EXPECT_TRUE(WaitUntil([&] { return run.tmux().Capture().find("Schnitt zweier Kreise") != std::string::npos; }, 10))
      << run.tmux().Capture();
  EXPECT_NE(testsupport::RunTool("/bin/stty", {"-g", "-F", tty}), ReadFile(run.dir() + "/before")) << "raw again";
  run.EndWithKey("x");
  EXPECT_EQ(run.AwaitStatus(), 0);
  run.ExpectTerminalAsBefore((c.background ? "STOPPED\nSTOPPED\n" : "STOPPED\n") + ReportLeft());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalStop,
                         testing::Values(StopCase{"Sigtstp", SIGTSTP, false}, StopCase{"Sigttin", SIGTTIN, false},
                                         StopCase{"Sigttou", SIGTTOU, false},
                                         StopCase{"SigtstpThenBackground", SIGTSTP, true}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The shell's kill of a stopped job sends SIGTERM and then SIGCONT: the job
// goes on in the background, where taking the terminal again stops it
// (SIGTTOU), and that stop must not keep the terminating signal from ending
// the run. A race between the two, so a few runs of it.
TEST_F(TerminalScreen, AStoppedRunKilledAsTheShellKillsAJobEnds) {
  for (int round = 0; round < 6; ++round) {
    PaneRun run(CirclesBinary(), {"--screen=terminal"}, "", 120, 40, true);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.AwaitPicture()) << run.tmux().Capture();
    const pid_t pid = run.Pid();
    ASSERT_EQ(::kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }, 10)) << ProcessState(pid);
    ASSERT_TRUE(WaitUntil([&] { return run.tmux().Format("#{alternate_on} #{cursor_flag}") == "0 1"; }, 10));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    const bool ended = WaitUntil(
        [&] {
          const char state = ProcessState(pid);
          return state == '?' || state == 'Z';
        },
        5);
    EXPECT_TRUE(ended) << "round " << round << ": the run is still there, state " << ProcessState(pid);
    if (!ended) {
      ::kill(pid, SIGKILL);
      return;
    }
    // The shell's screen and mode as before.
    testsupport::WriteFile(run.dir() + "/go", "fg\n");
    run.ExpectTerminalAsBefore("STOPPED\n");
  }
}

TEST(TerminalFallback, WithoutATerminalTheDriverSaysWhyAndGraphicsDoNotStart) {
  // In a session of its own: no /dev/tty.
  const auto r = testsupport::RunProgram(CirclesBinary(), testsupport::Headless({"--screen=terminal"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("circles: cannot show the picture on the terminal", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("BGI Error: Graphics not initialized (use InitGraph)\n"), std::string::npos) << r.err;
}

}  // namespace
