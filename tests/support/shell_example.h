#pragma once

// The example commands of the documents (the manual page, the README, the
// guides) run as a user runs them: by the shell, in a folder of the test's
// own, with the built program first on PATH, so that "circles" is the one
// under test.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_plotter.h"
#include "support/run_binary.h"
#include "support/tcp_plotter.h"

namespace testsupport {

// The folder of the built program, then the test's own PATH.
std::string PathWithTheProgram();

// A command line run by /bin/sh in `dir`, without a display, a terminal or a
// screen chosen by the environment unless `spec` adds one.
RunResult RunExample(const std::string& command, const std::string& dir, RunSpec spec = Headless({}));

// The text with every `from` replaced by `to`: a document's device and host
// names by the test's own.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// The commands of a document's shell lines as the shell reads them: a line
// that ends in a backslash goes on in the next, whose indentation is left
// out.
std::vector<std::string> ShellCommands(const std::vector<std::string>& lines);

// A command that waits for a key, run on a terminal of its own (a private
// tmux, without a display), its standard output and standard error in one
// file: when its picture is up (the alternate screen, with the report's
// "Weltgrenzen" on it), it is given keys until it ends.
struct TerminalRun {
  bool started = false;       // tmux ran
  bool pictureShown = false;  // the picture came up
  bool ended = false;         // the command ended in time
  int exitCode = -1;          // its exit status, as the shell saw it
  std::string output;         // what it wrote on standard output and standard error
  std::string screen;         // the terminal's text while the picture was up, else at the end
  bool terminalGivenBack = false;  // the main screen is back at the end
};
TerminalRun RunExampleOnATerminal(const std::string& command, const std::string& dir,
                                  const std::vector<std::pair<std::string, std::string>>& env = {});

// ------------------------------- commands that send the job to a plotter

// The serial device the documents name, and the tests' plotter in its
// place: on a pseudo-terminal, quicker than 9600 baud (a pseudo-terminal
// takes no speed but its own).
inline const std::string kDocumentsSerialDevice = "/dev/ttyUSB0";
PlotterSettings QuickPlotter();

// A command with `plotter` in place of the serial device it names, run in
// `dir`: it must end with 0 and say nothing on standard error, and the
// result is whether the plotter has `jobSize` bytes, all drawn, within 20 s.
testing::AssertionResult SerialExampleSent(const std::string& command, const PtyPlotter& plotter, std::size_t jobSize,
                                           const std::string& dir, RunSpec spec = Headless({}));

// A command that names `plotter`'s address for its network plotter, run in a
// folder of its own: it must end with 0 and say nothing on standard error,
// and the plotter get the demonstration's job over a connection that ends
// cleanly (no reset).
void ExpectTheNetworkPlotterGetsTheDemonstration(const std::string& command, const TcpPlotter& plotter);

// A command that sends the job to the queue cups:plotter, run in a folder of
// its own with a CUPS server of the test's own: it must end with 0 and say
// the job's id, and the queue get the demonstration's job, raw. The test is
// skipped where no CUPS server can run.
void ExpectTheCupsQueueGetsTheDemonstration(const std::string& command);

}  // namespace testsupport
