// circles: intersects two circles, draws them to scale and reports the result.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/options.h"
#include "demo/run.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"
#include "platform/screen/graphics.h"
#include "plot/state.h"
#include "plot/plotter/plotter.h"

namespace {

[[noreturn]] void UsageError(const std::string& complaint) {
  platform::Say(complaint);
  std::fputs(demo::UsageText().c_str(), stderr);
  std::exit(2);
}

// A text that could not be written is no success.
int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  platform::Say("cannot write to standard output");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const demo::ParsedCommandLine parsed =
      demo::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::getenv("CIRCLES_SCREEN"));
  if (!parsed.ok) UsageError(parsed.complaint);
  const demo::CommandLine& line = parsed.line;
  if (line.action == demo::Action::Help) return Print(demo::UsageText());
  if (line.action == demo::Action::Version) return Print("circles " CIRCLES_VERSION "\n");
  if (!platform::SelectScreenDriver(line.screen)) {
    std::string complaint = "unknown screen driver '" + platform::Shown(line.screen) + "'";
    if (line.screenFromEnvironment) complaint += " (from the environment variable CIRCLES_SCREEN)";
    if (!platform::ScreenModulesBuilt() && (line.screen == "window" || line.screen == "terminal")) {
      complaint += ": this build has no window or terminal driver (built without the screen modules)";
    }
    UsageError(complaint);
  }

  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  demo::RunDemo(line.run);
  // A file channel is buffered: its last bytes go out now, with the same
  // check as every write.
  plot::FlushPlotChannel();
  return 0;
}
