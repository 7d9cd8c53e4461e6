/*
 * Runs shell command lines against the built program and checks what comes of them. RunExample
 * passes a command to /bin/sh through RunProgram, and the serial, network and CUPS checks build on
 * it, each then asking its plotter or server what arrived. RunExampleOnATerminal goes through a
 * private tmux instead and learns the command's end, status and output from files that a generated
 * script leaves in the folder. ShellCommands and Replaced prepare the text of commands beforehand.
 */
#include "support/shell_example.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/cups_server.h"
#include "support/golden.h"
#include "support/screen_session.h"

namespace testsupport {

std::string PathWithTheProgram() {
  const std::string binary = CirclesBinary();
  const char* path = std::getenv("PATH");
  return binary.substr(0, binary.rfind('/')) + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

RunResult RunExample(const std::string& command, const std::string& dir, RunSpec spec) {
  spec.args = {"-c", command};
  // Appended last, so it wins over a PATH already in `spec`, as the later of two equal names
  // counts. The args and workDir of `spec` are overwritten as well.
  spec.env.emplace_back("PATH", PathWithTheProgram());
  spec.workDir = dir;
  return RunProgram("/bin/sh", spec);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again; Quoted relies on this, since its replacement for a quote holds quotes. `from` must not
  // be empty, as an empty text matches at every position.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> ShellCommands(const std::vector<std::string>& lines) {
  std::vector<std::string> commands;
  bool goesOn = false;
  for (std::string line : lines) {
    if (goesOn) line.erase(0, line.find_first_not_of(' '));
    // The lines "circles \" and "  --help" become the one command "circles --help": the space
    // before the backslash stays and the indentation goes.
    const bool continued = !line.empty() && line.back() == '\\';
    if (continued) line.pop_back();
    if (goesOn) {
      commands.back() += line;
    } else {
      commands.push_back(line);
    }
    goesOn = continued;
  }
  return commands;
}

namespace {

// A word for a single-quoted shell string.
std::string Quoted(const std::string& text) { return "'" + Replaced(text, "'", "'\\''") + "'"; }

}  // namespace

TerminalRun RunExampleOnATerminal(const std::string& command, const std::string& dir,
                                  const std::vector<std::pair<std::string, std::string>>& env) {
  std::string script = "unset DISPLAY WAYLAND_DISPLAY CIRCLES_SCREEN\n"
                       "export PATH=" + Quoted(PathWithTheProgram()) + " LC_ALL=C.UTF-8\n";
  // These come after the unset and the PATH line, so `env` can set any of those variables again.
  for (const auto& [name, value] : env) script += "export " + name + "=" + Quoted(value) + "\n";
  // The subshell confines an "exit" in the command, so the status is still written, and the line
  // break before ")" ends a trailing comment. Renaming status.tmp means that a status file, once
  // seen, is complete. The sleep keeps the pane alive, so its screen can still be read after the
  // command has ended.
  script += "( " + command + "\n) >output 2>&1\n"
            "echo $? > status.tmp && mv status.tmp status\n"
            "exec sleep 600\n";
  WriteFile(dir + "/run.sh", script);
  // The files of an earlier run in the same folder.
  std::filesystem::remove(dir + "/status");
  std::filesystem::remove(dir + "/output");
  TerminalRun run;
  const Tmux tmux("cd " + Quoted(dir) + " && sh run.sh", 120, 40);
  run.started = tmux.ok();
  if (!run.started) return run;
  const auto ended = [&] { return std::ifstream(dir + "/status").good(); };
  // Both are needed: the alternate screen may be on before anything is drawn, and the word alone
  // could stand on the main screen.
  const auto pictureUp = [&] {
    return tmux.Format("#{alternate_on}") == "1" && tmux.Capture().find("Weltgrenzen") != std::string::npos;
  };
  // A command that ends without a picture stops this wait early instead of using up the 15 s.
  WaitUntil([&] { return ended() || pictureUp(); }, 15);
  run.pictureShown = !ended() && pictureUp();
  if (run.pictureShown) {
    run.screen = tmux.Capture();
    // Keys typed while the picture comes up do not count: press again until
    // one does.
    for (int attempt = 0; attempt < 5 && !ended(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      tmux.SendKeys({"x"});
      WaitUntil(ended, 2);
    }
  }
  run.ended = ended();
  if (!run.pictureShown) run.screen = tmux.Capture();
  if (run.ended) {
    // atoi stops at the line end that echo adds. A command killed by a signal appears as the shell
    // reports it, 128 plus the signal number, for example 139 for signal 11.
    run.exitCode = std::atoi(ReadFile(dir + "/status").c_str());
    run.output = ReadFile(dir + "/output");
    // tmux may read the program's last bytes after the shell has seen it end.
    run.terminalGivenBack = WaitUntil([&] { return tmux.Format("#{alternate_on}") == "0"; }, 2);
  }
  return run;
}

PlotterSettings QuickPlotter() {
  PlotterSettings settings;
  settings.baud = 200000;
  return settings;
}

testing::AssertionResult SerialExampleSent(const std::string& command, const PtyPlotter& plotter, std::size_t jobSize,
                                           const std::string& dir, RunSpec spec) {
  const RunResult r = RunExample(Replaced(command, kDocumentsSerialDevice, plotter.Path()), dir, std::move(spec));
  // These expectations do not stop the function, so a wrong status is recorded and the plotter's
  // result is still returned for the caller to judge.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  if (plotter.WaitForJob(jobSize, 20)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << plotter.ReceivedSize() << " of " << jobSize;
}

void ExpectTheNetworkPlotterGetsTheDemonstration(const std::string& command, const TcpPlotter& plotter) {
  const RunResult r = RunExample(command, MakeTempDir());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Received is compared only after the connection has ended, when no more bytes can come. A
  // failed ASSERT leaves this function but not the calling test.
  ASSERT_TRUE(plotter.WaitForEnd(10));
  EXPECT_TRUE(plotter.EndedCleanly());
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", plotter.Received()));
}

void ExpectTheCupsQueueGetsTheDemonstration(const std::string& command) {
  CupsServer server;
  // The skip returns from this function only, so a caller's later statements would still run.
  if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
  RunSpec spec = Headless({});
  spec.env = {{"CUPS_SERVER", server.Socket()}};
  const RunResult r = RunExample(command, MakeTempDir(), spec);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The job's id is taken from standard error, which is why that is not expected to be empty here.
  const int id = SaidCupsJob(r.err);
  ASSERT_GT(id, 0) << r.err;
  std::string job;
  ASSERT_TRUE(server.WaitForJob(id, 20, job)) << server.JobFiles() << "\n" << server.Log();
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", job));
}

}  // namespace testsupport
