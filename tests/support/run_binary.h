#pragma once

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

// Runs `program` with the spec and collects its output.
RunResult RunProgram(const std::string& program, const RunSpec& spec);

// The built circles binary.
std::string CirclesBinary();

// A fresh empty directory for a test's files, removed by the caller (or left
// for inspection).
std::string MakeTempDir();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace testsupport
