// The built program sending its job to a plotter on a serial line, played
// by a pseudo-terminal (support/pty_plotter): the line set up before the
// first byte and put back afterwards, line modes, a plotter that holds the
// job up, and the interrupts while it does.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/runtime/fault.h"
#include "support/pty_plotter.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::PlotterSettings;
using testsupport::PtyPlotter;
using testsupport::RunProgram;
using testsupport::ReadErrorUntil;
using testsupport::RunSpec;
using testsupport::SplitLines;

// Fast enough for the regular suite: the job is through in a fraction of a
// second, and the plotter still holds the line up many times on the way.
constexpr unsigned long kSuiteBaud = 400000;

PlotterSettings Fast() {
  PlotterSettings s;
  s.baud = kSuiteBaud;
  return s;
}

RunSpec Spec(const PtyPlotter& plotter, std::vector<std::string> args) {
  args.insert(args.begin(), "--screen=trace:/dev/null");
  RunSpec spec = testsupport::Headless(std::move(args));
  spec.unsetEnv.push_back("CIRCLES_COM1_MODE");
  spec.env = {{"CIRCLES_COM1", plotter.Path()}};
  return spec;
}

// Runs the program until the whole job has arrived and reads the line while
// the program still waits for its key: the line is put back only when the
// channel closes after the wait, so what is read is the line the job went
// out on (a look at the first byte could come after a quick run's end).
struct WatchedRun {
  testsupport::RunResult result;
  termios during{};
  bool arrived = false;
};

WatchedRun RunWatchingTheLine(PtyPlotter& plotter, const RunSpec& spec, std::size_t jobSize) {
  WatchedRun run;
  RunSpec started = spec;
  started.input.clear();
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), started);
  if (!spec.input.empty()) testsupport::Feed(child, spec.input);
  run.arrived = plotter.WaitForJob(jobSize, 20);
  run.during = plotter.Line();
  testsupport::Feed(child, " ");
  run.result = testsupport::FinishProgram(child, 30);
  return run;
}

// What a plotter line must be while the job goes out.
void ExpectPlotterLine(const termios& t) {
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << "output processing";
  EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u) << "echo or input interpreted";
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY | BRKINT), 0u) << "input translated";
  EXPECT_NE(t.c_cflag & CREAD, 0u);
}

struct JobCase {
  const char* name;
  std::vector<std::string> args;
  std::string typed;  // at the file-name prompt
  const char* golden;
};

class PlotterLineJob : public testing::TestWithParam<JobCase> {};

TEST_P(PlotterLineJob, ArrivesAsTheGoldenJobWithTheLineRawAndPutBackAfterwards) {
  const JobCase& c = GetParam();
  PlotterSettings settings = Fast();
  settings.answer = "ready\r\n";  // what a plotter may say: must not come back to it
  PtyPlotter plotter(settings);
  const termios before = plotter.Line();
  ASSERT_NE(before.c_lflag & ECHO, 0u) << "a fresh pseudo-terminal echoes";
  RunSpec spec = Spec(plotter, c.args);
  spec.input = c.typed;
  const std::string golden = testsupport::Golden(c.golden);
  const WatchedRun run = RunWatchingTheLine(plotter, spec, golden.size());
  const auto& r = run.result;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(run.arrived) << plotter.ReceivedSize() << " of " << golden.size();
  plotter.WaitForQuiet(0.2, 2);
  const std::string job = plotter.Received();
  EXPECT_EQ(job.size(), golden.size());
  EXPECT_TRUE(job == golden) << "the job differs from " << c.golden;
  // How often depends on how the machine schedules the two; once is the proof.
  EXPECT_GE(plotter.XoffsSent(), 1u) << "the plotter never held the line up";
  ExpectPlotterLine(run.during);
  EXPECT_NE(run.during.c_iflag & IXON, 0u) << "without a mode the line gets XON/XOFF";
  const termios after = plotter.Line();
  EXPECT_TRUE(testsupport::SameLineSettings(before, after))
      << testsupport::DescribeLine(before) << " before, " << testsupport::DescribeLine(after) << " after";
}

