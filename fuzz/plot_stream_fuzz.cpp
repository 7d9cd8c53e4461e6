// The plot channel's byte stream: a random run of the library - a world
// window from a random corner and scale, either orientation, then a random
// sequence of moves, lines, rectangles, frames, axes, tick marks, text
// panels, arcs and fixed commands, then the end of the plot - must give a
// job that hp2xx takes: it runs to the end with exit status 0, ignores
// exactly one command (the PCL escape that switches a printer to HP-GL/2,
// which hp2xx does not need), and meets no unexpected event but pens above
// its carousel of 8 (the library's pens are the 16 screen colours).
//
// The arguments are those a client means: finite coordinates of moderate
// size, pens 0 to 15, tick steps that fit the window a few hundred times,
// label texts without the byte 03 (which ends a label: a text with it is
// written unchanged, as documented, and is no longer one label).
//
// Faults: masked (see fuzz_input.h), and none may be raised: with such
// arguments the program must not end with a runtime error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "demo/demo.h"
#include "fuzz/fuzz_input.h"
#include "platform/screen/graphics.h"
#include "plot/plot.h"
#include "support/world_setup.h"

extern char** environ;

namespace {

using fuzzing::Check;
using fuzzing::Real;
using plot::Point;

// The key that ends FinishPlot's wait at once: nothing typed ahead, then a
// key on the next poll.
class NextKey : public platform::KeySource {
 public:
  bool KeyPressed() override { return polls_++ > 0; }
  char ReadKey() override { return 'k'; }
  void Reset() { polls_ = 0; }

