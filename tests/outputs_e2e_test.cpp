// Every output file is replaced whole or not at all, from the built
// program: each way a run can end against each output (the plot job, the
// png picture, the trace, the SVG and PDF documents), with an earlier file
// there and without one; the device variables in the check that no two
// outputs share a file; the line that names a failing output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Exists;
using testsupport::FolderNames;
using testsupport::Golden;
using testsupport::Headless;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;

const std::string kEarlier = "an earlier file, to be kept whole\n";
const std::string kEndMarker = "Line 609 469 629 449\n";  // the trace's last line before the wait

enum class Output { Job, Png, Trace, Svg, Pdf };

struct OutputKind {
  Output output;
  const char* file;  // its name in the folder under test
  const char* what;  // as the program's line names it
};

const OutputKind kOutputs[] = {
    {Output::Job, "out.plt", "the plot job"},
    {Output::Png, "out.png", "the picture"},
    {Output::Trace, "out.trace", "the trace"},
    {Output::Svg, "out.svg", "the drawing"},
    {Output::Pdf, "out.pdf", "the drawing"},
};

// The arguments of a run that writes `o` to `path`, its other files in
// `side`: the screen there is a trace, whose end marker (or, for the
// picture, the plot job's end) says that the program waits for a key.
// `screen` replaces the screen where the output is not the screen.
struct RunArgs {
  std::vector<std::string> args;
  std::string waitFile;  // holds waitText once the program waits for a key
  std::string waitText;
};

RunArgs RunFor(Output o, const std::string& path, const std::string& side, const std::string& screen = {}) {
  const std::string sideTrace = side + "/side.trace";
  const std::string traceScreen = screen.empty() ? "--screen=trace:" + sideTrace : screen;
  switch (o) {
    case Output::Job:
      return {{traceScreen, "--plot=" + path}, sideTrace, kEndMarker};
    case Output::Png:
      return {{"--screen=png:" + path, "--plot=" + side + "/side.plt"}, side + "/side.plt", "SP0;\x1B" "E"};
    case Output::Trace:
      return {{"--screen=trace:" + path}, path, kEndMarker};
    case Output::Svg:
    case Output::Pdf:
      return {{traceScreen, "--export=" + path}, sideTrace, kEndMarker};
  }
  return {};
}

// What a run that ends normally writes for each output.
std::string Complete(Output o) {
  static std::string made[5];
  std::string& m = made[static_cast<int>(o)];
  if (m.empty()) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/" + kOutputs[static_cast<int>(o)].file;
    const RunResult r = RunProgram(CirclesBinary(), Headless(RunFor(o, path, dir).args));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    m = ReadFile(path);
  }
  return m;
}

// The folder holds only what it held before: the earlier file (when there
// was one) and the names it had besides.
void ExpectLeftAsItWas(const std::string& path, bool earlier, std::vector<std::string> besides) {
  if (earlier) {
    EXPECT_EQ(ReadFile(path), kEarlier);
    besides.push_back(std::filesystem::path(path).filename());
  } else {
    EXPECT_FALSE(Exists(path)) << path << " was made";
  }
  std::sort(besides.begin(), besides.end());
  EXPECT_EQ(FolderNames(std::filesystem::path(path).parent_path()), besides);
}

void PutEarlier(const std::string& path, bool earlier) {
  if (earlier) testsupport::WriteFile(path, kEarlier);
}

// One cell of the table: an output, with or without an earlier file, in a
// fresh folder of its own (`dir`), the run's other files in `side`.
struct Cell {
  const OutputKind& o;
  bool earlier;
  std::string dir, side, path;
};

void ForEachCell(const std::function<void(const Cell&)>& body) {
  for (const OutputKind& o : kOutputs) {
    for (bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(o.file) + (earlier ? ", earlier file" : ", no file"));
      const std::string dir = MakeTempDir();
      body(Cell{o, earlier, dir, MakeTempDir(), dir + "/" + o.file});
    }
  }
}

