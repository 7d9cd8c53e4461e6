// The fault suite: every way a run can end early, from the built program and
// from a probe program linked with the library (tests/fault_probe.cpp). For
// each: the exit status (or the signal), the one line on standard error, the
// screen given back, a plot job on a pipe holding every byte of every
// completed write operation - compared with the run of the same calls that
// stops just before the end ("before"), or with the golden job - and the
// files as they were before the run (an output file is replaced whole or not
// at all; the table of every ending against every output:
// outputs_e2e_test).
//
// Elsewhere, and not repeated here:
// - floating-point faults and their numbers, out-of-range TruncInt32 and
//   Round48, the hooks running before the line: platform_test
//   (RuntimeErrorDeathTest);
// - plot channel failures of the library without graphics (missing device,
//   full device, missing folder, a folder, the file-size limit, a fault with
//   buffered output): plotter_test (PlotterDeathTest);
// - plot channel failures of the program (missing folder, a folder, a full
//   device, a closed pipe, a folder without write permission, the file-size
//   limit at the final flush): plot_channel_e2e_test;
// - drawing without graphics: platform_test, plot_graphics_test; the none
//   driver and auto without a display: demo_e2e_test;
// - a step that is not a number in DrawTicks: plot_coords_test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/fault.h"
#include "support/png_decode.h"
#include "support/run_binary.h"
#include "support/screen_session.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::FolderNames;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;
using testsupport::Golden;
using testsupport::Headless;

const std::string kProbe = CIRCLES_FAULT_PROBE;
const std::string kPreamble =
    "\x1b"
    "E\x1b%0B";
const std::string kStart = kPreamble + "IN;IP;IW;VS20;SP1RO90";  // StartPlotter in landscape
const std::string kTraceStart = "InitGraph\nClearDevice\n";
const std::string kNotInitializedLine = "BGI Error: Graphics not initialized (use InitGraph)\n";

// The offset of "Runtime error N at 0xOFFSET.\n" when `err` ends with that
// one line with upper-case hex digits.
// Lines of the program's own ("circles: ...") may come before it: a failing
// channel names itself there.
std::optional<unsigned long> RuntimeErrorOffset(const std::string& all, int code) {
  const std::string err = testsupport::LastLine(all);
  for (std::size_t at = 0; at < all.size() - err.size(); at = all.find('\n', at) + 1) {
    if (all.compare(at, 9, "circles: ") != 0) return {};
  }
  return testsupport::RuntimeErrorLineOffset(err, code);
}

// What addr2line says of an offset in a binary: the function (with the
// functions it was inlined into) and the source lines.
std::string Resolve(const std::string& binary, unsigned long offset) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", offset);
  RunSpec spec;
  spec.args = {"-f", "-i", "-C", "-e", binary, hex};
  return RunProgram("/usr/bin/addr2line", spec).out;
}

struct ProbeRun {
  RunResult result;
  std::string trace;
  std::string plot;
};

// What the trace and plot files held before a probe's run: an early end
// leaves them so.
const std::string kEarlierTrace = "an earlier trace\n";
const std::string kEarlierPlot = "an earlier job";

// Runs the probe for `name` in a fresh folder, with its trace and plot files
// there holding an earlier run's. `plot` empty means the plot file there;
// otherwise the channel's name ("-": standard output, a pipe, which gets
// every complete operation on an early end).
// `traceName` likewise names the trace's file when not empty.
ProbeRun RunProbe(const std::string& name, bool before, RunSpec spec = {}, std::string plot = {},
                  const std::string& traceName = {}) {
  const std::string dir = MakeTempDir();
  const std::string trace = dir + "/probe.trace";
  const std::string plotFile = dir + "/probe.plt";
  testsupport::WriteFile(trace, kEarlierTrace);
  testsupport::WriteFile(plotFile, kEarlierPlot);
  if (plot.empty()) plot = plotFile;
  spec.args = {name, traceName.empty() ? trace : traceName, plot};
  if (before) spec.args.push_back("before");
  spec.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "CIRCLES_SCREEN"};
  if (spec.workDir.empty()) spec.workDir = dir;
  if (spec.timeoutSeconds == 30) spec.timeoutSeconds = 20;
  ProbeRun run{RunProgram(kProbe, spec), ReadFile(trace), ReadFile(plotFile)};
  return run;
}

// ------------------------------------------------- faults in the library

struct LibraryFault {
  const char* name;
  int code;
  // What addr2line must say of the offset: the function, or the source file
  // where inlining makes the function's name depend on the build.
  const char* where;
};

