// circles: intersects two circles, draws them to scale and reports the result.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "demo/options.h"
#include "demo/result.h"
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

// What is wrong, and where to read more: not the whole usage, which would
// bury the one line that matters.
[[noreturn]] void UsageError(const std::string& complaint) {
  const std::string lines = "circles: " + complaint + "\n" + demo::kTryHelpLine;
  platform::FatalExit(demo::kUsageStatus, lines.c_str());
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

// Two outputs in one file stop the run as a usage error, before anything
// more is written; a name typed at the prompt is refused without the hint
// at --help, which is no help there.
void RefuseSharedFile(const std::vector<platform::NamedOutput>& outputs, bool typed = false) {
  if (const auto shared = platform::FindSharedFile(outputs)) {
    const std::string complaint = platform::SharedFileComplaint(outputs[shared->first], outputs[shared->second]);
    if (!typed) UsageError(complaint);
    const std::string line = "circles: " + complaint;
    platform::FatalExit(demo::kUsageStatus, line.c_str());
  }
}

// The plot job and the terminal's picture on the one terminal: the job's
// bytes would land in the picture. Refused like two outputs in one file;
// where "auto" may still open a window, it is only kept off the terminal.
void RefuseJobOnTheTerminal(const demo::CommandLine& line, const platform::ChannelTarget& target,
                            const std::string& name, bool typed = false) {
  const bool jobOnTerminal =
      (target.kind == platform::ChannelKind::Device && platform::IsControllingTerminal(target.path)) ||
      (target.kind == platform::ChannelKind::StandardOutput && platform::IsControllingTerminal("-"));
  if (!jobOnTerminal || demo::BatchScreenInMemory(line)) return;
  bool pictureOnTerminal = line.screen == "terminal";
  if (line.screen == "auto") {
    const platform::AutoCandidates candidates = platform::AutoScreenCandidates();
    if (candidates.terminal && candidates.window) platform::KeepAutoOffTerminal();
    pictureOnTerminal = candidates.terminal && !candidates.window;
  }
  if (!pictureOnTerminal) return;
  const std::string complaint =
      "the plot job (" +
      (target.kind == platform::ChannelKind::StandardOutput ? std::string("standard output")
                                                            : "'" + platform::Shown(name) + "'") +
      ") and the picture would go to one device, the terminal: give the job a file or another device, or the "
      "screen another driver";
  if (!typed) UsageError(complaint);
  const std::string said = "circles: " + complaint;
  platform::FatalExit(demo::kUsageStatus, said.c_str());
}

// Before anything is created or emptied: two outputs in one file stop the
// run (a usage error), and an output that cannot be written ends it as its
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
    RefuseJobOnTheTerminal(line, target, *line.run.plotFile);
  }
  for (const std::string& file : line.run.exports) outputs.push_back({"the drawing", file});
  const std::size_t screenAt = outputs.size();
  if (const auto screen = platform::ScreenDriverOutput(line.screen)) outputs.push_back({screen->what, screen->file});
  if (demo::ReportOnStandardOutput(line)) outputs.push_back({"the report", "-"});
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

// A plot file's name typed at the prompt, against the run's other outputs:
// those first, then the plot job, so that the complaint names the one
// already there.
void CheckTypedPlotFile(const demo::CommandLine& line, const std::string& name) {
  std::vector<platform::NamedOutput> outputs;
  if (const auto screen = platform::ScreenDriverOutput(line.screen)) outputs.push_back({screen->what, screen->file});
  for (const std::string& file : line.run.exports) outputs.push_back({"the drawing", file});
  if (demo::ReportOnStandardOutput(line)) outputs.push_back({"the report", "-"});
  const platform::ChannelTarget target = platform::ResolveChannelName(name);
  if (const auto job = PlotJobOutput(target)) outputs.push_back(*job);
  RefuseSharedFile(outputs, true);
  RefuseJobOnTheTerminal(line, target, name, true);
}

// After the drawing: the report on standard output as asked for, or, where
// "auto" found a terminal that shows no picture, its text instead of one
// (on standard error when standard output carries the plot job). A report
// that cannot be written ends the run as the plot job's write would.
void WriteResult(const demo::CommandLine& line) {
  std::optional<demo::ReportFormat> format = demo::ReportOnStandardOutput(line);
  int fd = STDOUT_FILENO;
  if (!format && !platform::NoPictureReason().empty()) {
    format = demo::ReportFormat::Text;
    if (line.run.plot && plot::PlotChannelKind() == platform::ChannelKind::StandardOutput) fd = STDERR_FILENO;
  }
  if (!format) return;
  const std::string text =
      *format == demo::ReportFormat::Json ? demo::ReportJson(line.run.portrait) : demo::ReportText();
  if (const int err = platform::WriteAll(fd, text); err != 0) {
    platform::Say(std::string("cannot write the report to ") +
                  (fd == STDOUT_FILENO ? "standard output" : "standard error") + ": " + std::strerror(err));
    platform::RuntimeError(platform::ErrorNumberFor(err));
  }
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
  // A batch run's keyboard: the key the end of the run waits for is always
  // there.
  static platform::KeyAlwaysThere batchKeys;
  if (line.batch) platform::SetKeySource(&batchKeys);
  if (demo::BatchScreenInMemory(line)) platform::SelectMemoryScreen();
  CheckOutputs(line);

  platform::InstallFaultHandling();
  plot::InitPlotLibrary();
  plot::SetTypedNameCheck([&line](const std::string& name) { CheckTypedPlotFile(line, name); });
  // With the report on standard output the terminal need not keep it too.
  if (line.report) platform::KeepTextsWhenClosed(false);
  demo::RunDemo(line.run);
  // A file channel is buffered: its last bytes go out now, with the same
  // check as every write; a network plotter's connection ends here.
  plot::EndPlotJob();
  WriteResult(line);
  return 0;
}