INSTANTIATE_TEST_SUITE_P(
    PlotOption, PlotterLineJob,
    testing::Values(JobCase{"Landscape", {"--plot=COM1"}, "", "demo-landscape.plt"},
                    JobCase{"Portrait", {"--plot=COM1", "--portrait"}, "", "demo-portrait.plt"},
                    JobCase{"TypedAtThePrompt", {"--plot"}, "COM1\n", "demo-landscape.plt"},
                    JobCase{"TypedAtThePromptPortrait", {"--plot", "--portrait"}, "com1:\n", "demo-portrait.plt"}),
    [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST(PlotterLineMode, SetsWhatItSaysAndTheLineComesBackAsItWas) {
  struct Case {
    std::string mode;
    speed_t speed;
    bool twoStopBits;
    char flow;
  } cases[] = {
      {"19200,N,8,2,H", B19200, true, 'H'},
      {"4800,n,8,1", B4800, false, 'X'},
      {" 115200 , N , 8 , 1 , x ", B115200, false, 'X'},
      {"38400,N,8,1,N", B38400, false, 'N'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyPlotter plotter(Fast());
    const termios before = plotter.Line();
    RunSpec spec = Spec(plotter, {"--plot=COM1"});
    spec.env.push_back({"CIRCLES_COM1_MODE", c.mode});
    const std::string golden = testsupport::Golden("demo-landscape.plt");
    const WatchedRun run = RunWatchingTheLine(plotter, spec, golden.size());
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    ASSERT_TRUE(run.arrived);
    EXPECT_TRUE(plotter.Received() == golden);
    const termios& t = run.during;
    ExpectPlotterLine(t);
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.flow == 'X');
    EXPECT_EQ(t.c_iflag & IXOFF, 0u);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.flow == 'H');
    EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()));
  }
}

