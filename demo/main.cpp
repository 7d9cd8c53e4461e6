// circles: intersects two circles, draws them to scale and reports the result.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "demo/run.h"
#include "platform/fault.h"
#include "platform/graphics.h"
#include "plot/plotter/plotter.h"

namespace {

constexpr const char* kUsage =
    "usage: circles [--screen=DRIVER] [--plot[=FILE]] [--portrait] [--help] [--version]\n"
    "\n"
    "Intersects two circles, draws the scene on a 640 x 480 screen and waits for a key.\n"
    "\n"
    "  --screen=DRIVER  auto (default), window, terminal, png:FILE, trace:FILE or none;\n"
    "                   FILE - is standard output. CIRCLES_SCREEN sets the default.\n"
    "  --plot=FILE      also write the drawing as an HP-GL/2 job to FILE (- for standard\n"
    "                   output, or a device such as COM1, LPT1, NUL)\n"
    "  --plot           ask for the plot file's name at the console\n"
    "  --portrait       plot in portrait orientation\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

[[noreturn]] void UsageError(const std::string& complaint) {
  std::fprintf(stderr, "circles: %s\n%s", complaint.c_str(), kUsage);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  demo::RunOptions options;
  std::string screen = "auto";
  if (const char* env = std::getenv("CIRCLES_SCREEN"); env != nullptr && *env != '\0') screen = env;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A text that could not be written is no success.
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--version") {
      std::puts("circles " CIRCLES_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg.rfind("--screen=", 0) == 0) {
      screen = std::string(arg.substr(9));
    } else if (arg == "--plot") {
      options.plot = true;
      options.plotFile.reset();
    } else if (arg.rfind("--plot=", 0) == 0) {
      options.plot = true;
      options.plotFile = std::string(arg.substr(7));
    } else if (arg == "--portrait") {
      options.portrait = true;
    } else {
      UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (!platform::SelectScreenDriver(screen)) UsageError("unknown screen driver '" + screen + "'");

  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  demo::RunDemo(options);
  // A file channel is buffered: its last bytes go out now, with the same
  // check as every write.
  plot::FlushPlotChannel();
  return 0;
}
