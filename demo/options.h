#pragma once

// The command line. Without options the program is the demonstration exactly
// as it is; every option adds to it and changes nothing else.

#include <optional>
#include <string>
#include <vector>

#include "demo/run.h"

namespace demo {

enum class Action { Run, Help, Version };

// The result on standard output after the drawing (--report): the report's
// lines as drawn, or one JSON object.
enum class ReportFormat { Text, Json };

struct CommandLine {
  Action action = Action::Run;
  RunOptions run;
  std::string screen = "auto";  // the screen driver as --screen or CIRCLES_SCREEN gives it
  bool screenFromEnvironment = false;
  bool fit = false;  // --fit: run.scale and run.origin are its choice
  // --batch: no key wait, and the screen in memory unless it is a file's
  // (png:FILE, trace:FILE).
  bool batch = false;
  // --report[=FORMAT]: the result on standard output after the drawing.
  std::optional<ReportFormat> report;
};

struct ParsedCommandLine {
  bool ok = true;
  std::string complaint;  // why not, naming the option (without "circles: ")
  CommandLine line;
};

// Reads the arguments (without the program's name). `environmentScreen` is
// CIRCLES_SCREEN, or nullptr; an option wins over it. An option's value
// comes after "=" or, for the options that need one, as the next argument:
// --plot and --report take the next argument as their value only when that
// is no option (does not start with "-", or is "-" itself). "--" ends the
// options. Every option but --export and those without a value is given
// once at most. The screen driver's name is not checked here:
// platform::SelectScreenDriver knows the drivers. --report is refused where
// standard output carries the trace, the picture or the plot job.
// The circles, the scale and the corner are checked here, all of them before
// anything runs: numbers as they are written, radii and scale above 0,
// circle values within kLargestCircleValue, and a world window that fits
// (WindowFits); --fit computes the scale and the corner (FitWindow) and
// cannot be given with --scale or --origin. --batch with --screen=window or
// --screen=terminal is refused; with any other driver but a file's, or a
// window or terminal from CIRCLES_SCREEN, the screen is drawn in memory
// (BatchScreenInMemory).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* environmentScreen);

// Whether a batch run draws its screen in memory only: no driver of a file
// is chosen.
bool BatchScreenInMemory(const CommandLine& line);

// The report the run writes on standard output when it has drawn: the one
// --report asks for, or the text of a batch run that writes nothing else
// (no picture, trace, plot job or document); none otherwise.
std::optional<ReportFormat> ReportOnStandardOutput(const CommandLine& line);

// The usage, a few lines for every option, and the environment variables
// and the exit statuses; no line is longer than kUsageWidth.
std::string UsageText();
inline constexpr std::size_t kUsageWidth = 80;

// The exit status of a usage error (the BSD convention; 2 is runtime error
// 2, file not found).
inline constexpr int kUsageStatus = 64;

// The line under a usage error's complaint.
inline constexpr const char* kTryHelpLine = "Try 'circles --help'.";

}  // namespace demo
