#pragma once

// The example commands of the documents (the manual page, the README, the
// guides) run as a user runs them: by the shell, in a folder of the test's
// own, with the built program first on PATH, so that "circles" is the one
// under test.

#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"

namespace testsupport {

// The folder of the built program, then the test's own PATH.
std::string PathWithTheProgram();

// A command line run by /bin/sh in `dir`, without a display, a terminal or a
// screen chosen by the environment unless `spec` adds one.
RunResult RunExample(const std::string& command, const std::string& dir, RunSpec spec = Headless({}));

// The text with every `from` replaced by `to`: a document's device and host
// names by the test's own.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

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

}  // namespace testsupport