const LibraryFault kLibraryFaults[] = {
    {"zero-scale", 200, "SetWorldFromScale"},
    {"tiny-scale", 205, "SetWorldFromScale"},
    {"infinite-scale", 207, "ComputeScreenMapping"},
    {"plotter-not-initialised", 207, "ComputePlotterMapping"},
    {"huge-coordinates", 205, "clip.cpp"},
    {"huge-tick-length", 205, "numeric.cpp"},
    {"infinite-tick-step", 205, "numeric.cpp"},
    {"nan-tick-step", 207, "numeric.cpp"},
    {"int32-offset", 207, "numeric.cpp"},
    {"int32-point", 207, "numeric.cpp"},
    // A comparison with a value that is not a number is itself an invalid
    // operation: the first one ends the run.
    {"nan-line", 207, "clip.cpp"},
    {"nan-move", 207, "clip.cpp"},
    {"nan-device-point", 207, "WorldToDevice"},
    {"nan-arc-angle", 207, "clip.cpp"},
    {"infinite-diagonal", 207, "clip.cpp"},
    {"infinite-horizontal", 207, "clip.cpp"},
    {"infinite-entry", 207, "clip.cpp"},
    // Plot channel failures while graphics are open.
    {"reselect-full-device", 101, "plotter.cpp"},
    {"reselect-missing-folder", 2, "plotter.cpp"},
    {"missing-device", 2, "plotter.cpp"},
    {"no-free-file-handle", EMFILE, "plotter.cpp"},
};

void PrintTo(const LibraryFault& c, std::ostream* os) { *os << c.name; }

class LibraryFaults : public testing::TestWithParam<LibraryFault> {};

TEST_P(LibraryFaults, EndWithTheirLineAndLeaveTheEarlierFilesAndEveryOperationOnAPipe) {
  const LibraryFault& c = GetParam();
  const ProbeRun before = RunProbe(c.name, true, {}, "-");
  ASSERT_EQ(before.result.exitCode, 0) << before.result.err;
  ASSERT_EQ(before.result.out.rfind(kStart, 0), 0u);  // the job's start and the drawing are there
  ASSERT_GT(before.result.out.size(), 5000u);

  // The job on a pipe: every operation is there.
  const ProbeRun run = RunProbe(c.name, false, {}, "-");
  EXPECT_EQ(run.result.signal, 0);
  EXPECT_EQ(run.result.exitCode, c.code) << run.result.err;
  const auto offset = RuntimeErrorOffset(run.result.err, c.code);
  ASSERT_TRUE(offset) << run.result.err;
  EXPECT_EQ(run.result.out, before.result.out);
  EXPECT_EQ(run.trace, kEarlierTrace);
  // The job in a file: the earlier file stays as it was, and so does the
  // trace. The offset is the same on this run, whatever the load address,
  // and it lies in the code that failed.
  // A channel that fails once another has been selected: the file was
  // closed whole by that selection, with the job so far.
  const ProbeRun toFile = RunProbe(c.name, false);
  const bool reselected = std::string(c.where) == "plotter.cpp";
  EXPECT_EQ(toFile.plot, reselected ? run.result.out : kEarlierPlot);
  EXPECT_EQ(toFile.trace, kEarlierTrace);
  EXPECT_EQ(testsupport::LastLine(toFile.result.err), testsupport::LastLine(run.result.err));
  if (::access("/usr/bin/addr2line", X_OK) == 0) {
    const std::string where = Resolve(kProbe, *offset);
    EXPECT_NE(where.find(c.where), std::string::npos) << c.name << " at 0x" << std::hex << *offset << ":\n" << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Probe, LibraryFaults, testing::ValuesIn(kLibraryFaults),
                         [](const testing::TestParamInfo<LibraryFault>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) name += *p == '-' ? '_' : *p;
                           return name;
                         });

// The file-size limit while the job is written (a buffer full of it), and
// when a selection hands on a buffer that goes past it: runtime error 101,
// and the earlier job and trace stay as they were.
TEST(ChannelFaults, FileSizeLimitLeavesTheEarlierFiles) {
  for (const char* name : {"file-size-limit", "reselect-over-limit"}) {
    SCOPED_TRACE(name);
    const ProbeRun before = RunProbe(name, true, {}, "-");
    ASSERT_EQ(before.result.exitCode, 0);
    ASSERT_GT(before.result.out.size(), 16384u);  // more than the limit
    const ProbeRun run = RunProbe(name, false);
    EXPECT_EQ(run.result.exitCode, 101);
    EXPECT_TRUE(RuntimeErrorOffset(run.result.err, 101)) << run.result.err;
    EXPECT_EQ(run.plot, kEarlierPlot);
    EXPECT_EQ(run.trace, kEarlierTrace);
  }
}

TEST(ChannelFaults, ACrashLeavesTheEarlierFiles) {
  const ProbeRun run = RunProbe("crash", false);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(run.result.signal, SIGSEGV) << run.result.err;  // (the sanitizers report it themselves)
#endif
  EXPECT_NE(run.result.exitCode, 0);
  EXPECT_EQ(run.plot, kEarlierPlot);
  EXPECT_EQ(run.trace, kEarlierTrace);
}

