// The framebuffer's line drawing against storing the same pixels from a list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "demo/run.h"
#include "platform/screen/framebuffer.h"
#include "platform/screen/graphics.h"
#include "plot/plotter/plotter.h"
#include "plot/session.h"
#include "plot/state.h"

namespace {

// Both end points in screen pixels, each one part of the line; PixelLists doesn't count on them
// lying on the screen.
struct ScreenLine {
  int x1, y1, x2, y2;
};

// The screen lines of one demonstration run (frame, axes, ticks, the radical
// line, the chords of both circles, the end marker), read from its trace.
std::vector<ScreenLine> DemoLines() {
  // The scratch directory is set in main, so this can't run during static initialisation.
  const std::string path = bench::ScratchPath("lines.trace");
  bench::InstantKey keys;
  plot::ResetForTest();
  platform::SelectScreenDriver("trace:" + path);
  platform::SetKeySource(&keys);
  {
    bench::ProgramFaults faults;
    plot::InitPlotLibrary();
    demo::RunDemo();
  }
  // The source points at the local keys object, so it is dropped before that goes out of scope.
  platform::SetKeySource(nullptr);
  plot::ResetForTest();

  std::vector<ScreenLine> lines;
  std::ifstream in(path);
  std::string line;
  // The current position, carried from one trace line to the next because LineTo names only its
  // end. MoveTo 10 20, LineTo 30 40, LineTo 50 40 gives (10,20)-(30,40) and (30,40)-(50,40).
  int x = 0;
  int y = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    ScreenLine l{};
    // Other operations, and lines whose numbers don't parse, add nothing. A Line leaves the
    // current position alone.
    if (op == "Line" && (words >> l.x1 >> l.y1 >> l.x2 >> l.y2)) {
      lines.push_back(l);
    } else if (op == "MoveTo") {
      words >> x >> y;
    } else if (op == "LineTo" && (words >> l.x2 >> l.y2)) {
      l.x1 = x;
      l.y1 = y;
      lines.push_back(l);
      x = l.x2;
      y = l.y2;
    }
  }
  return lines;
}

const std::vector<ScreenLine>& Lines() {
  // The demonstration runs once, on the first call, which both benchmarks make before their timed
  // loops.
  static const std::vector<ScreenLine> lines = DemoLines();
  return lines;
}

platform::Framebuffer& Scratch() {
  // One screen for both benchmarks, so they store into the same memory.
  static platform::Framebuffer screen;
  return screen;
}

void DrawLine(benchmark::State& state) {
  const std::vector<ScreenLine>& lines = Lines();
  platform::Framebuffer& screen = Scratch();
  std::uint8_t colour = 1;
  for (auto _ : state) {
    for (const ScreenLine& l : lines) screen.DrawLine(l.x1, l.y1, l.x2, l.y2, colour);
    // Runs 1 to 15 and back to 1 (14 gives 15, 15 gives 1), so 0 is never drawn and each pass
    // stores a new value.
    colour = static_cast<std::uint8_t>(colour % 15 + 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(DrawLine);

// Every line's pixels as offsets into the screen: each line drawn alone on a
// clear screen and its bounding box read back.
std::vector<std::vector<std::uint32_t>> PixelLists() {
  platform::Framebuffer screen;
  std::vector<std::vector<std::uint32_t>> lists;
  for (const ScreenLine& l : Lines()) {
    screen.DrawLine(l.x1, l.y1, l.x2, l.y2, 1);
    std::vector<std::uint32_t> pixels;
    // The box is cut to the screen: x from -5 to 700 becomes 0 to 639. A line wholly outside
    // leaves the range empty but still gets its list, which keeps one list per line.
    const int x0 = std::max(std::min(l.x1, l.x2), 0);
    const int x1 = std::min(std::max(l.x1, l.x2), platform::kScreenWidth - 1);
    const int y0 = std::max(std::min(l.y1, l.y2), 0);
    const int y1 = std::min(std::max(l.y1, l.y2), platform::kScreenHeight - 1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // Offsets go row by row: at a width of 640, (3,2) is 2 * 640 + 3 = 1283.
        const auto at = static_cast<std::uint32_t>(y * platform::kScreenWidth + x);
        if (screen.pixels[at] != 0) {
          pixels.push_back(at);
          // Wiping each pixel as it is found leaves the screen blank for the next line without a
          // full clear.
          screen.pixels[at] = 0;
        }
      }
    }
    lists.push_back(std::move(pixels));
  }
  return lists;
}

// The floor of line drawing: the same pixel stores, with the stepping done
// beforehand.
void StorePixelList(benchmark::State& state) {
  const std::vector<std::vector<std::uint32_t>> lists = PixelLists();
  platform::Framebuffer& screen = Scratch();
  std::uint8_t colour = 1;
  for (auto _ : state) {
    for (const auto& list : lists) {
      for (const std::uint32_t at : list) screen.pixels[at] = colour;
      // After each list, so the stores of one line can't be merged with those of the next where
      // they cross.
      benchmark::ClobberMemory();
    }
    colour = static_cast<std::uint8_t>(colour % 15 + 1);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lists.size()));
}
BENCHMARK(StorePixelList);

// Both sides count lines as items, so the ratio compares lines per second: 0.5 means drawing takes
// twice as long as the bare stores.
const bench::RegisterPair kDrawLinePair({"Framebuffer::DrawLine (the demonstration's lines)", "DrawLine",
                                         "StorePixelList", "storing the same pixels from a list",
                                         bench::Compare::Speed, {}, false, "line"});

}  // namespace