TEST(PlotterLineMode, ABadModeOrOneTheDeviceRefusesEndsTheRunBeforeAnyByte) {
  struct Case {
    std::string mode;
    std::string said;  // a piece of the line that says what is wrong
  } cases[] = {
      {"9600", "it has 1 field, not 4 or 5"},
      {"9600,N,8", "it has 3 fields, not 4 or 5"},
      {"9600,N,8,1,X,X", "it has 6 fields, not 4 or 5"},
      {"9601,N,8,1", "the speed \"9601\""},
      {"fast,N,8,1", "the speed \"fast\""},
      {"-9600,N,8,1", "the speed \"-9600\""},
      {"99999999999999999999,N,8,1", "the speed"},
      {"9600,M,8,1", "the parity \"M\" is not N, E or O"},
      {"9600,,8,1", "the parity \"\" is not N, E or O"},
      {"9600,N,9,1", "the data bits \"9\" are not 7 or 8"},
      {"9600,N,8,1.5", "the stop bits \"1.5\" are not 1 or 2"},
      {"9600,N,8,1,R", "the flow control \"R\" is not X, H, N or Q"},
      {"9600,N,8,1,XON", "the flow control \"XON\""},
      // A pseudo-terminal has neither parity nor 7 data bits: the line
      // would quietly stay at 8 bits without parity.
      {"9600,E,7,1,X", "refuses the line mode CIRCLES_COM1_MODE \"9600,E,7,1,X\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyPlotter plotter(Fast());
    const termios before = plotter.Line();
    for (const auto& [args, typed] :
         {std::pair<std::vector<std::string>, std::string>{{"--plot=COM1"}, ""}, {{"--plot"}, "COM1\n"}}) {
      RunSpec spec = Spec(plotter, args);
      spec.input = typed;
      spec.env.push_back({"CIRCLES_COM1_MODE", c.mode});
      const auto r = RunProgram(CirclesBinary(), spec);
      EXPECT_EQ(r.exitCode, EINVAL);
      const std::vector<std::string> lines = SplitLines(r.err);
      ASSERT_EQ(lines.size(), 2u) << r.err;
      EXPECT_EQ(lines[0].rfind("circles: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find("CIRCLES_COM1_MODE"), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
      EXPECT_TRUE(testsupport::IsRuntimeErrorLine(lines[1] + "\n", EINVAL)) << lines[1];
    }
    plotter.WaitForQuiet(0.1, 1);
    EXPECT_EQ(plotter.ReceivedSize(), 0u);
    EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()));
  }
}

TEST(PlotterLineMode, OnlyThePortsOwnModeCounts) {
  // COM2's mode says nothing about COM1; a bad one there is not looked at.
  PtyPlotter plotter(Fast());
  RunSpec spec = Spec(plotter, {"--plot=COM1"});
  spec.env.push_back({"CIRCLES_COM2_MODE", "nonsense"});
  const auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  ASSERT_TRUE(plotter.WaitForJob(golden.size(), 20));
  EXPECT_TRUE(plotter.Received() == golden);
  // The same device named by its path gets COM1's mode.
  PtyPlotter second(Fast());
  spec = Spec(second, {"--plot=" + second.Path()});
  spec.env.push_back({"CIRCLES_COM1_MODE", "2400,N,8,2,N"});
  const WatchedRun run = RunWatchingTheLine(second, spec, golden.size());
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  ASSERT_TRUE(run.arrived);
  const termios& t = run.during;
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST(PlotterLineHold, APlotterBusyAtTheStartIsWaitedForAndSaidOnce) {
  PlotterSettings settings = Fast();
  settings.holdAtStart = 3;
  PtyPlotter plotter(settings);
  const termios before = plotter.Line();
  const auto r = RunProgram(CirclesBinary(), Spec(plotter, {"--plot=COM1"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "circles: waiting for " + plotter.Path() + " (0 bytes sent)\n");
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  ASSERT_TRUE(plotter.WaitForJob(golden.size(), 20));
  EXPECT_TRUE(plotter.Received() == golden);
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()));
}

TEST(PlotterLineEnd, AnEarlyEndStillHandsOverTheCompleteCommandsAndPutsTheLineBack) {
  struct Case {
    const char* screen;
    int status;
    std::string lastLine;  // empty: a runtime-error line with the status
    std::size_t atLeast;   // bytes of the job that must have arrived
  } cases[] = {
      // No graphics screen: the plotter has had the job's start.
      {"--screen=none", 1, "BGI Error: Graphics not initialized (use InitGraph)", 27},
      // The trace cannot be written: a runtime error.
      {"--screen=trace:/dev/full", 101, "", 27},
  };
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    PtyPlotter plotter(Fast());
    const termios before = plotter.Line();
    RunSpec spec = Spec(plotter, {"--plot=COM1"});
    spec.args[0] = c.screen;
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    const std::vector<std::string> lines = SplitLines(r.err);
    ASSERT_FALSE(lines.empty());
    if (c.lastLine.empty()) {
      EXPECT_TRUE(testsupport::IsRuntimeErrorLine(lines.back() + "\n", c.status)) << r.err;
    } else {
      EXPECT_EQ(lines.back(), c.lastLine);
    }
    plotter.WaitForQuiet(0.3, 5);
    const std::string job = plotter.Received();
    EXPECT_GE(job.size(), c.atLeast);
    EXPECT_EQ(golden.compare(0, job.size(), job), 0) << "not the start of the golden job";
    EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()))
        << testsupport::DescribeLine(before) << " before, " << testsupport::DescribeLine(plotter.Line()) << " after";
  }
}

class PlotterLineStopped : public testing::TestWithParam<int> {};

