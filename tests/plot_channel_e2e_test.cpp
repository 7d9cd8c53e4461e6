// The plot channel of the built program: --plot, the file-name prompt, and
// every way a channel can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunSpec;
using testsupport::IsRuntimeErrorLine;
using testsupport::IsSaidThenRuntimeError;

// Compared byte for byte with standard output, so each space and line break counts. The doubled
// backslash stands for a single one in the output.
const std::string kPrompt = "\n\n Geben Sie Pfad und Name mit Erweiterung der Plotdatei ein:\n z.B.: A:\\logar1.dat:   ";
// The literal is split after the first \x1b because E is a hex digit: written together, it would
// be read as part of the escape.
const std::string kPreamble = "\x1b" "E\x1b%0B";
const std::string kEnd = "SP0;\x1b" "E";

// Puts the screen option ahead of the caller's arguments, so a test lists just what it varies. The
// list is taken by value, which leaves a caller's table unchanged.
RunSpec Spec(std::vector<std::string> args) {
  args.insert(args.begin(), "--screen=trace:/dev/null");
  return testsupport::Headless(std::move(args));
}

class PlotChannel : public testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  std::string dir_;
};

TEST_F(PlotChannel, PlotFileHoldsTheWholeJobInBothOrientations) {
  const std::string landscape = dir_ + "/l.plt", portrait = dir_ + "/p.plt";
  auto r = RunProgram(CirclesBinary(), Spec({"--plot=" + landscape}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string job = ReadFile(landscape);
  // rfind with start position 0 can match nowhere but at the front, so a result of 0 means "starts
  // with".
  EXPECT_EQ(job.rfind(kPreamble + "IN;IP;IW;VS20;SP1RO90", 0), 0u);
  // kEnd is six bytes long, so this compares the last six bytes of the job.
  EXPECT_EQ(job.substr(job.size() - kEnd.size()), kEnd);
  r = RunProgram(CirclesBinary(), Spec({"--portrait", "--plot=" + portrait}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  job = ReadFile(portrait);
  EXPECT_EQ(job.rfind(kPreamble + "IN;IP;IW;VS20;SP1", 0), 0u);
  // The portrait prefix above is also a prefix of the landscape job, so that check alone would
  // accept either orientation. The missing RO90 tells them apart.
  EXPECT_EQ(job.find("RO90"), std::string::npos);
}

TEST_F(PlotChannel, DashIsStandardOutput) {
  const auto r = RunProgram(CirclesBinary(), Spec({"--plot=-"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind(kPreamble, 0), 0u);
  EXPECT_EQ(r.out.substr(r.out.size() - kEnd.size()), kEnd);
}

TEST_F(PlotChannel, WithoutOptionsThePrinterPortGetsNothingEvenWhenMissing) {
  RunSpec spec = Spec({});
  spec.env = {{"CIRCLES_LPT1", dir_ + "/no-such-port"}};
  auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat st {};
  EXPECT_NE(::stat((dir_ + "/no-such-port").c_str(), &st), 0);  // never created
  // A port that exists is not written to.
  testsupport::WriteFile(dir_ + "/port", "untouched");
  // Replaces the whole environment list, so the second run sees the existing file in place of the
  // missing port.
  spec.env = {{"CIRCLES_LPT1", dir_ + "/port"}};
  r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(dir_ + "/port"), "untouched");
}

TEST_F(PlotChannel, PromptAsksForTheFileName) {
  struct Case {
    std::string input;
    std::string file;  // the file the job must land in, relative to the folder
  } cases[] = {
      {"job.plt\n", "job.plt"},
      {"crlf.plt\r\n", "crlf.plt"},
      {"no-line-end.plt", "no-line-end.plt"},
      {std::string(79, 'a') + "\n", std::string(79, 'a')},
      {"sub/../dots.plt\n", "dots.plt"},
      {"ctl\x01\x1f" "\xe9\xff.plt\n", "ctl\x01\x1f" "\xe9\xff.plt"},
  };
  ::mkdir((dir_ + "/sub").c_str(), 0755);
  // The folder "sub" has to exist before the loop: the system resolves "sub/.." through it, and
  // the job then lands in dir_/dots.plt.
  for (const Case& c : cases) {
    RunSpec spec = Spec({"--plot"});
    spec.input = c.input;
    // The typed names are relative, so the working directory decides where the job lands.
    spec.workDir = dir_;
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Equality, not a prefix check: it also proves that no byte of the job went to standard
    // output.
    EXPECT_EQ(r.out, kPrompt) << c.file;  // not a terminal: no screen clearing
    const std::string job = ReadFile(dir_ + "/" + c.file);
    EXPECT_EQ(job.rfind(kPreamble, 0), 0u) << c.file;
  }
}

TEST_F(PlotChannel, EmptyAnswerOrEndOfInputIsStandardOutput) {
  // The first input is an empty line, the second is end of input with nothing read.
  for (const std::string input : {"\n", ""}) {
    RunSpec spec = Spec({"--plot"});
    spec.input = input;
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 0);
    // ASSERT, because the substr below throws when the output is shorter than the prompt. A
    // failure here ends the test, including any input still to come.
    ASSERT_EQ(r.out.rfind(kPrompt, 0), 0u);
    EXPECT_EQ(r.out.substr(kPrompt.size(), kPreamble.size()), kPreamble);
    EXPECT_EQ(r.out.substr(r.out.size() - kEnd.size()), kEnd);
  }
}

TEST_F(PlotChannel, DeviceNamesAtThePromptOpenTheDevice) {
  RunSpec spec = Spec({"--plot"});
  spec.input = "nul:\n";
  spec.workDir = dir_;
  const auto r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0);
  struct stat st {};
  // A non-zero stat means that no ordinary file called "nul:" was left in the working directory.
  EXPECT_NE(::stat((dir_ + "/nul:").c_str(), &st), 0);
}

TEST_F(PlotChannel, FailuresNameTheChannelThenGiveTheirNumber) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string said;
    // A missing folder gives the system's error number, 2 for ENOENT, and a folder as target gives
    // 21 for EISDIR. /dev/full opens normally and fails on writing; that case expects 101, not
    // ENOSPC's 28.
    int code;
  } cases[] = {
      {"missing folder", {"--plot=" + dir_ + "/missing/x.plt"}, {},
       "cannot write the plot job to " + dir_ + "/missing/x.plt: No such file or directory", 2},
      {"a folder", {"--plot=" + dir_}, {}, "cannot write the plot job to " + dir_ + ": Is a directory", 21},
      {"full device", {"--plot=/dev/full"}, {}, "cannot write the plot job to /dev/full: No space left on device", 101},
      {"missing printer port", {"--plot=LPT1"}, {{"CIRCLES_LPT1", dir_ + "/no-lp0"}},
       "cannot write the plot job to " + dir_ + "/no-lp0: No such file or directory", 2},
      // A name is shown with its control bytes escaped.
      {"escape in the name", {"--plot=" + dir_ + "/\x1b[31m/x.plt"}, {},
       "cannot write the plot job to " + dir_ + "/\\x1B[31m/x.plt: No such file or directory", 2},
  };
  for (const Case& c : cases) {
    RunSpec spec = Spec(c.args);
    spec.env = c.env;
    const auto r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, c.code) << c.name;
    EXPECT_TRUE(IsSaidThenRuntimeError(r.err, c.said, c.code)) << c.name << ": " << r.err;
  }
}