std::string Said(const std::string& what, const std::string& path, const char* reason) {
  return "cannot write " + what + " to " + path + ": " + reason;
}

TEST(RunEndings, TheGraphicsErrorLeavesEveryFileAsItWas) {
  ForEachCell([](const Cell& c) {
    if (c.o.output == Output::Png || c.o.output == Output::Trace) return;  // a screen that starts
    PutEarlier(c.path, c.earlier);
    const RunResult r = RunProgram(CirclesBinary(), Headless(RunFor(c.o.output, c.path, c.side, "--screen=none").args));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "BGI Error: Graphics not initialized (use InitGraph)\n");
    ExpectLeftAsItWas(c.path, c.earlier, {});
  });
}

// A full disk: a small file system of its own, filled up once the earlier
// file is in it.
class FullDisk {
 public:
  explicit FullDisk(const std::string& dir) : dir_(dir) {
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  void Fill() {
    std::ofstream filler(dir_ + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
    filler.close();
    std::ofstream last(dir_ + "/filler-bytes", std::ios::binary);
    while (last.put('f')) last.flush();
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(RunEndings, AFullDiskLeavesTheEarlierFileAndSaysWhichOutput) {
  if (!FullDisk(MakeTempDir()).Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
  ForEachCell([](const Cell& c) {
    FullDisk disk(c.dir);
    ASSERT_TRUE(disk.Mounted()) << std::strerror(errno);
    PutEarlier(c.path, c.earlier);
    disk.Fill();
    const RunResult r = RunProgram(CirclesBinary(), Headless(RunFor(c.o.output, c.path, c.side).args));
    EXPECT_EQ(r.exitCode, 101) << r.err;
    EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(r.err, Said(c.o.what, c.path, "No space left on device"), 101))
        << r.err;
    ExpectLeftAsItWas(c.path, c.earlier, {"filler", "filler-bytes"});
  });
}

TEST(RunEndings, TheFileSizeLimitLeavesTheEarlierFileAndSaysWhichOutput) {
  ForEachCell([](const Cell& c) {
    PutEarlier(c.path, c.earlier);
    ASSERT_GT(Complete(c.o.output).size(), 4096u);
    // 4 blocks of 1024 bytes (bash counts in kilobytes); the side files go
    // where the limit does not matter.
    std::vector<std::string> args = {"-c", "ulimit -f 4; exec \"$0\" \"$@\"", CirclesBinary()};
    for (std::string& a : RunFor(c.o.output, c.path, "/dev/null").args) {
      if (a.find("/dev/null/") != std::string::npos) a = a.substr(0, a.find("/dev/null/")) + "/dev/null";
      args.push_back(a);
    }
    const RunResult r = RunProgram("/bin/bash", Headless(args));
    EXPECT_EQ(r.exitCode, 101) << r.err;
    EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(r.err, Said(c.o.what, c.path, "File too large"), 101)) << r.err;
    ExpectLeftAsItWas(c.path, c.earlier, {});
  });
}

TEST(RunEndings, ARuntimeErrorElsewhereLeavesTheEarlierFile) {
  // A document that cannot be written (to /dev/full, asked for first) ends
  // the run with runtime error 101 after everything is drawn, before the
  // key wait.
  ForEachCell([](const Cell& c) {
    PutEarlier(c.path, c.earlier);
    const std::string broken = c.side + (c.o.output == Output::Svg ? "/broken.pdf" : "/broken.svg");
    std::filesystem::create_symlink("/dev/full", broken);
    std::vector<std::string> args = {"--export=" + broken};
    for (const std::string& a : RunFor(c.o.output, c.path, c.side).args) args.push_back(a);
    const RunResult r = RunProgram(CirclesBinary(), Headless(args));
    EXPECT_EQ(r.exitCode, 101) << r.err;
    EXPECT_TRUE(
        testsupport::IsSaidThenRuntimeError(r.err, Said("the drawing", broken, "No space left on device"), 101))
        << r.err;
    ExpectLeftAsItWas(c.path, c.earlier, {});
  });
}

TEST(RunEndings, ASignalDuringTheKeyWaitKeepsWhatWasCompleteAndNothingElse) {
  // At the key wait the job, the trace and the documents are complete and
  // in place; the picture is written when graphics close, after the wait.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    ForEachCell([sig](const Cell& c) {
      PutEarlier(c.path, c.earlier);
      const RunArgs run = RunFor(c.o.output, c.path, c.side);
      testsupport::Child child = testsupport::StartProgram(CirclesBinary(), Headless(run.args));
      ASSERT_TRUE(testsupport::WaitForFileToContain(run.waitFile, run.waitText, 10));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(child.pid, sig);
      const RunResult r = testsupport::FinishProgram(child, 10);
      EXPECT_EQ(r.signal, sig) << r.err;
      if (c.o.output == Output::Png) {
        ExpectLeftAsItWas(c.path, c.earlier, {});
        return;
      }
      if (c.o.output == Output::Trace) {
        const std::string golden = Golden("demo.trace");
        EXPECT_EQ(ReadFile(c.path), golden.substr(0, golden.size() - std::string("CloseGraph\n").size()));
      } else {
        EXPECT_EQ(ReadFile(c.path), Complete(c.o.output));
      }
      EXPECT_EQ(FolderNames(c.dir), std::vector<std::string>{c.o.file});
    });
  }
}

