// Bad input wherever input enters: the file-name prompt, the outputs and
// options of the command line, the environment, the keys, and the library's
// arguments that the library leaves open. Each has a defined
// result: drawn, refused with its error, or a runtime error - never a hang,
// a crash or undefined behaviour.
//
// Elsewhere, and not repeated here:
// - the prompt: an ordinary name, CR LF, no line end, exactly 79
//   characters, "sub/../dots.plt", a few control and high bytes, an empty
//   answer and the end of input, the device "nul:": plot_channel_e2e_test;
//   a folder as --plot: plot_channel_e2e_test; the prompt's own failures (no
//   input, a folder as input, a full or closed output): fault_suite_test;
// - keys typed ahead of the wait: demo_golden_test; an extended key's second
//   code left unread, typed-ahead keys with both codes: plot_graphics_test;
// - DrawArc with n = 0 and n < 0: demo_test; DrawTicks steps of 0, below 0
//   and NaN (masked), a tiny step, a huge window: plot_coords_test; a text
//   panel count of 0, below 0 and 32767, long and odd lines:
//   plot_text_panel_test; concentric and equal circles: geometry_test; the
//   endless swing of ClipSegment at a corner: plot_clip_test;
// - coordinates and scales that end the run (NaN, infinite crossings, huge
//   values, a zero or infinite scale, int32 overflow): fault_suite_test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <limits>
#include <thread>

#include "demo/demo.h"
#include "demo/format.h"
#include "platform/runtime/fault.h"
#include "support/plot_session.h"
#include "support/run_binary.h"

namespace {

using plot::Point;
using plot::Real;
using testsupport::CirclesBinary;
using testsupport::Golden;
using testsupport::Headless;
using testsupport::IsRuntimeErrorLine;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;

const std::string kPreamble =
    "\x1b"
    "E\x1b%0B";
constexpr Real kInf = std::numeric_limits<Real>::infinity();

// ---------------------------------------------------------------- prompt

std::string Bytes(int from, int to, std::initializer_list<int> leaveOut = {}) {
  std::string s;
  for (int b = from; b <= to; ++b) {
    bool skip = false;
    for (int l : leaveOut) skip = skip || b == l;
    if (!skip) s.push_back(static_cast<char>(b));
  }
  return s;
}

TEST(BadPromptAnswer, NamesAreTakenAsTypedUpToTheirLimits) {
  struct Case {
    std::string name;
    std::string input;  // what is typed, line end included
    std::string file;   // the file the job lands in, relative to the folder
  } cases[] = {
      {"exactly 79", std::string(79, 'e') + "\n", std::string(79, 'e')},
      // Every control byte but the line end is part of the name; a CR counts
      // only right before the LF.
      {"control bytes", Bytes(0x01, 0x1F, {0x0A}) + ".plt\n", Bytes(0x01, 0x1F, {0x0A}) + ".plt"},
      {"a CR inside", "a\rb.plt\r\n", "a\rb.plt"},
      {"bytes 0x80-0xBF", Bytes(0x80, 0xBF) + "\n", Bytes(0x80, 0xBF)},
      {"bytes 0xC0-0xFF", Bytes(0xC0, 0xFF) + "\n", Bytes(0xC0, 0xFF)},
      {"blanks", "   \n", "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    RunSpec spec = Headless({"--screen=trace:/dev/null", "--plot"});
    spec.input = c.input;
    spec.workDir = dir;
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir + "/" + c.file), Golden("demo-landscape.plt"));
  }
}