 private:
  int polls_ = 0;
};

// The job of this process's current input; removed at the normal end, kept
// after a failure for a look at it.
const std::string& PlotPath() {
  static const std::string path = [] {
    std::atexit([] { ::unlink(PlotPath().c_str()); });
    return "/tmp/circles-fuzz-stream-" + std::to_string(::getpid()) + ".plt";
  }();
  return path;
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Runs hp2xx on the job; returns its exit status and everything it said.
int Hp2xx(const std::string& job, std::string& report) {
  int pipeFds[2];
  Check(::pipe(pipeFds) == 0, "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  std::string svg = job + ".svg";
  const char* argv[] = {"hp2xx", "-m", "svg", "-f", svg.c_str(), job.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/usr/bin/hp2xx", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Check(spawned == 0, "hp2xx cannot be started (scripts/setup installs it)");
  report = ReadAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::unlink(svg.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A number after `label` in hp2xx's summary, or -1.
long Summary(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(report.c_str() + at + label.size(), nullptr, 10);
}

// A world coordinate: mostly in and around the window, sometimes far out.
Real Coordinate(fuzzing::Input& in) {
  const std::int16_t raw = static_cast<std::int16_t>(in.Byte() << 8 | in.Byte());
  return static_cast<Real>(raw) / 100.0L;
}

std::int16_t Pen(fuzzing::Input& in) { return static_cast<std::int16_t>(in.Byte() % 16); }

std::string Text(fuzzing::Input& in) {
  std::string text;
  const std::size_t length = in.Byte() % 90;
  for (std::size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(in.Byte());
    if (c == '\x03') c = '3';
    text.push_back(c);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  plot::ResetForTest();
  static NextKey keys;
  keys.Reset();
  platform::SetKeySource(&keys);
  Check(platform::SelectScreenDriver("trace:/dev/null"), "trace driver");
  fuzzing::StartMasked();

  // The set-up, as the demonstration's, from random values.
  const std::string path = PlotPath();
  plot::SelectPlotChannelNamed(path);
  plot::PlotEnabled = true;
  plot::PlotOrientation = in.Byte() & 1;
  plot::ScaleCmPerUnit = std::ldexp(1.0L + static_cast<Real>(in.Byte()) / 256.0L, static_cast<int>(in.Byte() % 12) - 6);
  plot::WorldWindow.xmin = Coordinate(in);
  plot::WorldWindow.ymin = Coordinate(in);
  plot::StartPlotter();
  plot::StartGraphics("");
  testsupport::CompleteWorld(plot::ScaleCmPerUnit);
  plot::CurrentPoint = {plot::WorldWindow.xmin, plot::WorldWindow.ymin};
  const Real height = plot::WorldWindow.height;

  int ticks = 0;
  for (int op = 0; op < 64 && !in.Empty(); ++op) {
    switch (in.Byte() % 12) {
      case 0:
        plot::WorldMoveTo({Coordinate(in), Coordinate(in)});
        break;
      case 1:
      case 2: {
        const Point a{Coordinate(in), Coordinate(in)};
        const Point b{Coordinate(in), Coordinate(in)};
        plot::WorldLine(a, b, Pen(in));
        break;
      }
      case 3: {
        const Point p{Coordinate(in), Coordinate(in)};
        plot::WorldLine(plot::CurrentPoint, p, Pen(in));
        break;
      }
      case 4:
        plot::WorldRectangle({Coordinate(in), Coordinate(in), Coordinate(in), Coordinate(in)}, Pen(in));
        break;
      case 5:
        plot::DrawFrame();
        break;
      case 6:
        plot::DrawAxes();
        break;
      case 7: {
        if (++ticks > 3) break;  // each one is a few hundred items
        const Real half = height * static_cast<Real>(in.Byte()) / 2000.0L;
        // Steps from a 200th of the window's height up; 0 or less draws none.
        const Real minor = height * static_cast<Real>(static_cast<int>(in.Byte()) - 16) / 200.0L;
        const Real major = height * static_cast<Real>(static_cast<int>(in.Byte()) - 16) / 200.0L;
        plot::DrawTicks(half, minor, major);
        break;
      }
      case 8: {
        plot::TextPanelLines lines;
        const int count = static_cast<int>(in.Byte() % 14) - 2;
        for (int i = 0; i < count && i < 10; ++i) lines[static_cast<std::size_t>(i)] = Text(in);
        plot::WriteTextPanel(lines, static_cast<std::int16_t>(count));
        break;
      }
      case 9: {
        plot::CurrentPen = Pen(in);
        const geometry::Circle c{{Coordinate(in), Coordinate(in)}, std::fabs(Coordinate(in))};
        const Real t0 = Coordinate(in) / 10.0L;
        const Real t1 = Coordinate(in) / 10.0L;
        demo::DrawArc(c, t0, t1, static_cast<std::int16_t>(static_cast<int>(in.Byte()) - 28));
        break;
      }
      case 10: {
        static const std::string_view kFixed[] = {plot::kThinPen, plot::kDefaultPenWidth, plot::kCharacterSize};
        plot::PlotterWrite(kFixed[in.Byte() % 3]);
        break;
      }
      default:
        plot::WorldLine({Coordinate(in), Coordinate(in)}, {Coordinate(in), Coordinate(in)}, Pen(in));
        break;
    }
  }
  plot::FinishPlot();
  plot::FlushPlotChannel();
  Check(fuzzing::RaisedFaults() == 0, "the run raised a fault flag");

  std::string report;
  const int status = Hp2xx(path, report);
  const std::size_t illegalPens = Count(report, "Illegal pen number ");
  std::size_t highPens = 0;
  for (int pen = 9; pen <= 15; ++pen) highPens += Count(report, "Illegal pen number " + std::to_string(pen) + ":");
  const long ignored = Summary(report, "HPGL command(s) ignored: ");
  const long unexpected = Summary(report, "Unexpected event(s): ");
  const bool accepted = status == 0 && ignored == 1 && unexpected >= 0 &&
                        static_cast<std::size_t>(unexpected) == illegalPens && illegalPens == highPens;
  if (!accepted) {
    std::fprintf(stderr, "hp2xx (status %d) does not take the job %s:\n%s\n", status, path.c_str(), report.c_str());
    fuzzing::Fail("hp2xx rejects the stream");
  }
  platform::SetKeySource(nullptr);
  return 0;
}