TEST(Replacing, KeepsTheFileBehindALinkAndItsPermissionBits) {
  for (const OutputKind& o : kOutputs) {
    SCOPED_TRACE(o.file);
    const std::string dir = MakeTempDir(), side = MakeTempDir();
    const std::string target = dir + "/" + o.file, link = dir + "/link-" + o.file;
    testsupport::WriteFile(target, kEarlier);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(o.file, link);
    const RunResult r = RunProgram(CirclesBinary(), Headless(RunFor(o.output, link, side).args));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (o.output == Output::Trace) {
      EXPECT_EQ(ReadFile(target), Golden("demo.trace"));
    } else {
      EXPECT_EQ(ReadFile(target), Complete(o.output));
    }
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"link-" + std::string(o.file), o.file}));
  }
}

// No lock: a second run on the file while the first waits for its key
// writes its own job, and the first, ending after it, leaves that in place.
TEST(Replacing, RunsAtTheSameTimeOnOneFileEachWriteTheirOwn) {
  const std::string dir = MakeTempDir();
  const std::string job = dir + "/job.plt";
  const std::string portrait = Golden("demo-portrait.plt");
  const std::string landscape = Golden("demo-landscape.plt");
  testsupport::Child first =
      testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:/dev/null", "--plot=" + job, "--portrait"}));
  ASSERT_TRUE(testsupport::WaitForFileToContain(job, portrait, 10));
  const RunResult second = RunProgram(CirclesBinary(), Headless({"--batch", "--plot=" + job}));
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(ReadFile(job), landscape);
  const RunResult r = testsupport::FinishProgram(first, 10);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(job), landscape);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"job.plt"});
}

TEST(Replacing, AFifoIsWrittenAsTheBytesCome) {
  const std::string dir = MakeTempDir();
  const std::string fifo = dir + "/job.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunSpec spec = Headless({"-c", "cat \"$1\" & exec \"$0\" --screen=trace:/dev/null --plot=\"$1\"", CirclesBinary(),
                           fifo});
  const RunResult r = RunProgram("/bin/bash", spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Golden("demo-landscape.plt"));
}

// ------------------------------------------- the device variables