TEST(BadPromptAnswer, NamesThatCannotBeOpenedEndTheRunWithTheirError) {
  struct Case {
    std::string name;
    std::string input;
    int code;
  } cases[] = {
      // The system reads a name up to its first NUL, so "a\0b.plt" would
      // open "a": such a name is refused as invalid instead.
      {"NUL inside", std::string("a\0b.plt\n", 8), EINVAL},
      {"NUL alone", std::string("\0\n", 2), EINVAL},
      {"NUL after a device name", std::string("COM1\0x\n", 7), EINVAL},
      {"the current folder", ".\n", EISDIR},
      {"the parent folder", "..\n", EISDIR},
      {"the root folder", "/\n", EISDIR},
      {"a folder with a slash", "sub/\n", EISDIR},
      {"a file under a missing folder", "missing/x.plt\n", ENOENT},
      // CON is the terminal, and these runs have none.
      {"CON without a terminal", "con\n", ENXIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    ::mkdir((dir + "/sub").c_str(), 0755);
    RunSpec spec = Headless({"--screen=trace:/dev/null", "--plot"});
    spec.input = c.input;
    spec.workDir = dir;
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    // The line that names the channel (escaped), then the runtime error.
    EXPECT_EQ(r.err.rfind("circles: cannot write the plot job to ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\0'), std::string::npos);
    EXPECT_TRUE(IsRuntimeErrorLine(testsupport::LastLine(r.err), c.code)) << r.err;
    struct stat st {};
    EXPECT_NE(::stat((dir + "/a").c_str(), &st), 0);  // nothing opened under a cut name
    EXPECT_NE(::stat((dir + "/COM1").c_str(), &st), 0);
  }
}

TEST(BadPromptAnswer, NamesLongerThanThePathFieldAreRefusedNotCut) {
  // The path field holds 79 characters. A longer answer used to open its
  // first 79 - another file than the one typed, which could be emptied.
  struct Case {
    std::string name;
    std::string input;
  } cases[] = {
      {"80 characters", std::string(80, 'c') + "\n"},
      {"255 characters", std::string(255, 'c') + "\n"},
      {"1,000 characters and more input", std::string(1000, 'c') + "\nkeys"},
      {"a NUL behind the first 79", std::string(79, 'c') + std::string(1, '\0') + "x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    const std::string cut = dir + "/" + std::string(79, 'c');
    testsupport::WriteFile(cut, "not to be emptied");
    RunSpec spec = Headless({"--screen=trace:" + dir + "/t", "--plot"});
    spec.input = c.input;
    spec.workDir = dir;
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, ENAMETOOLONG) << r.err;
    EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
        r.err, "the plot file's name is longer than 79 characters; nothing was written: give a shorter path",
        ENAMETOOLONG))
        << r.err;
    EXPECT_EQ(ReadFile(cut), "not to be emptied");
    struct stat st {};
    EXPECT_NE(::stat((dir + "/t").c_str(), &st), 0);  // the screen never started
  }
}

TEST(BadPlotOption, NamesAreTakenWholeOrGiveTheSystemsError) {
  // An 83-character path was once cut to 79 and wrote another file.
  const std::string dir = MakeTempDir();
  std::string folder = dir + "/";
  while (folder.size() < 60) folder += 'd';
  ::mkdir(folder.c_str(), 0755);
  const std::string name = folder + "/landscape-plot-final.plt";
  ASSERT_GT(name.size(), 79u);
  RunResult r = RunProgram(CirclesBinary(), Headless({"--screen=trace:/dev/null", "--plot=" + name}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(name), Golden("demo-landscape.plt"));
  struct stat st {};
  EXPECT_NE(::stat(name.substr(0, 79).c_str(), &st), 0);
  // A part of a name longer than the system allows: its error, nothing
  // shortened.
  const std::string tooLong = dir + "/" + std::string(300, 'x');
  r = RunProgram(CirclesBinary(), Headless({"--screen=trace:/dev/null", "--plot=" + tooLong}));
  EXPECT_EQ(r.exitCode, ENAMETOOLONG) << r.err;
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot write the plot job to " + tooLong + ": File name too long", ENAMETOOLONG))
      << r.err;
  EXPECT_NE(::stat(tooLong.substr(0, dir.size() + 256).c_str(), &st), 0);
}

// ------------------------------------------------------ outputs and options

TEST(BadOutputs, TwoOutputsInOneFileStopTheRunBeforeItWritesAnything) {
  // A trace or a picture in the plot file used to end in status 0 with
  // both mixed in one file.
  struct Case {
    std::string name;
    std::vector<std::string> args;  // the file names are relative to the folder
    std::string said;               // the line, without "circles: "
  } cases[] = {
      {"trace and plot",
       {"--screen=trace:x.plt", "--plot=x.plt"},
       "the plot job ('x.plt') and the trace ('x.plt') would go to the same file; give each its own"},
      {"picture and plot",
       {"--screen=png:x.plt", "--plot", "x.plt"},
       "the plot job ('x.plt') and the picture ('x.plt') would go to the same file; give each its own"},
      {"another spelling of a new file",
       {"--screen=trace:sub/../new.plt", "--plot=./new.plt"},
       "the plot job ('./new.plt') and the trace ('sub/../new.plt') would go to the same file; give each its own"},
      {"a symbolic link",
       {"--screen=png:link", "--plot=x.plt"},
       "the plot job ('x.plt') and the picture ('link') would go to the same file; give each its own"},
      {"a hard link",
       {"--screen=png:hard", "--plot=x.plt"},
       "the plot job ('x.plt') and the picture ('hard') would go to the same file; give each its own"},
      {"a link to a file not there yet",
       {"--screen=trace:dangling", "--plot=" + std::string("new.plt")},
       "the plot job ('new.plt') and the trace ('dangling') would go to the same file; give each its own"},
      {"two documents",
       {"--screen=trace:/dev/null", "--export=x.svg", "--export=./x.svg"},
       "the drawing ('x.svg') and the drawing ('./x.svg') would go to the same file; give each its own"},
      {"a document and the picture",
       {"--screen=png:x.svg", "--export=x.svg"},
       "the drawing ('x.svg') and the picture ('x.svg') would go to the same file; give each its own"},
      {"a document and the plot job",
       {"--screen=trace:/dev/null", "--plot=x.svg", "--export=x.svg"},
       "the plot job ('x.svg') and the drawing ('x.svg') would go to the same file; give each its own"},
      {"standard output twice",
       {"--screen=trace:-", "--plot=-"},
       "the plot job (standard output) and the trace (standard output) would go to the same file; give each its "
       "own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    ::mkdir((dir + "/sub").c_str(), 0755);
    testsupport::WriteFile(dir + "/x.plt", "an earlier job");
    testsupport::WriteFile(dir + "/x.svg", "an earlier page");
    ASSERT_EQ(::symlink("x.plt", (dir + "/link").c_str()), 0);
    ASSERT_EQ(::link((dir + "/x.plt").c_str(), (dir + "/hard").c_str()), 0);
    ASSERT_EQ(::symlink("new.plt", (dir + "/dangling").c_str()), 0);
    RunSpec spec = Headless(c.args);
    spec.workDir = dir;
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
    EXPECT_TRUE(testsupport::IsUsageError(r.err, c.said)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir + "/x.plt"), "an earlier job");
    EXPECT_EQ(ReadFile(dir + "/x.svg"), "an earlier page");
    struct stat st {};
    EXPECT_NE(::stat((dir + "/new.plt").c_str(), &st), 0);
  }
}

TEST(BadOutputs, StandardOutputRedirectedToThePlotFileIsTheSameFile) {
  const std::string dir = MakeTempDir();
  testsupport::WriteFile(dir + "/x.plt", "an earlier job");
  const RunResult r = RunProgram("/bin/bash", Headless({"-c", "exec \"$0\" --screen=trace:- --plot=\"$1\" >>\"$1\"",
                                                        CirclesBinary(), dir + "/x.plt"}));
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
  EXPECT_TRUE(testsupport::IsUsageError(r.err, "the plot job ('" + dir +
                                                   "/x.plt') and the trace (standard output) would go to the same "
                                                   "file; give each its own"))
      << r.err;
  EXPECT_EQ(ReadFile(dir + "/x.plt"), "an earlier job");
}

TEST(BadOutputs, ANameTypedAtThePromptIsCheckedAgainstTheScreensFile) {
  const std::string dir = MakeTempDir();
  testsupport::WriteFile(dir + "/x.plt", "an earlier job");
  RunSpec spec = Headless({"--screen=trace:./x.plt", "--plot"});
  spec.input = "x.plt\n";
  spec.workDir = dir;
  const RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
  EXPECT_EQ(r.err,
            "circles: the trace ('./x.plt') and the plot job ('x.plt') would go to the same file; give each "
            "its own\n");
  EXPECT_EQ(ReadFile(dir + "/x.plt"), "an earlier job");
}

TEST(BadOutputs, ANameTypedAtThePromptIsCheckedAgainstTheDocuments) {
  const std::string dir = MakeTempDir();
  RunSpec spec = Headless({"--screen=trace:/dev/null", "--export=page.svg", "--plot"});
  spec.input = "./page.svg\n";
  spec.workDir = dir;
  const RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
  EXPECT_EQ(r.err,
            "circles: the drawing ('page.svg') and the plot job ('./page.svg') would go to the same file; give "
            "each its own\n");
  EXPECT_EQ(ReadFile(dir + "/page.svg"), "") << "no job and no page in it";
}

TEST(BadOutputs, ADocumentThatCannotBeWrittenStopsTheRunBeforeAnyOtherFileIsMade) {
  const std::string dir = MakeTempDir();
  testsupport::WriteFile(dir + "/keep.plt", "an earlier job");
  RunSpec spec = Headless({"--screen=trace:new.trace", "--plot=keep.plt", "--export=missing/page.pdf"});
  spec.workDir = dir;
  const RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      r.err, "cannot write the drawing to missing/page.pdf: No such file or directory", ENOENT))
      << r.err;
  EXPECT_EQ(ReadFile(dir + "/keep.plt"), "an earlier job");
  struct stat st {};
  EXPECT_NE(::stat((dir + "/new.trace").c_str(), &st), 0);
}