TEST(ChannelFaults, ClosedPipeWhileDrawingIsError32WithTheTraceComplete) {
  const ProbeRun before = RunProbe("many-moves", true, {}, "-");
  ASSERT_EQ(before.result.exitCode, 0);
  ASSERT_GT(before.result.out.size(), 32768u);
  RunSpec spec;
  spec.stdoutClosed = true;
  const ProbeRun run = RunProbe("many-moves", false, spec, "-");
  EXPECT_EQ(run.result.signal, 0);
  EXPECT_EQ(run.result.exitCode, EPIPE);
  EXPECT_TRUE(RuntimeErrorOffset(run.result.err, EPIPE)) << run.result.err;
  EXPECT_EQ(run.trace, before.trace);
}

// --------------------------------------------------------------- signals

using testsupport::WaitForEnd;
using testsupport::WaitForFileToContain;

// Sends `sig` to the child and collects its end: the signal ended it, or,
// where the child `ignores` it, the child still runs 200 ms later and a
// SIGTERM ends it.
RunResult SignalToTheEnd(testsupport::Child& child, int sig, bool ignores) {
  ::kill(child.pid, sig);
  if (ignores) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(testsupport::StillRunning(child));
    ::kill(child.pid, SIGTERM);
  }
  const RunResult r = testsupport::FinishProgram(child, 10);
  EXPECT_EQ(r.signal, ignores ? SIGTERM : sig);
  return r;
}

TEST(Signals, DuringTheKeyWaitEndTheProgramAsTheSignalWouldWithEverythingWritten) {
  const std::string golden = Golden("demo.trace");
  const std::string drawn = golden.substr(0, golden.size() - std::string("CloseGraph\n").size());
  // Every signal that ends a program by default; SIGPIPE and SIGXFSZ are
  // ignored (the write that meets them fails instead), and the run goes on
  // until a SIGTERM.
  std::vector<int> signals(std::begin(platform::kEndingSignals), std::end(platform::kEndingSignals));
  signals.insert(signals.end(), {SIGRTMIN, SIGRTMAX});
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
#if defined(__SANITIZE_ADDRESS__)
    // There the sanitizers' handlers report these.
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGABRT) continue;
#endif
    const bool ignored = sig == SIGPIPE || sig == SIGXFSZ;
    const std::string dir = MakeTempDir();
    const std::string trace = dir + "/run.trace", job = dir + "/run.plt";
    testsupport::Child child =
        testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:" + trace, "--plot=" + job}));
    ASSERT_TRUE(WaitForFileToContain(trace, "Line 609 469 629 449\n", 10));  // the end marker's last line
    const RunResult r = SignalToTheEnd(child, sig, ignored);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(trace), drawn);
    EXPECT_EQ(ReadFile(job), Golden("demo-landscape.plt"));  // the end sequence came before the wait
  }
}

// A signal the program was started with ignored (a script's background
// job starts with SIGQUIT ignored) stays ignored; SIGINT, SIGTERM and SIGHUP end the run all
// the same, as they always did.
TEST(Signals, IgnoredFromTheStartStayIgnoredButInterruptTerminateAndHangUp) {
  std::vector<int> signals(std::begin(platform::kHeldEndingSignals), std::end(platform::kHeldEndingSignals));
  signals.push_back(SIGRTMIN);
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    const bool ends = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    const std::string dir = MakeTempDir();
    const std::string trace = dir + "/run.trace";
    testsupport::RunSpec spec = Headless({"--screen=trace:" + trace});
    spec.args.insert(spec.args.begin(),
                     {"-c", "trap '' " + std::to_string(sig) + "; exec \"$0\" \"$@\"", CirclesBinary()});
    testsupport::Child child = testsupport::StartProgram("/bin/sh", spec);
    ASSERT_TRUE(WaitForFileToContain(trace, "Line 609 469 629 449\n", 10));
    const RunResult r = SignalToTheEnd(child, sig, !ends);
    EXPECT_EQ(r.err, "");
  }
}

TEST(Signals, AtTheFileNamePromptEndTheProgramBeforeAnythingIsDrawn) {
  const std::string dir = MakeTempDir();
  const std::string trace = dir + "/run.trace";
  testsupport::Child child =
      testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:" + trace, "--plot"}));
  testsupport::Feed(child, "half a na");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(testsupport::StillRunning(child));
  ::kill(child.pid, SIGTERM);
  const RunResult r = testsupport::FinishProgram(child, 10);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(" z.B.: A:\\logar1.dat:   "), std::string::npos);
  struct stat st {};
  EXPECT_NE(::stat(trace.c_str(), &st), 0);  // graphics never started
  EXPECT_NE(::stat((dir + "/half a na").c_str(), &st), 0);
}

// True when `text` is `head` followed by a whole number of items of the
// cycle `items` (a list of items whose concatenation repeats).
bool IsWholeItemsOf(const std::string& text, const std::string& head, const std::vector<std::string>& items) {
  if (text.compare(0, head.size(), head) != 0) return false;
  std::size_t at = head.size();
  for (std::size_t k = 0; at < text.size(); k = (k + 1) % items.size()) {
    const std::string& item = items[k];
    if (text.compare(at, item.size(), item) != 0) return false;
    at += item.size();
  }
  return at == text.size();
}