TEST_F(PlotChannel, ClosedPipeAsStandardOutputIsAnErrorNotASilentDeath) {
  RunSpec spec = Spec({"--plot=-"});
  spec.stdoutClosed = true;
  const auto r = RunProgram(CirclesBinary(), spec);
  // The default action of SIGPIPE would kill the process before it could report anything. Signal 0
  // together with exit code EPIPE shows that the write error was returned and handled.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, EPIPE);
  EXPECT_TRUE(IsSaidThenRuntimeError(r.err, "cannot write the plot job to standard output: Broken pipe", EPIPE))
      << r.err;
}

TEST_F(PlotChannel, FolderWithoutWritePermission) {
  const std::string locked = dir_ + "/locked";
  ::mkdir(locked.c_str(), 0555);
  RunSpec spec = Spec({"--plot=" + locked + "/x.plt"});
  std::string program = CirclesBinary();
  if (::geteuid() == 0) {
    // root passes every permission check: run as nobody instead.
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    ::chmod(dir_.c_str(), 0755);
    // setpriv takes its own options first, then the program, then that program's arguments, so all
    // of this goes in front. The chmod above lets the other user pass through dir_; otherwise
    // permission could already be denied there and "locked" would not be tested.
    spec.args.insert(spec.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", CirclesBinary()});
    program = "/usr/bin/setpriv";
  }
  const auto r = RunProgram(program, spec);
  EXPECT_EQ(r.exitCode, EACCES) << r.err;
  EXPECT_TRUE(IsSaidThenRuntimeError(r.err, "cannot write the plot job to " + locked + "/x.plt: Permission denied",
                                     EACCES))
      << r.err;
}

TEST_F(PlotChannel, FileSizeLimitIs101AndLeavesTheEarlierFile) {
  // Spec supplies the other run settings here; its arguments are replaced below by those for bash,
  // which is why the screen option is repeated in the command string.
  RunSpec spec = Spec({});
  const std::string job = dir_ + "/limited.plt";
  testsupport::WriteFile(job, "an earlier job");
  // One block of 1024 bytes (bash counts in kilobytes): the job is much longer.
  spec.args = {"-c", "ulimit -f 1; exec \"$0\" --screen=trace:/dev/null --plot=\"$1\"", CirclesBinary(), job};
  // After -c, bash assigns the first operand to $0 and the second to $1, here the program and the
  // job path. exec keeps the size limit and makes the program's exit status the one seen here.
  const auto r = RunProgram("/bin/bash", spec);
  // Expects 101 as for the full device, although the text is that of EFBIG. A normal exit also
  // means that SIGXFSZ, which ends a process by default, did not do so.
  EXPECT_EQ(r.exitCode, 101) << r.err;
  EXPECT_TRUE(IsSaidThenRuntimeError(r.err, "cannot write the plot job to " + job + ": File too large", 101)) << r.err;
  // The failed run must leave the old contents whole, so the target may not be truncated before
  // the new job is written out.
  EXPECT_EQ(ReadFile(job), "an earlier job");
}

}  // namespace
