// WorldLine with plotting on into a file channel, against writing the same
// bytes with plain buffered fwrite; ClipSegment against classifying the ends.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "platform/screen/graphics.h"
#include "plot/clip.h"
#include "plot/session.h"
#include "plot/plotter/plotter.h"
#include "plot/primitives.h"
#include "plot/state.h"
#include "plot/world.h"
#include "support/world_setup.h"

namespace {

using plot::Point;
using plot::Real;

struct Segment {
  Point a;
  Point b;
};

// Ten circles of 80 chords each across the demonstration's world window, some
// of them reaching out of it: the kind of polyline the library draws most.
std::vector<Segment> Chords() {
  std::vector<Segment> chords;
  constexpr int kChords = 80;
  for (int k = 0; k < 10; ++k) {
    const Real mx = -12.0L + 2.5L * static_cast<Real>(k);
    const Real my = -3.0L + 0.6L * static_cast<Real>(k);
    const Real r = 2.0L + 0.8L * static_cast<Real>(k);
    const Real h = 6.283185307179586477L / static_cast<Real>(kChords);
    Point prev{mx + r, my};
    for (int i = 1; i <= kChords; ++i) {
      const Real t = static_cast<Real>(i) * h;
      const Point next{mx + r * std::cos(t), my + r * std::sin(t)};
      chords.push_back({prev, next});
      prev = next;
    }
  }
  return chords;
}

// The demonstration's world window and mappings, plotting on into `channel`,
// the screen presented by the png driver (which does nothing until graphics
// close, so the figure is the library's own work and the framebuffer's).
void SetUpWorld(const std::string& channel) {
  plot::ResetForTest();
  platform::SelectScreenDriver("png:/dev/null");
  plot::SelectPlotChannelNamed(channel);
  plot::PlotEnabled = true;
  plot::StartGraphics("");
  testsupport::SetUpDemoWorld();
}

void TearDownWorld() {
  plot::ResetForTest();
}

void DrawChords(const std::vector<Segment>& chords) {
  for (const Segment& s : chords) plot::WorldLine(s.a, s.b, 14);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The plot stream of the chords, cut into the library's write operations
// ("PU;PAx,y;", "SPn;", "PD;PAx,y;").
std::vector<std::string> PlotOperations() {
  const std::string path = bench::ScratchPath("capture.plt");
  SetUpWorld(path);
  {
    bench::ProgramFaults faults;
    DrawChords(Chords());
    plot::FlushPlotChannel();
  }
  TearDownWorld();
  const std::string stream = ReadAll(path);
  std::vector<std::string> ops;
  std::size_t from = 0;
  for (std::size_t i = 1; i <= stream.size(); ++i) {
    const bool boundary = i == stream.size() || stream.compare(i, 3, "PU;") == 0 ||
                          stream.compare(i, 2, "SP") == 0 || stream.compare(i, 3, "PD;") == 0;
    if (boundary) {
      ops.push_back(stream.substr(from, i - from));
      from = i;
    }
  }
  return ops;
}

std::size_t TotalSize(const std::vector<std::string>& ops) {
  std::size_t n = 0;
  for (const std::string& op : ops) n += op.size();
  return n;
}

constexpr int kRepeats = 4;  // the chords four times per iteration: about 100 KB

void WorldLinePlotting(benchmark::State& state) {
  const std::vector<Segment> chords = Chords();
  const std::size_t bytes = TotalSize(PlotOperations());
  const std::string path = bench::ScratchPath("worldline.plt");
  SetUpWorld(path);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      bench::ProgramFaults faults;
      for (int r = 0; r < kRepeats; ++r) DrawChords(chords);
      plot::FlushPlotChannel();
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    plot::SelectPlotChannelNamed(path);  // empties the file again
  }
  TearDownWorld();
  const auto lines = static_cast<std::int64_t>(chords.size()) * kRepeats;
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes) * kRepeats);
}
BENCHMARK(WorldLinePlotting)->UseManualTime();

// The limit: the same bytes, one fwrite per write operation, through a stdio
// buffer as large as the channel's.
void FwriteSameBytes(benchmark::State& state) {
  const std::vector<std::string> ops = PlotOperations();
  const std::size_t bytes = TotalSize(ops);
  const std::string path = bench::ScratchPath("fwrite.plt");
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    state.SkipWithError("cannot create the scratch file");
    return;
  }
  static char buffer[1 << 15];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      for (const std::string& op : ops) std::fwrite(op.data(), 1, op.size(), f);
    }
    std::fflush(f);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    std::rewind(f);
    if (::ftruncate(::fileno(f), 0) != 0) state.SkipWithError("cannot empty the scratch file");
  }
  std::fclose(f);
  const std::size_t lines = Chords().size();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines) * kRepeats);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes) * kRepeats);
}
BENCHMARK(FwriteSameBytes)->UseManualTime();

const bench::RegisterPair kWorldLinePair({"WorldLine with plotting into a file", "WorldLinePlotting", "FwriteSameBytes",
                                          "fwrite of the same bytes", bench::Compare::Speed,
                                          {bench::Target::Kind::MinRatio, 0.5}, true, "line"});

// Segments against (about) the demonstration's world window: end points spread over
// four times its area, so that about a quarter lie inside, and the rest are
// rejected at once, cut once or cut twice.
std::vector<Segment> ClipCases() {
  std::vector<Segment> segs;
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<Real>(seed >> 11) / 9007199254740992.0L;  // [0, 1)
  };
  for (int i = 0; i < 1024; ++i) {
    const Point a{-28.0L + 54.0L * next(), -20.0L + 40.0L * next()};
    const Point b{-28.0L + 54.0L * next(), -20.0L + 40.0L * next()};
    segs.push_back({a, b});
  }
  return segs;
}

constexpr plot::WorldRect kWindow{-15.0L, -10.0L, 12.0L, 9.7L};

void ClipSegment(benchmark::State& state) {
  const std::vector<Segment> segs = ClipCases();
  bench::ProgramFaults faults;
  for (auto _ : state) {
    for (const Segment& s : segs) {
      Point a = s.a;
      Point b = s.b;
      bool visible = false;
      plot::ClipSegment(a, b, kWindow, visible);
      benchmark::DoNotOptimize(visible);
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(segs.size()));
}
BENCHMARK(ClipSegment);

// The least any clipper does: the region codes of both ends.
void OutCodeBothEnds(benchmark::State& state) {
  const std::vector<Segment> segs = ClipCases();
  bench::ProgramFaults faults;
  for (auto _ : state) {
    for (const Segment& s : segs) {
      plot::RegionCode c1 = 0;
      plot::RegionCode c2 = 0;
      plot::OutCode(s.a.x, s.a.y, c1, kWindow);
      plot::OutCode(s.b.x, s.b.y, c2, kWindow);
      benchmark::DoNotOptimize(c1);
      benchmark::DoNotOptimize(c2);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(segs.size()));
}
BENCHMARK(OutCodeBothEnds);

const bench::RegisterPair kClipPair({"ClipSegment", "ClipSegment", "OutCodeBothEnds", "region codes of both ends",
                                     bench::Compare::Speed, {}, false, "line"});

}  // namespace