TEST(Signals, WhileDrawingLeaveOnlyWholeOperationsInBothFiles) {
  // The probe draws the segment x = -5 + i/10 from y = -3 to 3 for i = 0..99
  // over and over: on the plotter a move, a pen and a line (three write
  // operations), in the trace a colour and a line.
  // Both go to pipes (a regular file that is not complete is dropped
  // whole): the job to standard output, the trace to standard error.
  const ProbeRun before = RunProbe("draw-for-ever", true, {}, "-", "/dev/stderr");
  ASSERT_EQ(before.result.exitCode, 0);
  std::vector<std::string> plotItems, traceItems;
  {
    // One lap of the cycle, from a probe run that draws it once: the
    // segments' device points, as the library computes them.
    const ProbeRun lap = RunProbe("draw-one-lap", true, {}, "-", "/dev/stderr");
    ASSERT_EQ(lap.result.exitCode, 0);
    ASSERT_EQ(lap.result.out.compare(0, before.result.out.size(), before.result.out), 0);
    ASSERT_EQ(lap.result.err.compare(0, before.result.err.size(), before.result.err), 0);
    std::string plotLap = lap.result.out.substr(before.result.out.size());
    std::string traceLap = lap.result.err.substr(before.result.err.size());
    // Split into write operations: each ends with ";" ("PU;PA..;" has two).
    for (std::size_t at = 0; at < plotLap.size();) {
      const bool move = plotLap.compare(at, 5, "PU;PA") == 0 || plotLap.compare(at, 5, "PD;PA") == 0;
      const std::size_t end = plotLap.find(';', move ? at + 3 : at) + 1;
      plotItems.push_back(plotLap.substr(at, end - at));
      at = end;
    }
    for (std::size_t at = 0; at < traceLap.size();) {
      const std::size_t end = traceLap.find('\n', at) + 1;
      traceItems.push_back(traceLap.substr(at, end - at));
      at = end;
    }
    ASSERT_EQ(plotItems.size(), 300u);
    ASSERT_EQ(traceItems.size(), 200u);
  }
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    RunSpec spec = Headless({"draw-for-ever", "/dev/stderr", "-"});
    testsupport::Child child = testsupport::StartProgram(kProbe, spec);
    // Past the set-up, somewhere in the drawing.
    std::this_thread::sleep_for(std::chrono::microseconds(100000 + random() % 20000));
    ::kill(child.pid, SIGTERM);
    const RunResult r = testsupport::FinishProgram(child, 10);
    ASSERT_EQ(r.signal, SIGTERM) << r.err;
    const std::string& plot = r.out;
    const std::string& trace = r.err;
    ASSERT_TRUE(IsWholeItemsOf(plot, before.result.out, plotItems))
        << "round " << round << ", " << plot.size() << " bytes";
    ASSERT_TRUE(IsWholeItemsOf(trace, before.result.err, traceItems))
        << "round " << round << ", " << trace.size() << " bytes";
  }
}

