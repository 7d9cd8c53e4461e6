#pragma once

// The command line. Without options the program is the demonstration exactly
// as it is; every option adds to it and changes nothing else.

#include <string>
#include <vector>

#include "demo/run.h"

namespace demo {

enum class Action { Run, Help, Version };

struct CommandLine {
  Action action = Action::Run;
  RunOptions run;
  std::string screen = "auto";  // the screen driver as --screen or CIRCLES_SCREEN gives it
  bool screenFromEnvironment = false;
  bool fit = false;  // --fit: run.scale and run.origin are its choice
  // --batch: no key wait, and the screen in memory unless it is a file's
  // (png:FILE, trace:FILE).
  bool batch = false;
};

struct ParsedCommandLine {
  bool ok = true;
  std::string complaint;  // why not, naming the option (without "circles: ")
  CommandLine line;
};

// Reads the arguments (without the program's name). `environmentScreen` is
// CIRCLES_SCREEN, or nullptr; an option wins over it. An option's value
// comes after "=" or, for the options that need one, as the next argument:
// --plot takes the next argument as its FILE only when that is no option
// (does not start with "-", or is "-" itself). The screen driver's name is
// not checked here: platform::SelectScreenDriver knows the drivers.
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

// The usage line, a line or two for every option, and two lines naming the
// environment variables and the exit statuses.
std::string UsageText();

}  // namespace demo