TEST_P(PlotterLineStopped, TheSignalEndsTheRunWithinItsPatienceAndTheLineComesBack) {
  const int sig = GetParam();
  PlotterSettings settings = Fast();
  settings.holdAtStart = 1;
  settings.neverXon = true;
  PtyPlotter plotter(settings);
  const termios before = plotter.Line();
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), Spec(plotter, {"--plot=COM1"}));
  std::string err;
  const std::string waiting = "circles: waiting for " + plotter.Path() + " (0 bytes sent)\n";
  const bool said = ReadErrorUntil(child, err, waiting, 10);
  EXPECT_TRUE(said) << err;
  double took = 0;
  const auto r = testsupport::SignalAndFinish(child, sig, 10, took);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, sig);
  err += r.err;
  // The operation under way when the signal came is given up on after
  // the patience for an interrupt.
  EXPECT_EQ(err,
            waiting + "circles: " + plotter.Path() + " took nothing for 2 s: gave up with 2 bytes still waiting\n");
  EXPECT_LT(took, 5.0) << "the patience for an interrupt is 2 s";
  EXPECT_EQ(plotter.ReceivedSize(), 0u);
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()))
      << testsupport::DescribeLine(before) << " before, " << testsupport::DescribeLine(plotter.Line()) << " after";
}

// Every signal that ends a program by default and comes from outside it.
INSTANTIATE_TEST_SUITE_P(Signals, PlotterLineStopped, testing::ValuesIn(platform::kHeldEndingSignals),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace

namespace {

TEST(PlotterLineHold, OnATerminalOneStatusLineIsShownAndClearedInsteadOfTheWaitingLine) {
  PlotterSettings settings = Fast();
  settings.holdAtStart = 3;
  PtyPlotter plotter(settings);
  // Standard error on a terminal of the test's own (not the controlling
  // one), standard input and output on /dev/null.
  RunSpec spec = Spec(plotter, {"--plot=COM1"});
  spec.terminal = testsupport::TerminalSpec{.input = false, .output = false, .controlling = false};
  spec.nullInput = spec.nullOutput = true;
  const auto r = RunProgram(CirclesBinary(), spec);
  const std::string& shown = r.terminal;
  EXPECT_EQ(r.exitCode, 0) << shown;
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  ASSERT_TRUE(plotter.WaitForJob(golden.size(), 20));
  EXPECT_TRUE(plotter.Received() == golden);
  // Nothing has gone while the plotter holds the line: no byte handed on
  // and none sent.
  const std::string waiting = "\rcircles: " + plotter.Path() + ": 0 of 0 bytes sent (0%), waiting";
  EXPECT_EQ(shown.rfind("\rcircles: ", 0), 0u) << shown;
  EXPECT_NE(shown.find(waiting), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << "no line of its own: " << shown;
  EXPECT_EQ(shown.find("waiting for"), std::string::npos) << shown;
  // Redrawn over itself a few times a second at most, and only when it
  // says something new: the hold of 3 s shows the waiting state once, the
  // rest is the job going out in a fraction of a second.
  std::size_t draws = 0;
  std::size_t widest = 0;
  for (std::size_t at = shown.find("\rcircles: "); at != std::string::npos; at = shown.find("\rcircles: ", at + 1)) {
    ++draws;
    // Its text, without the blanks that cover a wider one drawn before.
    std::size_t width = shown.find('\r', at + 1) - at - 1;
    while (width > 0 && shown[at + width] == ' ') --width;
    widest = std::max(widest, width);
  }
  EXPECT_GE(draws, 1u);
  EXPECT_LE(draws, 8u) << shown;
  // Cleared at the end: blanks over the widest line drawn, the cursor back
  // at the start of the line.
  const std::string clear = "\r" + std::string(widest, ' ') + "\r";
  ASSERT_GE(shown.size(), clear.size());
  EXPECT_EQ(shown.substr(shown.size() - clear.size()), clear) << shown;
}

}  // namespace

namespace {

// A plotter that holds the line with XOFF and never lets go is given up
// once the patience has passed: one line, the runtime error, the line back.
TEST(PlotterLinePatience, APlotterThatHoldsTheLineIsGivenUpOnceAfterThePatience) {
  PlotterSettings settings = Fast();
  settings.neverXon = true;  // XOFF once its buffer is three quarters full, for good
  PtyPlotter plotter(settings);
  const termios before = plotter.Line();
  RunSpec spec = Spec(plotter, {"--plot=COM1"});
  spec.env.push_back({"CIRCLES_PLOT_PATIENCE", "0.6"});
  const auto start = std::chrono::steady_clock::now();
  const auto r = RunProgram(CirclesBinary(), spec);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, ETIMEDOUT) << r.err;
  const std::vector<std::string> lines = SplitLines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  const std::string head = "circles: " + plotter.Path() + " took nothing for 0.6 s: gave up with ";
  EXPECT_EQ(lines[0].rfind(head, 0), 0u) << r.err;
  EXPECT_NE(lines[0].find(" bytes still waiting"), std::string::npos) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(lines[1] + "\n", ETIMEDOUT)) << r.err;
  EXPECT_LT(took, 5.0);
  plotter.WaitForQuiet(0.2, 2);
  EXPECT_GT(plotter.ReceivedSize(), 0u);
  EXPECT_LT(plotter.ReceivedSize(), testsupport::Golden("demo-landscape.plt").size());
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()))
      << testsupport::DescribeLine(before) << " before, " << testsupport::DescribeLine(plotter.Line()) << " after";
}

