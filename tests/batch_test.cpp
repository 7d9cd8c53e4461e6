// --batch, for scripts and makefiles: every output as asked, no key wait
// (standard input stays open and silent, as in a pipeline that never ends),
// the screen in memory unless it is written to a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/golden.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Exists;
using testsupport::Headless;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;

// Runs the program with its standard input a pipe that is never written to
// nor closed while it runs: a run that waits for a key would never end.
RunResult RunWithInputOpen(const RunSpec& spec) {
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), spec);
  const bool ended = testsupport::WaitForEnd(child, 60);
  RunResult r = testsupport::FinishProgram(child, 30);
  if (!ended) r.timedOut = true;
  return r;
}

TEST(Batch, EveryOutputAsAskedWithoutAKeyAndStatus0) {
  struct Case {
    const char* name;
    std::vector<std::string> screen;  // the screen's options; the outputs follow
    bool portrait;
  } cases[] = {
      {"trace", {"--screen=trace:@/screen.trace"}, false},
      {"png", {"--screen=png:@/screen.png"}, true},
      {"auto in memory", {}, false},
      {"none in memory", {"--screen=none"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    std::vector<std::string> args{"--batch"};
    for (const std::string& a : c.screen) args.push_back(a);
    for (const char* out : {"--plot=@/job.plt", "--export=@/page.svg", "--export=@/page.pdf"}) args.push_back(out);
    for (std::string& a : args) {
      if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir);
    }
    if (c.portrait) args.push_back("--portrait");
    const RunResult r = RunWithInputOpen(Headless(args));
    ASSERT_FALSE(r.timedOut) << "the run waited for a key";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testsupport::MatchesGolden(c.portrait ? "demo-portrait.plt" : "demo-landscape.plt",
                                           ReadFile(dir + "/job.plt")));
    EXPECT_EQ(ReadFile(dir + "/page.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(ReadFile(dir + "/page.pdf").rfind("%PDF-", 0), 0u);
    if (std::string(c.name) == "trace") {
      EXPECT_TRUE(testsupport::MatchesGolden("demo.trace", ReadFile(dir + "/screen.trace")));
    }
    if (std::string(c.name) == "png") {
      // The picture of a run that waits for its key (the end of input).
      const RunResult waited = RunProgram(CirclesBinary(), Headless({"--screen=png:" + dir + "/waited.png"}));
      ASSERT_EQ(waited.exitCode, 0) << waited.err;
      EXPECT_EQ(ReadFile(dir + "/screen.png"), ReadFile(dir + "/waited.png"));
    }
  }
}

// The screen on standard output, and a run's failure, are what they are
// without --batch.
TEST(Batch, StandardOutputAndFailuresAsWithoutIt) {
  RunResult r = RunWithInputOpen(Headless({"--batch", "--screen=trace:-"}));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(testsupport::MatchesGolden("demo.trace", r.out));

  const std::string dir = MakeTempDir();
  r = RunWithInputOpen(Headless({"--batch", "--plot=" + dir + "/missing/job.plt"}));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), 2)) << r.err;
}

// A window or terminal asked for on the command line contradicts a run that
// shows nothing: a usage error before anything is created. One that the
// environment chooses gives way to the screen in memory.
TEST(Batch, WindowOrTerminalOnTheCommandLineIsAUsageError) {
  for (const std::string driver : {"window", "terminal"}) {
    SCOPED_TRACE(driver);
    const std::string dir = MakeTempDir();
    const RunResult r = RunProgram(CirclesBinary(), Headless({"--plot=" + dir + "/job.plt", "--batch",
                                                              "--screen=" + driver, "--export=" + dir + "/p.svg"}));
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
    EXPECT_TRUE(testsupport::IsUsageError(r.err, "--batch shows nothing on the screen: not with --screen=" + driver +
                                                     " (--screen=png:FILE or trace:FILE writes it to a file)"))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(dir + "/job.plt"));
    EXPECT_FALSE(Exists(dir + "/p.svg"));
  }
#if CIRCLES_SCREEN_MODULES_BUILT
  for (const std::string driver : {"window", "terminal", "auto", "none"}) {
    SCOPED_TRACE("CIRCLES_SCREEN=" + driver);
    RunSpec spec = Headless({"--batch"});
    spec.env = {{"CIRCLES_SCREEN", driver}};
    const RunResult r = RunWithInputOpen(spec);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
#endif
  // A file that the environment names is written.
  const std::string dir = MakeTempDir();
  RunSpec spec = Headless({"--batch"});
  spec.env = {{"CIRCLES_SCREEN", "trace:" + dir + "/env.trace"}};
  const RunResult r = RunWithInputOpen(spec);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(testsupport::MatchesGolden("demo.trace", ReadFile(dir + "/env.trace")));
}

}  // namespace
