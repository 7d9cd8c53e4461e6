// The built program, run as a user runs it.
#include <gtest/gtest.h>

#include <csignal>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::RunProgram;
using testsupport::RunSpec;
using testsupport::Headless;

// A usage error has a status of its own, 64 (2 is runtime error 2, a file
// not found), and says what is wrong in one line and where to read more in
// another: not the whole usage.
TEST(Program, UnknownOptionsAndDriversAreUsageErrorsWithStatus64) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frobnicate"}, {"--screen=vga"}, {"extra"}, {"--screen=trace:"}}) {
    const auto r = RunProgram(CirclesBinary(), Headless(args));
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << args[0];
    EXPECT_NE(testsupport::UsageComplaint(r.err), "") << r.err;
    EXPECT_EQ(r.err.find("usage: circles"), std::string::npos) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
}

TEST(Program, HelpAndVersionExitZero) {
  auto r = RunProgram(CirclesBinary(), Headless({"--help"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--screen=DRIVER"), std::string::npos);
  r = RunProgram(CirclesBinary(), Headless({"--version"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("circles ", 0), 0u);
  // Nobody reads the text: that is no success (SIGPIPE, or status 1 where
  // SIGPIPE is ignored).
  RunSpec closed = Headless({"--help"});
  closed.stdoutClosed = true;
  r = RunProgram(CirclesBinary(), closed);
  EXPECT_TRUE(r.signal == SIGPIPE || r.exitCode == 1) << r.exitCode << " " << r.signal;
  closed.args = {"-c", "trap '' PIPE; exec \"$0\" --version", CirclesBinary()};
  r = RunProgram("/bin/bash", closed);
  EXPECT_EQ(r.exitCode, 1);
}

TEST(Program, NoneDriverIsTheGraphicsErrorWithStatus1AndNoOutput) {
  const auto r = RunProgram(CirclesBinary(), Headless({"--screen=none"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "BGI Error: Graphics not initialized (use InitGraph)\n");
  EXPECT_EQ(r.out, "");
}

TEST(Program, EnvironmentChoosesTheDriverAndTheOptionWins) {
  RunSpec spec = Headless({});
  spec.env = {{"CIRCLES_SCREEN", "none"}};
  EXPECT_EQ(RunProgram(CirclesBinary(), spec).exitCode, 1);
  spec.args = {"--screen=trace:/dev/null"};
  EXPECT_EQ(RunProgram(CirclesBinary(), spec).exitCode, 0);
}

TEST(Program, AutoWithoutDisplayOrTerminalIsNone) {
  // The child runs in a session of its own, without a display. Without the
  // screen modules auto is none anyway, and the program says so first.
  const auto r = RunProgram(CirclesBinary(), Headless({}));
  EXPECT_EQ(r.exitCode, 1);
  // The graphics error line, then what to do.
  const std::string why = CIRCLES_SCREEN_MODULES_BUILT ? ""
                          : "circles: no window or terminal screen driver in this build (built without the screen "
                            "modules): auto is none\n";
  EXPECT_EQ(r.err, why + "BGI Error: Graphics not initialized (use InitGraph)\n" + testsupport::kNoScreenHint);
}

// Without the screen modules the window and the terminal are no drivers: a
// usage error that says why, from the option or from the environment.
#if !CIRCLES_SCREEN_MODULES_BUILT
TEST(Program, WithoutTheScreenModulesWindowAndTerminalAreUsageErrors) {
  for (const std::string driver : {"window", "terminal"}) {
    auto r = RunProgram(CirclesBinary(), Headless({"--screen=" + driver}));
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << driver;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "circles: unknown screen driver '" + driver +
                  "': this build has no window or terminal driver (built without the screen modules)");
    RunSpec spec = Headless({});
    spec.env = {{"CIRCLES_SCREEN", driver}};
    r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << driver;
    EXPECT_NE(r.err.find("(from the environment variable CIRCLES_SCREEN): this build has no window"),
              std::string::npos)
        << r.err;
  }
  const auto help = RunProgram(CirclesBinary(), Headless({"--help"}));
  EXPECT_NE(help.out.find("\nThis build has no window or terminal driver (built without the screen modules).\n"),
            std::string::npos);
}
#endif

}  // namespace