TEST(Signals, WhileDrawingLeaveTheEarlierFiles) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string dir = MakeTempDir();
    testsupport::WriteFile(dir + "/t", kEarlierTrace);
    testsupport::WriteFile(dir + "/p", kEarlierPlot);
    testsupport::Child child = testsupport::StartProgram(kProbe, Headless({"draw-for-ever", dir + "/t", dir + "/p"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::kill(child.pid, sig);
    const RunResult r = testsupport::FinishProgram(child, 10);
    EXPECT_EQ(r.signal, sig) << r.err;
    EXPECT_EQ(ReadFile(dir + "/t"), kEarlierTrace);
    EXPECT_EQ(ReadFile(dir + "/p"), kEarlierPlot);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
  }
}

TEST(Signals, APlotPipeNobodyReadsDoesNotHoldTheEndUp) {
  // The probe draws into standard output, a pipe the test never reads: the
  // pipe fills and the program blocks in a write. A signal must still end
  // it soon.
  const std::string dir = MakeTempDir();
  testsupport::Child child = testsupport::StartProgram(kProbe, Headless({"draw-for-ever", dir + "/t", "-"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(testsupport::StillRunning(child));
  const auto sent = std::chrono::steady_clock::now();
  ::kill(child.pid, SIGTERM);
  const bool ended = WaitForEnd(child, 10);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  const RunResult r = testsupport::FinishProgram(child, 10);
  EXPECT_TRUE(ended) << "still running " << seconds << " s after the signal";
  EXPECT_EQ(r.signal, SIGTERM);
  // The trace, not complete, is dropped whole.
  struct stat st {};
  EXPECT_NE(::stat((dir + "/t").c_str(), &st), 0);
}

TEST(Signals, ASecondSignalWhileTheJobIsWrittenOutWaitsForTheFirstEnd) {
  // The plot file is a FIFO with room for one page, read slowly: the
  // program is still handing the job over when the first signal comes, and
  // a second, different one arrives 0.2 s later. It used to cut the job at
  // the page that was in the pipe.
  const int pairs[][2] = {{SIGTERM, SIGHUP}, {SIGINT, SIGTERM}, {SIGHUP, SIGINT}, {SIGTERM, SIGTERM}};
  const std::string golden = Golden("demo.trace");
  const std::string drawn = golden.substr(0, golden.size() - std::string("CloseGraph\n").size());
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(strsignal(pair[0])) + " then " + strsignal(pair[1]));
    const std::string dir = MakeTempDir();
    const std::string fifo = dir + "/job.plt", trace = dir + "/run.trace";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for both reading and writing: the program's opening does not
    // wait, and the end of its writing is not the end of the test's reading.
    const int pipe = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    ASSERT_GE(::fcntl(pipe, F_SETPIPE_SZ, 4096), 0);
    testsupport::Child child =
        testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:" + trace, "--plot=" + fifo}));
    // The job goes out in one piece before the key wait: once the pipe
    // holds its first bytes, all of it is committed and the rest waits.
    int queued = 0;
    const auto started = std::chrono::steady_clock::now();
    while (::ioctl(pipe, FIONREAD, &queued) == 0 && queued == 0 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(queued, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(testsupport::StillRunning(child));
    ::kill(child.pid, pair[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(child.pid, pair[1]);
    std::string got;
    char buf[256];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const ssize_t n = ::read(pipe, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
      } else if (!testsupport::StillRunning(child) || std::chrono::steady_clock::now() > deadline) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (ssize_t n; (n = ::read(pipe, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(pipe);
    const RunResult r = testsupport::FinishProgram(child, 10);
    EXPECT_EQ(r.signal, pair[0]);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(got, Golden("demo-landscape.plt"));
    // The trace was not complete yet: dropped whole.
    struct stat st {};
    EXPECT_NE(::stat(trace.c_str(), &st), 0);
  }
}

// ------------------------------------------------ the outputs' own ends

TEST(Outputs, TheJobAndTheTraceAreOnDiskWhileTheProgramWaits) {
  const std::string golden = Golden("demo.trace");
  const std::string drawn = golden.substr(0, golden.size() - std::string("CloseGraph\n").size());
  const std::string dir = MakeTempDir();
  const std::string trace = dir + "/run.trace", job = dir + "/run.plt";
  testsupport::Child child =
      testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:" + trace, "--plot=" + job}));
  ASSERT_TRUE(WaitForFileToContain(trace, "Line 609 469 629 449\n", 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(testsupport::StillRunning(child));
  EXPECT_EQ(ReadFile(job), Golden("demo-landscape.plt"));
  EXPECT_EQ(ReadFile(trace), drawn);
  testsupport::Feed(child, "k");
  const RunResult r = testsupport::FinishProgram(child, 10);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(trace), golden);
  EXPECT_EQ(ReadFile(job), Golden("demo-landscape.plt"));
}

// The picture is written when graphics close: a run that ends before then
// leaves the picture of an earlier run as it was, and one that gets there
// replaces all of it.
TEST(Outputs, AnEarlierPictureStaysUntilTheNewOneIsWritten) {
  const std::string dir = MakeTempDir();
  const std::string picture = dir + "/run.png", job = dir + "/run.plt";
  testsupport::WriteFile(picture, std::string(100000, 'x'));
  const RunResult whole = RunProgram(CirclesBinary(), Headless({"--screen=png:" + picture}));
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const std::string earlier = ReadFile(picture);
  ASSERT_EQ(testsupport::DecodePng(earlier).size(), 640u * 480u);
  // Nothing of the longer file before it is left behind the picture's end.
  ASSERT_GE(earlier.size(), 12u);
  ASSERT_EQ(earlier.substr(earlier.size() - 8, 4), "IEND");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testsupport::Child child =
        testsupport::StartProgram(CirclesBinary(), Headless({"--screen=png:" + picture, "--plot=" + job}));
    // The job is on disk before the wait for the key.
    ASSERT_TRUE(WaitForFileToContain(job, "SP0;\x1B" "E", 10));
    ::kill(child.pid, sig);
    const RunResult r = testsupport::FinishProgram(child, 10);
    EXPECT_EQ(r.signal, sig);
    const std::string after = ReadFile(picture);
    EXPECT_TRUE(after == earlier) << after.size() << " bytes, not the earlier " << earlier.size();
  }
}

TEST(Outputs, RunsOnOnePlotFileEachWriteTheirOwnAndTheLastToFinishWinsWhole) {
  // Two runs on one plot file used to leave a byte of the second job in
  // the first. Each now writes a file of its own, which takes the name
  // when its job is complete.
  const std::string dir = MakeTempDir();
  const std::string trace = dir + "/run.trace", job = dir + "/run.plt";
  testsupport::Child first =
      testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:" + trace, "--plot=" + job}));
  ASSERT_TRUE(WaitForFileToContain(trace, "Line 609 469 629 449\n", 10));
  EXPECT_EQ(ReadFile(job), Golden("demo-landscape.plt"));
  const RunResult second =
      RunProgram(CirclesBinary(), Headless({"--screen=trace:/dev/null", "--portrait", "--plot=" + job}));
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(ReadFile(job), Golden("demo-portrait.plt"));
  testsupport::Feed(first, "k");
  const RunResult r = testsupport::FinishProgram(first, 10);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(job), Golden("demo-portrait.plt"));
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"run.plt", "run.trace"}));
}

TEST(Outputs, ClosedStandardDescriptorsStayClosedForTheProgramsOwnFiles) {
  // A closed standard output or error used to be taken by the plot file,
  // which then held the trace, the picture or the graphics error line.
  const std::string dir = MakeTempDir();
  const std::string job = dir + "/job.plt";
  struct Case {
    std::string name;
    std::string shell;  // run through bash -c, with $0 the program and $1 the plot file
    int code;
    std::string err;   // standard error, when it can be read
    std::string plot;  // what the plot file must hold afterwards
  } cases[] = {
      {"trace to a closed standard output", "exec \"$0\" --screen=trace:- --plot=\"$1\" </dev/null >&-", EBADF,
       "", Golden("demo-landscape.plt")},
      {"picture to a closed standard output", "exec \"$0\" --screen=png:- --plot=\"$1\" </dev/null >&-", EBADF,
       "", Golden("demo-landscape.plt")},
      {"plot job to a closed standard output",
       "exec \"$0\" --screen=trace:\"$1.trace\" --plot=- </dev/null >&-", EBADF,
       "circles: cannot write the plot job to standard output: Bad file descriptor\n", ""},
      {"graphics error with standard error closed", "exec \"$0\" --screen=none --plot=\"$1\" 2>&- </dev/null", 1,
       "", ""},
      {"plot error with standard error closed", "exec \"$0\" --screen=trace:/dev/null --plot=/dev/full 2>&- <&-",
       101, "", ""},
      {"standard input closed", "exec \"$0\" --screen=trace:\"$1.trace\" --plot=\"$1\" <&-", 0, "",
       Golden("demo-landscape.plt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(job.c_str());
    ::unlink((job + ".trace").c_str());
    const RunResult r = RunProgram("/bin/bash", Headless({"-c", c.shell, CirclesBinary(), job}));
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    if (c.shell.find("2>&-") == std::string::npos) {
      if (c.code == 0) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_TRUE(RuntimeErrorOffset(r.err, c.code)) << r.err;
      }
    }
    EXPECT_EQ(ReadFile(job), c.plot);
    if (c.code == 0) {
      EXPECT_EQ(ReadFile(job + ".trace"), Golden("demo.trace"));
    }
  }
}

// ------------------------------------------------------ the real screens
//
// The terminal driver under tmux - the shell's screen and mode back after a
// key, SIGINT, SIGTERM, SIGHUP and a runtime error (the line shown on the
// shell's screen) - and the window driver's SIGTERM are in
// screen_terminal_test and screen_window_test. Here: the window after a
// runtime error and after SIGINT and SIGHUP, with the plot file.

// Whether a window named "circles" is on the display.
bool WindowShown(const std::string& display) {
  const std::string xdotool = testsupport::FindOnPath("xdotool");
  int code = -1;
  const std::string ids =
      testsupport::RunTool(xdotool, {"search", "--onlyvisible", "--name", "^circles$"}, {{"DISPLAY", display}}, &code);
  return code == 0 && !ids.empty();
}

class WindowFaults : public testing::Test {
 protected:
  void SetUp() override {
    if (!CIRCLES_SCREEN_MODULES_BUILT) GTEST_SKIP() << "built without the screen modules: no window driver";
    if (testsupport::FindOnPath("Xvfb").empty() || testsupport::FindOnPath("xdotool").empty()) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    xvfb_ = std::make_unique<testsupport::Xvfb>();
    ASSERT_TRUE(xvfb_->ok()) << xvfb_->error();
    dir_ = MakeTempDir();
  }
  testsupport::EnvList Env() const { return {{"DISPLAY", xvfb_->display()}, {"LSAN_OPTIONS", "detect_leaks=0"}}; }
  std::unique_ptr<testsupport::Xvfb> xvfb_;
  std::string dir_;
};

TEST_F(WindowFaults, ARuntimeErrorTakesTheWindowAwayBeforeItsLine) {
  const ProbeRun before = RunProbe("show-then-zero-scale", true);
  ASSERT_EQ(before.result.exitCode, 0);
  // Standard error is a full pipe: the line cannot be written until the
  // test reads. While the program hangs in that write, the window must be
  // gone already and the plot file as it was before the run.
  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  ::fcntl(err[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(err[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(n);
  const std::string plot = dir_ + "/probe.plt";
  testsupport::WriteFile(plot, kEarlierPlot);
  testsupport::ScreenChild probe(kProbe, {"show-then-zero-scale", "screen=window", plot}, Env(),
                                 {"WAYLAND_DISPLAY", "CIRCLES_SCREEN"}, dir_ + "/out",
                                 "/proc/self/fd/" + std::to_string(err[1]));
  ::close(err[1]);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return WindowShown(xvfb_->display()); }, 15)) << "no window";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !WindowShown(xvfb_->display()); }, 15)) << "the window stays";
  EXPECT_TRUE(probe.Running()) << "the line was written before the window went";
  EXPECT_EQ(ReadFile(plot), kEarlierPlot);
  std::string said;
  char buf[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (probe.Running() && std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = ::read(err[0], buf, sizeof buf);
    if (n > 0) said.append(buf, static_cast<std::size_t>(n));
  }
  ::fcntl(err[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(err[0]);
  EXPECT_EQ(probe.Wait(10), 200);
  ASSERT_GE(said.size(), filled);
  EXPECT_TRUE(RuntimeErrorOffset(said.substr(filled), 200)) << said.substr(filled);
}

TEST_F(WindowFaults, SigintAndSighupTakeTheWindowAwayWithThePlotFileComplete) {
  for (int sig : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string job = dir_ + "/job.plt";
    testsupport::ScreenChild circles(CirclesBinary(), {"--screen=window", "--plot=" + job}, Env(),
                                     {"WAYLAND_DISPLAY", "CIRCLES_SCREEN"}, dir_ + "/out", dir_ + "/err");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WindowShown(xvfb_->display()); }, 15)) << ReadFile(dir_ + "/err");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // in the key wait
    ::kill(circles.pid(), sig);
    EXPECT_EQ(circles.Wait(10), -1);
    EXPECT_EQ(circles.TermSignal(), sig);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !WindowShown(xvfb_->display()); }, 5));
    EXPECT_EQ(ReadFile(dir_ + "/err"), "");
    EXPECT_EQ(ReadFile(job), Golden("demo-landscape.plt"));
  }
}

TEST_F(WindowFaults, TwoSignalsInARowLeaveThePlotFileComplete) {
  // The window module's threads can take a signal too; the program's own
  // thread ends the run, once, whichever thread the signals reach.
  const int pairs[][2] = {{SIGHUP, SIGHUP}, {SIGTERM, SIGHUP}, {SIGINT, SIGTERM}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(strsignal(pair[0])) + " then " + strsignal(pair[1]));
    const std::string job = dir_ + "/job.plt";
    ::unlink(job.c_str());
    testsupport::ScreenChild circles(CirclesBinary(), {"--screen=window", "--plot=" + job}, Env(),
                                     {"WAYLAND_DISPLAY", "CIRCLES_SCREEN"}, dir_ + "/out", dir_ + "/err");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WindowShown(xvfb_->display()); }, 15)) << ReadFile(dir_ + "/err");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(circles.pid(), pair[0]);
    ::kill(circles.pid(), pair[1]);
    EXPECT_EQ(circles.Wait(10), -1);
    // Both may be pending before either is taken; then the kernel hands
    // over the lower number first.
    EXPECT_TRUE(circles.TermSignal() == pair[0] || circles.TermSignal() == pair[1]) << circles.TermSignal();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !WindowShown(xvfb_->display()); }, 5));
    EXPECT_EQ(ReadFile(dir_ + "/err"), "");
    EXPECT_EQ(ReadFile(job), Golden("demo-landscape.plt"));
  }
}

