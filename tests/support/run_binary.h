#pragma once

// Running the built program: what a run is given and what it gave back.

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace testsupport {

// Variables added to (or replacing in) a child's environment, in their
// order; of two with one name the later one counts.
using EnvList = std::vector<std::pair<std::string, std::string>>;

struct RunResult {
  int exitCode = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;     // the signal that ended it, or 0
  bool timedOut = false;
  std::string out;
  std::string err;
  // With a terminal of its own: every byte the program wrote to it, and
  // the terminal's mode before the program started and after it ended.
  std::string terminal;
  termios terminalBefore{};
  termios terminalAfter{};
  // When its output streams and its terminal had all closed: its end.
  std::chrono::steady_clock::time_point endSeen{};
};

// A pseudo-terminal of the test's own for a run: its size, which of the
// standard streams are on it (the others are as without one), and whether
// it is the run's controlling terminal (/dev/tty) or only a device that
// those streams reach.
struct TerminalSpec {
  unsigned short columns = 0;  // cells; 0 x 0 is a new pseudo-terminal's size
  unsigned short rows = 0;
  unsigned short xpixel = 0;  // pixels; 0 for unknown
  unsigned short ypixel = 0;
  bool input = true;
  bool output = true;
  bool error = true;
  bool controlling = true;
};

// The test's end of a run's terminal while the run lasts: what the program
// has shown there so far, and the keys (or a terminal's answers) to type.
struct TerminalSide {
  pid_t pid;                 // the run, in a session and process group of its own
  int master;                // the terminal's far end
  const std::string& shown;  // every byte the program has written to it so far
  termios before;            // the terminal's mode before the program started
  void Type(const std::string& bytes) const;
  termios Mode() const;  // its mode now
};

struct RunSpec {
  std::vector<std::string> args;                          // without the program itself
  EnvList env;                                            // added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;                      // removed from the environment
  std::string input;                                      // standard input (then closed)
  bool closeStdin = false;                                // no standard input at all
  bool nullInput = false;                                 // standard input is /dev/null
  bool nullOutput = false;                                // standard output is /dev/null
  bool stdoutClosed = false;                              // standard output is a pipe nobody reads
  std::string workDir;                                    // empty: the current one
  double timeoutSeconds = 30;
  // A terminal of its own; and with one, what is called after every look
  // at it (each time it has shown more, and at least every 20 ms) until
  // the run ends: a test that plays the user at the keyboard, or the
  // terminal answering the program, does so here.
  std::optional<TerminalSpec> terminal;
  std::function<void(const TerminalSide&)> atTerminal;
  // A limit of CPU time in seconds: the soft one sends SIGXCPU, the hard one
  // SIGKILL; with one, a signal leaves no core file.
  rlim_t cpuSoftSeconds = RLIM_INFINITY;
  rlim_t cpuHardSeconds = RLIM_INFINITY;
};

// Runs `program` as the settings say and collects its output. The child runs in a
// session of its own, without a controlling terminal unless its own
// terminal is one, and SIGPIPE and SIGXCPU end it as they end any program.
RunResult RunProgram(const std::string& program, const RunSpec& spec);

// A running child whose standard input stays open for the test to write to.
struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of its standard input
  int out = -1;  // read ends of its output
  int err = -1;
  int terminal = -1;  // the far end of its terminal, with a terminal of its own
  termios terminalBefore{};
};
Child StartProgram(const std::string& program, const RunSpec& spec);
// Writes to the child's standard input.
void Feed(Child& child, const std::string& bytes);
// True while the child has not ended.
bool StillRunning(const Child& child);
// Waits until the child has ended (it stays to be collected): false when
// `seconds` pass first.
bool WaitForEnd(const Child& child, double seconds);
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
// OFFSET in upper-case hexadecimal; and that OFFSET.
bool IsRuntimeErrorLine(const std::string& err, int code);
std::optional<unsigned long> RuntimeErrorLineOffset(const std::string& err, int code);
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

// The environment of a child: this process's own without the names in
// `unsetEnv`, with `env` added or replacing.
std::vector<std::string> ChildEnvironment(const EnvList& env, const std::vector<std::string>& unsetEnv);
// The strings as execve takes them, ended by a null pointer; valid while
// `strings` is.
std::vector<char*> ExecStrings(std::vector<std::string>& strings);

}  // namespace testsupport
