#pragma once

// Running the built program: what a run is given and what it gave back.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunResult {
  int exitCode = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;     // the signal that ended it, or 0
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct RunSpec {
  std::vector<std::string> args;                          // without the program itself
  std::vector<std::pair<std::string, std::string>> env;   // added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;                      // removed from the environment
  std::string input;                                      // standard input (then closed)
  bool closeStdin = false;                                // no standard input at all
  bool stdoutClosed = false;                              // standard output is a pipe nobody reads
  std::string workDir;                                    // empty: the current one
  double timeoutSeconds = 30;
};

// Runs `program` as the settings say and collects its output. The child runs in a
// session of its own, without a controlling terminal.
RunResult RunProgram(const std::string& program, const RunSpec& spec);

// A running child whose standard input stays open for the test to write to.
struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of its standard input
  int out = -1;  // read ends of its output
  int err = -1;
};
Child StartProgram(const std::string& program, const RunSpec& spec);
// Writes to the child's standard input.
void Feed(Child& child, const std::string& bytes);
// True while the child has not ended.
bool StillRunning(const Child& child);
// Closes its input, collects its output and waits for its end.
RunResult FinishProgram(Child& child, double timeoutSeconds);
// Sends `sig` to the child and collects its end as FinishProgram does;
// `took` is how long that end took after the signal, in seconds.
RunResult SignalAndFinish(Child& child, int sig, double timeoutSeconds, double& took);
// Reads the child's standard error into `err` until `text` is in it:
// false when the error stream ends or `seconds` pass first.
bool ReadErrorUntil(const Child& child, std::string& err, const std::string& text, double seconds);

// The line after the graphics error line when "auto" found neither a window
// nor a terminal.
inline const std::string kNoScreenHint =
    "circles: no window or terminal to draw on here: choose a screen, for example --screen=png:FILE or "
    "--screen=trace:-\n";

// The built circles binary.
std::string CirclesBinary();

// A spec for a run without a display, a terminal or a screen chosen by the
// environment: only what the arguments say.
RunSpec Headless(std::vector<std::string> args);

// The texts the program writes with OutTextXY, in their order, as its
// trace has them (the report: plain ASCII).
std::vector<std::string> TracedTexts();

// The texts of the OutTextXY lines of a trace, in their order.
std::vector<std::string> TextsOfTrace(const std::string& trace);

// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

// The plot job of a headless run with `args` (besides the screen, a trace
// to nowhere, and the plot channel, a file of its own), for setting a job
// sent elsewhere against; the run must end with status 0 and say nothing.
std::string JobInAFile(const std::vector<std::string>& args);

// A headless run with `args` whose screen is a trace and whose plot channel
// a file, both of its own: how it ended and what the two files hold ("" for
// a file it did not write).
struct TracedRun {
  int exitCode;
  std::string err;
  std::string trace;
  std::string job;
};
TracedRun RunTraced(std::vector<std::string> args);

// A golden file of tests/golden.
std::string Golden(const std::string& name);

// Whether err is exactly the one line "Runtime error N at 0xOFFSET." with
// OFFSET in upper-case hexadecimal.
bool IsRuntimeErrorLine(const std::string& err, int code);
// Whether err is the program's line "circles: <said>" and then exactly the
// runtime-error line for code.
bool IsSaidThenRuntimeError(const std::string& err, const std::string& said, int code);
// The exit status of a usage error.
inline constexpr int kUsageStatus = 64;
// Whether err is exactly a usage error's two lines: "circles: <said>" and
// "Try 'circles --help'.".
bool IsUsageError(const std::string& err, const std::string& said);
// The complaint of a usage error (its first line without "circles: "), or
// "" when err is not the two lines of one.
std::string UsageComplaint(const std::string& err);
// The last line of a text, with its line end.
std::string LastLine(const std::string& text);

// Waits until the file at `path` holds `text` (the program writes out its
// trace and plot job when it starts waiting for a key): false when
// `seconds` pass first.
bool WaitForFileToContain(const std::string& path, const std::string& text, double seconds);

// A fresh empty directory for a test's files.
std::string MakeTempDir();
std::string ReadFile(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& dir);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace testsupport