// ------------------------------------------------ the program's own ends

TEST(FailedGraphicsStart, IsTheGraphicsErrorLineAndStatus1WithTheEarlierJobKept) {
  // StartPlotter comes before the graphics start, so the job's first 27
  // bytes are written when the first drawing call finds no graphics: to a
  // pipe they go, a file keeps the earlier job (and a new one is not made).
  const std::string dir = MakeTempDir();
  RunResult r = RunProgram(CirclesBinary(), Headless({"--screen=none", "--plot=-"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, kStart);
  EXPECT_EQ(r.err, kNotInitializedLine);
  r = RunProgram(CirclesBinary(), Headless({"--screen=none", "--plot=" + dir + "/j.plt"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, kNotInitializedLine);
  struct stat st {};
  EXPECT_NE(::stat((dir + "/j.plt").c_str(), &st), 0);
  testsupport::WriteFile(dir + "/j.plt", kEarlierPlot);
  r = RunProgram(CirclesBinary(), Headless({"--screen=none", "--plot=" + dir + "/j.plt"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(dir + "/j.plt"), kEarlierPlot);
  EXPECT_EQ(Golden("demo-landscape.plt").rfind(kStart, 0), 0u);
}

TEST(FailedGraphicsStart, AScreenFileThatCannotBeWrittenEndsTheRunBeforeAnyFileIsTouched) {
  // The outputs are checked before any is created or emptied: an earlier
  // good job in the plot file survives a run that could never draw.
  struct Case {
    std::string screen;
    std::string reason;  // the line before the graphics error's line
  } cases[] = {
      {"trace:/nonexistent-circles-folder/t",
       "circles: cannot write the trace to /nonexistent-circles-folder/t: No such file or directory\n"},
      {"png:/nonexistent-circles-folder/p.png",
       "circles: cannot write the picture to /nonexistent-circles-folder/p.png: No such file or directory\n"},
      {"png:/dev/null/p.png", "circles: cannot write the picture to /dev/null/p.png: Not a directory\n"},
      {"trace:/", "circles: cannot write the trace to /: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const std::string dir = MakeTempDir();
    const std::string keep = dir + "/keep.plt";
    testsupport::WriteFile(keep, Golden("demo-landscape.plt"));
    RunResult r = RunProgram(CirclesBinary(), Headless({"--plot=" + keep, "--screen=" + c.screen}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.reason + kNotInitializedLine);
    EXPECT_EQ(ReadFile(keep), Golden("demo-landscape.plt"));
    // A plot file that does not exist yet is not created.
    r = RunProgram(CirclesBinary(), Headless({"--plot=" + dir + "/new.plt", "--screen=" + c.screen}));
    EXPECT_EQ(r.exitCode, 1);
    struct stat st {};
    EXPECT_NE(::stat((dir + "/new.plt").c_str(), &st), 0);
  }
}

TEST(FailedPlotFile, EndsTheRunBeforeTheScreenFileIsTouched) {
  const std::string dir = MakeTempDir();
  testsupport::WriteFile(dir + "/keep.trace", "an earlier trace\n");
  const RunResult r = RunProgram(CirclesBinary(), Headless({"--plot=" + dir + "/missing/j.plt",
                                                            "--screen=trace:" + dir + "/keep.trace"}));
  EXPECT_EQ(r.exitCode, ENOENT);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot write the plot job to " + dir + "/missing/j.plt: No such file or directory", ENOENT))
      << r.err;
  EXPECT_EQ(ReadFile(dir + "/keep.trace"), "an earlier trace\n");
}

// Failures of the console, the plot channel and the screen drivers' files
// that the program meets with its fixed data.
TEST(ProgramFaults, EachEndsWithItsNumberAndOneLine) {
  const std::string dir = MakeTempDir();
  const std::string job = dir + "/job.plt";
  struct Case {
    std::string name;
    std::string shell;  // run through bash -c, with $0 the program and $1 the plot file
    int code;
    std::string plot;  // what the plot file must hold afterwards
  } cases[] = {
      // The prompt cannot be written.
      {"prompt to a full device", "exec \"$0\" --screen=trace:/dev/null --plot </dev/null >/dev/full", 101, ""},
      // The answer cannot be read.
      {"prompt without standard input", "exec \"$0\" --screen=trace:/dev/null --plot <&-", EBADF, ""},
      {"prompt reading a folder", "exec \"$0\" --screen=trace:/dev/null --plot </", EISDIR, ""},
      // A device named at the prompt that is missing: its first write fails.
      {"missing port at the prompt",
       "echo COM1 | CIRCLES_COM1=/nonexistent-circles-port exec \"$0\" --screen=trace:/dev/null --plot", ENOENT, ""},
      // The screen drivers' own files.
      {"trace to a full device", "exec \"$0\" --screen=trace:/dev/full --plot=\"$1\" </dev/null", 101,
       Golden("demo-landscape.plt")},
      {"picture to a full device", "exec \"$0\" --screen=png:/dev/full --plot=\"$1\" </dev/null", 101,
       Golden("demo-landscape.plt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(job.c_str());
    RunSpec spec = Headless({"-c", "set -o pipefail; " + c.shell, CirclesBinary(), job});
    const RunResult r = RunProgram("/bin/bash", spec);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_TRUE(RuntimeErrorOffset(r.err, c.code)) << r.err;
    // The number alone could be any output's: a line before it names the
    // cause.
    EXPECT_NE(r.err.rfind("circles: ", 0), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(job), c.plot);
  }
  // The console's own failures, word for word.
  struct Said {
    std::string shell;
    std::string said;
    int code;
  };
  for (const Said& c : {Said{"exec \"$0\" --screen=trace:/dev/null --plot <&-",
                             "cannot read a line from the console (standard input): Bad file descriptor", EBADF},
                        Said{"exec \"$0\" --screen=trace:/dev/null --plot </",
                             "cannot read a line from the console (standard input): Is a directory", EISDIR},
                        Said{"exec \"$0\" --screen=trace:/dev/null --plot </dev/null >&-",
                             "cannot write to the console (standard output): Bad file descriptor", EBADF},
                        Said{"exec \"$0\" --screen=trace:/dev/null --plot </dev/null >/dev/full",
                             "cannot write to the console (standard output): No space left on device", 101}}) {
    SCOPED_TRACE(c.shell);
    const RunResult r = RunProgram("/bin/bash", Headless({"-c", c.shell, CirclesBinary()}));
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(r.err, c.said, c.code)) << r.err;
  }
  // The prompt into a pipe whose reader is gone.
  RunSpec spec = Headless({"--screen=trace:/dev/null", "--plot"});
  spec.stdoutClosed = true;
  const RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, EPIPE);
  EXPECT_TRUE(RuntimeErrorOffset(r.err, EPIPE)) << r.err;
}

}  // namespace