// A plotter that holds the line for a while (out of paper, a pen change) -
// for less than the patience - is waited for and gets the whole job. (How
// slowly a line may go on taking bytes is the plotter line's own test: a
// pseudo-terminal may take much of the job at once into a buffer of its own,
// which no count of the line sees.)
TEST(PlotterLinePatience, APauseShorterThanThePatienceIsWaitedFor) {
  PlotterSettings settings = Fast();
  settings.pauseAt = 2000;
  settings.pauseSeconds = 1;
  PtyPlotter plotter(settings);
  RunSpec spec = Spec(plotter, {"--plot=COM1"});
  spec.env.push_back({"CIRCLES_PLOT_PATIENCE", "2.5"});
  spec.input = " ";
  const auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("gave up"), std::string::npos) << r.err;
  const std::string golden = testsupport::Golden("demo-landscape.plt");
  ASSERT_TRUE(plotter.WaitForJob(golden.size(), 20));
  EXPECT_TRUE(plotter.Received() == golden);
}

// COM1 to COM4 and LPT1 to LPT3 without their variables are the default
// devices: one line says which, when the device is opened (here one that
// this machine does not have), and never for a device a variable names.
TEST(PlotterLineDevice, APortsDefaultDeviceIsSaidOnceWhenItIsOpened) {
  for (const char* name : {"LPT3", "lpt3:"}) {
    SCOPED_TRACE(name);
    RunSpec spec = testsupport::Headless({"--screen=trace:/dev/null", std::string("--plot=") + name});
    spec.unsetEnv.push_back("CIRCLES_LPT3");
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, ENOENT) << r.err;
    const std::vector<std::string> lines = SplitLines(r.err);
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_EQ(lines[0], "circles: LPT3 is /dev/lp2 (CIRCLES_LPT3 names another device)");
    EXPECT_EQ(lines[1], "circles: cannot write the plot job to /dev/lp2: No such file or directory");
  }
  // Named by its variable (even as the default's path), or never written
  // to (the demonstration's printer port): nothing is said.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--plot=LPT3"}, std::vector<std::string>{}}) {
    RunSpec spec = testsupport::Headless({"--screen=trace:/dev/null"});
    spec.args.insert(spec.args.end(), args.begin(), args.end());
    spec.env.push_back({"CIRCLES_LPT3", "/dev/lp2"});
    spec.unsetEnv.push_back("CIRCLES_LPT1");
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.err.find(" is /dev/lp"), std::string::npos) << r.err;
  }
}

}  // namespace
