// circles: intersects two circles, draws them to scale and reports the result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "demo/options.h"
#include "demo/run.h"
#include "platform/io/byte_channel.h"
#include "platform/io/output_check.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"
#include "platform/screen/graphics.h"
#include "plot/plotter/plotter.h"
#include "plot/session.h"
#include "plot/state.h"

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

// The plot job among the outputs: the file a name leads to (a device
// variable that names a file counts as that file), standard output as "-",
// nothing for a network plotter or a CUPS queue, which write no file here.
std::optional<platform::NamedOutput> PlotJobOutput(const platform::ChannelTarget& target) {
  if (target.kind == platform::ChannelKind::Socket || target.kind == platform::ChannelKind::Cups) return std::nullopt;
  if (target.kind == platform::ChannelKind::StandardOutput) return platform::NamedOutput{"the plot job", "-"};
  return platform::NamedOutput{"the plot job", target.path};
}

// Two outputs in one file stop the run (status 2), before anything more is
// written.
void RefuseSharedFile(const std::vector<platform::NamedOutput>& outputs) {
  if (const auto shared = platform::FindSharedFile(outputs)) {
    const std::string line =
        "circles: " + platform::SharedFileComplaint(outputs[shared->first], outputs[shared->second]);
    platform::FatalExit(2, line.c_str());
  }
}

// Before anything is created or emptied: two outputs in one file stop the
// run (status 2), and an output that cannot be written ends it as its
// opening would have, while every file is still as it was.
void CheckOutputs(const demo::CommandLine& line) {
  std::vector<platform::NamedOutput> outputs;
  bool plotToDevice = false;
  if (line.run.plot && line.run.plotFile) {
    const platform::ChannelTarget target = platform::ResolveChannelName(*line.run.plotFile);
    if (const auto job = PlotJobOutput(target)) {
      outputs.push_back(*job);
      plotToDevice = target.kind == platform::ChannelKind::Device;
    }
  }
  for (const std::string& file : line.run.exports) outputs.push_back({"the drawing", file});
  const std::size_t screenAt = outputs.size();
  if (const auto screen = platform::ScreenDriverOutput(line.screen)) outputs.push_back({screen->what, screen->file});
  RefuseSharedFile(outputs);
  for (std::size_t i = plotToDevice ? 1 : 0; i < outputs.size(); ++i) {
    const platform::NamedOutput& o = outputs[i];
    if (o.name == "-") continue;
    const int err = platform::CheckWritable(o.name);
    if (err == 0) continue;
    platform::Say("cannot write " + o.what + " to " + platform::Shown(o.name) + ": " + std::strerror(err));
    // The plot channel and the documents open first and end the run with
    // their error; a screen that cannot write its file does not start.
    if (i < screenAt) platform::RuntimeError(platform::ErrorNumberFor(err));
    platform::FatalExit(1, platform::kGraphicsNotInitializedLine);
  }
}

// A batch run's keyboard: the key the end of the run waits for is always
// there. The wait first empties the keyboard, so one poll finds nothing
// and the next finds the key.
class BatchKeys final : public platform::KeySource {
 public:
  bool KeyPressed() override {
    if (ready_) return true;
    ready_ = true;
    return false;
  }
  char ReadKey() override {
    ready_ = false;
    return platform::kEndOfInputKey;
  }

 private:
  bool ready_ = false;
};

// A plot file's name typed at the prompt, against the run's other outputs:
// those first, then the plot job, so that the complaint names the one
// already there.
void CheckTypedPlotFile(const demo::CommandLine& line, const std::string& name) {
  std::vector<platform::NamedOutput> outputs;
  if (const auto screen = platform::ScreenDriverOutput(line.screen)) outputs.push_back({screen->what, screen->file});
  for (const std::string& file : line.run.exports) outputs.push_back({"the drawing", file});
  if (const auto job = PlotJobOutput(platform::ResolveChannelName(name))) outputs.push_back(*job);
  RefuseSharedFile(outputs);
}

}  // namespace

int main(int argc, char** argv) {
  platform::HoldClosedStandardDescriptors();
  const demo::ParsedCommandLine parsed =
      demo::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::getenv("CIRCLES_SCREEN"));
  if (!parsed.ok) UsageError(parsed.complaint);
  const demo::CommandLine& line = parsed.line;
  if (line.action == demo::Action::Help) return Print(demo::UsageText());
  if (line.action == demo::Action::Version) return Print("circles " CIRCLES_VERSION "\n");
  if (!platform::SelectScreenDriver(line.screen)) {
    std::string complaint = "unknown screen driver '" + platform::Shown(line.screen) + "'";
    if (line.screen == "png:" || line.screen == "trace:") {
      complaint = "the screen '" + line.screen + "' names no file: give " + line.screen + "FILE (- for standard output)";
    }
    if (line.screenFromEnvironment) complaint += " (from the environment variable CIRCLES_SCREEN)";
    if (!platform::ScreenModulesBuilt() && (line.screen == "window" || line.screen == "terminal")) {
      complaint += ": this build has no window or terminal driver (built without the screen modules)";
    }
    UsageError(complaint);
  }
  static BatchKeys batchKeys;
  if (line.batch) platform::SetKeySource(&batchKeys);
  if (demo::BatchScreenInMemory(line)) platform::SelectMemoryScreen();
  CheckOutputs(line);

  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  plot::SetTypedNameCheck([&line](const std::string& name) { CheckTypedPlotFile(line, name); });
  demo::RunDemo(line.run);
  // A file channel is buffered: its last bytes go out now, with the same
  // check as every write; a network plotter's connection ends here.
  plot::EndPlotJob();
  return 0;
}