TEST(DeviceVariables, AreLookedThroughInTheSameFileCheck) {
  struct Case {
    const char* variable;
    const char* plot;  // the name given to --plot
    const char* other; // the other output's option, "%s" the shared file
    const char* complaint;
  } cases[] = {
      {"CIRCLES_COM1", "COM1", "--screen=trace:%s", "the plot job ('%s') and the trace ('%s')"},
      {"CIRCLES_COM1", "aux:", "--screen=png:%s", "the plot job ('%s') and the picture ('%s')"},
      {"CIRCLES_COM3", "com3", "--screen=trace:%s", "the plot job ('%s') and the trace ('%s')"},
      {"CIRCLES_LPT1", "PRN", "--export=%s.svg", "the plot job ('%s.svg') and the drawing ('%s.svg')"},
      {"CIRCLES_LPT2", "Lpt2", "--screen=trace:%s", "the plot job ('%s') and the trace ('%s')"},
  };
  const auto fill = [](std::string pattern, const std::string& file) {
    for (std::size_t at; (at = pattern.find("%s")) != std::string::npos;) pattern.replace(at, 2, file);
    return pattern;
  };
  for (const Case& c : cases) {
    for (bool exists : {true, false}) {
      SCOPED_TRACE(std::string(c.variable) + " " + c.plot + (exists ? ", the file exists" : ", no file yet"));
      const std::string dir = MakeTempDir();
      const std::string file = dir + "/same.txt";
      const std::string shared = fill(c.other, file).find(".svg") != std::string::npos ? file + ".svg" : file;
      if (exists) testsupport::WriteFile(shared, kEarlier);
      RunSpec spec = Headless({fill(c.other, file), std::string("--plot=") + c.plot});
      spec.env.push_back({c.variable, shared});
      const RunResult r = RunProgram(CirclesBinary(), spec);
      EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << r.err;
      EXPECT_TRUE(testsupport::IsUsageError(r.err, fill(c.complaint, file) + " would go to the same file; give each its own"))
          << r.err;
      ExpectLeftAsItWas(shared, exists, {});
    }
  }
}

TEST(DeviceVariables, AreLookedThroughForANameTypedAtThePrompt) {
  const std::string dir = MakeTempDir();
  const std::string file = dir + "/same.txt";
  RunSpec spec = Headless({"--screen=trace:" + file, "--plot"});
  spec.input = "COM2\n";
  spec.env.push_back({"CIRCLES_COM2", file});
  const RunResult r = RunProgram(CirclesBinary(), spec);
  // Typed at the prompt: no hint at --help, which is no help there.
  EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << r.err;
  EXPECT_EQ(r.err, "circles: the trace ('" + file + "') and the plot job ('" + file +
                       "') would go to the same file; give each its own\n");
  EXPECT_FALSE(Exists(file));
}

TEST(DeviceVariables, ThatNameARegularFileHaveTheJobReplaceIt) {
  const std::string dir = MakeTempDir();
  const std::string file = dir + "/port.plt";
  testsupport::WriteFile(file, kEarlier);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  RunSpec spec = Headless({"--screen=trace:/dev/null", "--plot=COM1"});
  spec.env.push_back({"CIRCLES_COM1", file});
  RunResult r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(file), Golden("demo-landscape.plt"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"port.plt"});
  // A run that ends early leaves it as it was.
  testsupport::WriteFile(file, kEarlier);
  spec.args = {"--screen=none", "--plot=COM1"};
  r = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(ReadFile(file), kEarlier);
}

// ------------------------------------------- a failing screen output says so

TEST(FailingScreenOutputs, NameTheOutputAndTheReason) {
  struct Case {
    std::string screen;
    std::string said;
  } cases[] = {
      {"png:/dev/full", "cannot write the picture to /dev/full: No space left on device"},
      {"trace:/dev/full", "cannot write the trace to /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const RunResult r = RunProgram(CirclesBinary(), Headless({"--screen=" + c.screen}));
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(r.err, c.said, 101)) << r.err;
  }
}

}  // namespace