TEST(BadOutputs, DevicesMayTakeSeveralOutputs) {
  const RunResult r = RunProgram(CirclesBinary(), Headless({"--screen=trace:/dev/null", "--plot=NUL"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(BadOptions, EachSpellingWorksOrSaysWhatIsWrong) {
  const RunResult help = RunProgram(CirclesBinary(), Headless({"--help"}));
  ASSERT_EQ(help.exitCode, 0);
  EXPECT_EQ(RunProgram(CirclesBinary(), Headless({"-h"})).out, help.out);
  struct Refused {
    std::vector<std::string> args;
    std::string said;
  } refused[] = {
      {{"--screen"}, "--screen needs a value: --screen=DRIVER"},
      {{"--plot="}, "--plot= needs a file name (--plot=- is standard output)"},
      {{"--portrait=yes"}, "--portrait takes no value"},
      {{"--screen=bogus"}, "unknown screen driver 'bogus'"},
      {{"--screen=trace:"}, "the screen 'trace:' names no file: give trace:FILE (- for standard output)"},
      {{"--screen=png:"}, "the screen 'png:' names no file: give png:FILE (- for standard output)"},
      {{"--screen=\x1b[2Jx"}, "unknown screen driver '\\x1B[2Jx'"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = RunProgram(CirclesBinary(), Headless(c.args));
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
    EXPECT_TRUE(testsupport::IsUsageError(r.err, c.said)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A value after a blank, as after "=".
  const std::string dir = MakeTempDir();
  const RunResult spaced =
      RunProgram(CirclesBinary(), Headless({"--screen", "trace:" + dir + "/t", "--plot", dir + "/p.plt"}));
  EXPECT_EQ(spaced.exitCode, 0) << spaced.err;
  EXPECT_EQ(ReadFile(dir + "/t"), Golden("demo.trace"));
  EXPECT_EQ(ReadFile(dir + "/p.plt"), Golden("demo-landscape.plt"));
}

TEST(BadEnvironment, AnUnknownScreenFromTheEnvironmentSaysWhereItCameFrom) {
  RunSpec spec = Headless({});
  spec.env = {{"CIRCLES_SCREEN", "windw"}};
  const RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
  EXPECT_TRUE(
      testsupport::IsUsageError(r.err, "unknown screen driver 'windw' (from the environment variable CIRCLES_SCREEN)"))
      << r.err;
  // The option wins over it.
  spec.args = {"--screen=trace:/dev/null"};
  EXPECT_EQ(RunProgram(CirclesBinary(), spec).exitCode, 0);
}

TEST(BadEnvironment, AModuleInTheChosenFolderThatCannotBeLoadedIsSaidNotReplaced) {
  if (!CIRCLES_SCREEN_MODULES_BUILT) GTEST_SKIP() << "built without the screen modules: no window module to load";
  const std::string dir = MakeTempDir();
  testsupport::WriteFile(dir + "/circles-screen-window.so", "not a library");
  RunSpec spec = Headless({"--screen=window"});
  spec.env = {{"CIRCLES_MODULE_DIR", dir}};
  const RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("circles: " + dir + "/circles-screen-window.so is damaged (not a shared library)\n", 0), 0u)
      << r.err;
  EXPECT_EQ(testsupport::LastLine(r.err), "BGI Error: Graphics not initialized (use InitGraph)\n");
}

TEST(BadEnvironment, TooLittleMemoryForTheWindowModuleIsSaidSo) {
  if (!CIRCLES_SCREEN_MODULES_BUILT) GTEST_SKIP() << "built without the screen modules: no window module to load";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
  const RunResult r =
      RunProgram("/bin/bash", Headless({"-c", "ulimit -v 10000; exec \"$0\" --screen=window", CirclesBinary()}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("circles: not enough memory to load the window screen driver (", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("is missing"), std::string::npos) << r.err;
  EXPECT_EQ(testsupport::LastLine(r.err), "BGI Error: Graphics not initialized (use InitGraph)\n");
#endif
}

TEST(BadStandardOutput, HelpAndVersionThatCannotBeWrittenAreNoSuccess) {
  for (const std::string option : {"--help", "-h", "--version"}) {
    for (const std::string redirect : {">&-", ">/dev/full"}) {
      SCOPED_TRACE(option + " " + redirect);
      const RunResult r =
          RunProgram("/bin/bash", Headless({"-c", "exec \"$0\" " + option + " " + redirect, CirclesBinary()}));
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "circles: cannot write to standard output\n");
    }
  }
}

// ------------------------------------------------------------------ keys

// The run must end with the whole picture drawn, whatever the keyboard sent.
void ExpectWholeRun(const RunResult& r, const std::string& trace) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(trace), Golden("demo.trace"));
}

TEST(Keys, TheEndOfInputAndUnreadableInputCountAsAKey) {
  struct Case {
    std::string name;
    std::string shell;  // bash -c, $0 the program, $1 the trace file
  } cases[] = {
      {"empty input", "exec \"$0\" --screen=trace:\"$1\" </dev/null"},
      {"typed-ahead keys, then the end", "printf 'abc\\0H' | exec \"$0\" --screen=trace:\"$1\""},
      {"no standard input", "exec \"$0\" --screen=trace:\"$1\" <&-"},
      {"a folder as input", "exec \"$0\" --screen=trace:\"$1\" </"},
      {"input open for writing only", "exec \"$0\" --screen=trace:\"$1\" 0>/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = MakeTempDir() + "/run.trace";
    const RunResult r = RunProgram("/bin/bash", Headless({"-c", c.shell, CirclesBinary(), trace}));
    ExpectWholeRun(r, trace);
  }
}

TEST(Keys, AnExtendedKeyInTheWaitEndsIt) {
  // The wait has begun once the end marker is in the trace; then the two
  // codes of an extended key (0, then the scan code) arrive, and the first
  // ends it.
  const std::string trace = MakeTempDir() + "/run.trace";
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:" + trace}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFile(trace).find("Line 609 469 629 449\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The trace is written when the wait starts emptying the keyboard buffer;
  // keys that come while it does so are typed ahead and dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  testsupport::Feed(child, std::string("\0H", 2));
  const auto fed = std::chrono::steady_clock::now();
  while (testsupport::StillRunning(child) && std::chrono::steady_clock::now() - fed < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(testsupport::StillRunning(child)) << "the key did not end the wait";
  ExpectWholeRun(testsupport::FinishProgram(child, 10), trace);
}

// ------------------------------------------------------ library arguments

// The demonstration's window on the trace driver, with plotting on in
// landscape and the floating-point faults unmasked as in the program: a
// case that faulted would end this test program.
class BadArguments : public testsupport::PlotSession {
 protected:
  void SetUp() override {
    PlotSession::SetUp();
    StartPlotting(0);
    SetUpDemoWindow();
    platform::EnableFpFaults();
  }
  void TearDown() override {
    platform::DisableFpFaults();
    PlotSession::TearDown();
  }
};

TEST_F(BadArguments, InfiniteCoordinatesAreClampedOntoTheBorder) {
  plot::WorldMoveTo({kInf, kInf});
  EXPECT_FALSE(plot::SegmentVisible);
  EXPECT_EQ(plot::CurrentPoint.x, kInf);  // the point as passed in
  // Lines that leave the window along an axis towards an infinite end: cut
  // at the border. (One that comes from an infinite end takes infinity
  // times zero for its crossing: runtime error 207, fault_suite_test.)
  plot::WorldLine({0.0L, 0.0L}, {kInf, 0.0L}, 2);
  EXPECT_EQ(plot::CurrentPoint.x, plot::WorldWindow.xmax);
  EXPECT_EQ(plot::CurrentPoint.y, 0.0L);
  plot::WorldLine({0.0L, 0.0L}, {0.0L, -kInf}, 3);
  EXPECT_EQ(plot::CurrentPoint.x, 0.0L);
  EXPECT_EQ(plot::CurrentPoint.y, plot::WorldWindow.ymin);
  // Wholly outside, beyond infinity on one side: nothing drawn.
  plot::WorldLine({-kInf, -kInf}, {-kInf, 5.0L}, 4);
  EXPECT_FALSE(plot::SegmentVisible);
  plot::DevicePoint s{}, d{};
  plot::WorldToDevice({-kInf, kInf}, s, d);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 8);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 7909);
  plot::WorldRectangle({-kInf, -kInf, kInf, kInf}, 5);
  EXPECT_EQ(Trace(),
            "MoveTo 639 8\n"
            "SetColor 2\nLine 354 237 639 237\n"
            "SetColor 3\nLine 354 237 354 473\n"
            "MoveTo 0 473\n"
            "SetColor 5\nLineTo 639 473\nSetColor 5\nLineTo 639 8\nSetColor 5\nLineTo 0 8\nSetColor 5\nLineTo 0 473\n");
  EXPECT_EQ(Stream(),
            "PU;PA10859,7909;"
            "PU;PA6022,4015;SP2;PD;PA10859,4015;"
            "PU;PA6022,4015;SP3;PD;PA6022,0;"
            "PU;PA0,0;SP5;PD;PA10859,0;SP5;PD;PA10859,7909;SP5;PD;PA0,7909;SP5;PD;PA0,0;PU");
}

TEST_F(BadArguments, AWindowWithXminAboveXmaxHoldsNothing) {
  // A negative scale turns the window over: xmax and ymax lie below xmin
  // and ymin. Every segment is rejected (no point is inside), every point
  // maps onto one corner, and nothing loops or faults.
  plot::SetWorldFromScale(-1.0L);
  ASSERT_LT(plot::WorldWindow.xmax, plot::WorldWindow.xmin);
  ASSERT_LT(plot::ClipWindow.ymax, plot::ClipWindow.ymin);
  plot::ComputeMappings();
  const Point points[] = {{0.0L, 0.0L}, {-15.0L, -10.0L}, {-30.0L, -20.0L}, {100.0L, -100.0L}, {-40.0L, -25.0L}};
  for (const Point& a : points) {
    for (const Point& b : points) {
      plot::WorldLine(a, b, 15);
      EXPECT_FALSE(plot::SegmentVisible);
    }
    plot::WorldMoveTo(a);
    EXPECT_FALSE(plot::SegmentVisible);
  }
  // The moves are all that reached the devices: the same corner every time.
  const std::string trace = Trace();
  const std::string move = trace.substr(0, trace.find('\n') + 1);
  EXPECT_EQ(move.rfind("MoveTo ", 0), 0u);
  std::string five;
  for (int i = 0; i < 5; ++i) five += move;
  EXPECT_EQ(trace, five);
  const std::string stream = Stream();
  const std::string plotterMove = stream.substr(0, stream.find(';', 3) + 1);
  EXPECT_EQ(plotterMove.rfind("PU;PA", 0), 0u);
  std::string fiveOnThePlotter;
  for (int i = 0; i < 5; ++i) fiveOnThePlotter += plotterMove;
  EXPECT_EQ(stream, fiveOnThePlotter);
  // And the same window handed to the clipper directly, with ends inside
  // the unturned rectangle.
  plot::WorldRect turned{10.0L, 10.0L, 0.0L, 0.0L};
  Point p1{5.0L, 5.0L}, p2{6.0L, 7.0L};
  bool visible = true;
  plot::ClipSegment(p1, p2, turned, visible);
  EXPECT_FALSE(visible);
}

TEST_F(BadArguments, DrawArcWithTheSmallestChordCountIsTheMoveAlone) {
  plot::CurrentPen = 15;
  demo::DrawArc({{1.0L, 1.0L}, 2.0L}, 0.0L, 1.0L, INT16_MIN);
  EXPECT_EQ(Trace(), "MoveTo 425 213\n");  // (3, 1)
  EXPECT_EQ(Stream(), "PU;PA7226,4416;");
}

// FormatReal's width and number of decimals are whatever the caller asks
// for; the text is at most 10 characters whatever they are, and making it
// costs nothing for huge ones.
TEST(BadFormatArguments, HugeAndNegativeWidthsAndDecimals) {
  struct Case {
    Real value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {1.5L, INT_MAX, 3, "          "},  // all blanks: the number lies beyond the cut
      {1.5L, 13, 3, "        1."},       // 8 blanks, then the first two characters
      {1.5L, 5, INT_MAX, "1.50000000"},  // the decimals beyond the cut are zeros
      {-0.25L, 0, 1000000, "-0.2500000"},
      {1.5L, INT_MAX, INT_MAX, "1.50000000"},      // INT_MAX + 2 characters: longer than the width
      {1.5L, INT_MAX, INT_MAX - 5, "   1.50000"},  // INT_MAX - 3 characters: three blanks
      {0x1p-100L, 5, 50, "0.00000000"},
      {2.5L, -7, -2, "3"},  // negative: no padding, no decimals
      {-2.5L, INT_MIN, INT_MIN, "-3"},
      {std::numeric_limits<Real>::quiet_NaN(), INT_MAX, INT_MAX, "          "},
      {-kInf, 6, INT_MAX, "  -INF"},
      {1e300L, INT_MAX, INT_MAX, "          "},
      {1e300L, -1, INT_MAX, " 1.0000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(demo::FormatReal(c.value, c.width, c.decimals), c.text) << c.width << " " << c.decimals;
  }
}

}  // namespace
