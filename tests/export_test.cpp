// The plotter's page as a document (--export=FILE.svg, FILE.pdf): what the
// option takes, that the page is the plot job's drawing at true scale, in
// the inks of the table, and what independent readers make of it: pdfinfo
// its page size, rsvg-convert, pdftoppm and hp2xx (from the job) their
// renderings, a browser engine its picture of the SVG.
#include "plot/export/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/png_decode.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Golden;
using testsupport::Headless;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;

// The plotter's area in units of 0.025 mm.
constexpr std::int64_t kLongSide = 10860;
constexpr std::int64_t kShortSide = 7910;
constexpr double kUnitsPerMm = 40.0;

std::string Tool(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

#define REQUIRE_TOOL(var, name)       \
  const std::string var = Tool(name); \
  if (var.empty()) GTEST_SKIP() << name << " is not installed (scripts/setup installs it)"

RunResult Circles(std::vector<std::string> args) {
  RunSpec spec = Headless(std::move(args));
  spec.timeoutSeconds = 60;
  return RunProgram(CirclesBinary(), spec);
}

RunResult RunTool(const std::string& tool, std::vector<std::string> args) {
  RunSpec spec;
  spec.args = std::move(args);
  spec.timeoutSeconds = 120;
  return RunProgram(tool, spec);
}

// One run of the demonstration with its job and both documents.
struct Exported {
  std::string dir, job, svg, pdf;
};

Exported ExportDemo(bool portrait) {
  Exported e;
  e.dir = testsupport::MakeTempDir();
  e.job = e.dir + "/job.plt";
  e.svg = e.dir + "/page.svg";
  e.pdf = e.dir + "/page.pdf";
  std::vector<std::string> args = {"--screen=trace:/dev/null", "--plot=" + e.job, "--export=" + e.svg,
                                   "--export=" + e.pdf};
  if (portrait) args.push_back("--portrait");
  const RunResult r = Circles(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return e;
}

// ------------------------------------------------------------ the job's lines

// A stroke in plotter units, with what it is drawn in.
struct Stroke {
  std::int64_t x1, y1, x2, y2;
  int r, g, b;   // ink
  double width;  // millimetres
  auto Key() const { return std::tie(x1, y1, x2, y2, r, g, b, width); }
  friend bool operator<(const Stroke& a, const Stroke& b) { return a.Key() < b.Key(); }
  friend bool operator==(const Stroke& a, const Stroke& b) { return a.Key() == b.Key(); }
};

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> n;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(',', at), text.size());
    if (end > at) n.push_back(std::strtod(text.substr(at, end - at).c_str(), nullptr));
    at = end + 1;
  }
  return n;
}

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A label of the job: where it starts, its character width (cm) and text.
struct JobLabel {
  std::int64_t x, y;
  double charWidth, charHeight;
  std::string text;
};

// The job read by the test's own plain reading of the commands the library
// writes: PU, PD, PA, SP, PW, SI and LB, the PCL escapes passed over.
// Lines of pen 0 draw nothing.
void ReadJob(const std::string& job, std::vector<Stroke>& strokes, std::vector<JobLabel>& labels) {
  bool down = false;
  std::int64_t x = 0, y = 0;
  int pen = 0;
  double width = 0.35;
  double charWidth = 0.187, charHeight = 0.269;
  std::size_t i = 0;
  while (i < job.size()) {
    if (job[i] == '\x1b') {
      i += 1;
      if (i < job.size() && job[i] == '%') {
        ++i;
        while (i < job.size() && !Letter(job[i])) ++i;
      }
      ++i;
      continue;
    }
    if (!Letter(job[i]) || i + 1 >= job.size() || !Letter(job[i + 1])) {
      ++i;
      continue;
    }
    const std::string m = job.substr(i, 2);
    i += 2;
    if (m == "LB") {
      const std::size_t end = job.find('\x03', i);
      labels.push_back({x, y, charWidth, charHeight, job.substr(i, end - i)});
      i = end == std::string::npos ? job.size() : end + 1;
      continue;
    }
    std::size_t end = i;
    while (end < job.size() && !Letter(job[end]) && job[end] != ';' && job[end] != '\x1b') ++end;
    const std::vector<double> n = Numbers(job.substr(i, end - i));
    i = end;
    if (m == "PU" || m == "PD") down = m == "PD";
    if (m == "PU" || m == "PD" || m == "PA") {
      for (std::size_t k = 0; k + 1 < n.size(); k += 2) {
        const auto nx = static_cast<std::int64_t>(n[k]), ny = static_cast<std::int64_t>(n[k + 1]);
        const std::optional<plot::Ink> ink = plot::PenInk(static_cast<std::int16_t>(pen));
        if (down && ink) strokes.push_back({x, y, nx, ny, ink->r, ink->g, ink->b, width});
        x = nx;
        y = ny;
      }
    } else if (m == "SP") {
      pen = n.empty() ? 0 : static_cast<int>(n[0]);
    } else if (m == "PW") {
      width = n.empty() ? 0.35 : n[0];
    } else if (m == "SI") {
      charWidth = n.size() >= 2 ? n[0] : 0.187;
      charHeight = n.size() >= 2 ? n[1] : 0.269;
    }
  }
}

// ------------------------------------------------------------ the SVG's lines

std::string Between(const std::string& s, const std::string& open, const std::string& close, std::size_t from = 0) {
  const std::size_t a = s.find(open, from);
  if (a == std::string::npos) return {};
  const std::size_t b = s.find(close, a + open.size());
  return b == std::string::npos ? std::string() : s.substr(a + open.size(), b - a - open.size());
}

// cairo keeps coordinates on a grid of 1/256 of the document's unit (here a
// millimetre, 0.156 plotter units): a point of the page is the job's point
// when it lies within half a step of it.
constexpr double kGridHalfStep = kUnitsPerMm / 512.0;

std::int64_t ToUnits(double mm, bool& onGrid) {
  const double units = mm * kUnitsPerMm;
  const double nearest = std::round(units);
  if (std::fabs(units - nearest) > kGridHalfStep) onGrid = false;
  return static_cast<std::int64_t>(nearest);
}

// Every stroked path of the page (the glyphs of the labels are filled
// shapes, not strokes) as lines in plotter units, y upwards from the
// bottom edge of a page `height` units high.
std::vector<Stroke> SvgStrokes(const std::string& svg, std::int64_t height, bool& onGrid) {
  std::vector<Stroke> strokes;
  const std::size_t body = svg.find("<g id=\"surface1\">");
  for (std::size_t at = svg.find("<path style=\"fill:none;", body); at != std::string::npos;
       at = svg.find("<path style=\"fill:none;", at + 1)) {
    const std::string style = Between(svg, "style=\"", "\"", at);
    const std::string d = Between(svg, " d=\"", "\"", at);
    const double width = std::strtod(Between(style, "stroke-width:", ";").c_str(), nullptr);
    const std::string rgb = Between(style, "stroke:rgb(", ")");
    int ink[3] = {0, 0, 0};
    std::size_t from = 0;
    for (int& c : ink) {
      const std::size_t pct = rgb.find('%', from);
      c = static_cast<int>(std::lround(std::strtod(rgb.substr(from, pct - from).c_str(), nullptr) * 255.0 / 100.0));
      from = pct + 2;
    }
    std::vector<std::string> tokens;
    for (std::size_t p = 0; p < d.size();) {
      const std::size_t q = std::min(d.find(' ', p), d.size());
      if (q > p) tokens.push_back(d.substr(p, q - p));
      p = q + 1;
    }
    std::int64_t x = 0, y = 0;
    for (std::size_t k = 0; k + 2 < tokens.size(); k += 3) {
      EXPECT_TRUE(tokens[k] == "M" || tokens[k] == "L") << "a path of straight lines only: " << tokens[k];
      const std::int64_t nx = ToUnits(std::strtod(tokens[k + 1].c_str(), nullptr), onGrid);
      const std::int64_t ny = height - ToUnits(std::strtod(tokens[k + 2].c_str(), nullptr), onGrid);
      if (tokens[k] == "L") strokes.push_back({x, y, nx, ny, ink[0], ink[1], ink[2], width});
      x = nx;
      y = ny;
    }
  }
  return strokes;
}

TEST(Export, EveryLineOfThePageIsALineOfTheJobAndEveryLineOfTheJobIsOnThePage) {
  for (const bool portrait : {false, true}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    const Exported e = ExportDemo(portrait);
    std::vector<Stroke> job;
    std::vector<JobLabel> labels;
    ReadJob(ReadFile(e.job), job, labels);
    bool onGrid = true;
    std::vector<Stroke> page = SvgStrokes(ReadFile(e.svg), portrait ? kLongSide : kShortSide, onGrid);
    EXPECT_TRUE(onGrid) << "a point of the page between the job's points";
    ASSERT_GT(job.size(), 200u);
    std::sort(job.begin(), job.end());
    std::sort(page.begin(), page.end());
    EXPECT_EQ(page.size(), job.size());
    std::vector<Stroke> onlyPage, onlyJob;
    std::set_difference(page.begin(), page.end(), job.begin(), job.end(), std::back_inserter(onlyPage));
    std::set_difference(job.begin(), job.end(), page.begin(), page.end(), std::back_inserter(onlyJob));
    EXPECT_TRUE(onlyPage.empty()) << onlyPage.size() << " lines of the page are not in the job, the first from ("
                                  << onlyPage[0].x1 << ", " << onlyPage[0].y1 << ")";
    EXPECT_TRUE(onlyJob.empty()) << onlyJob.size() << " lines of the job are not on the page, the first from ("
                                 << onlyJob[0].x1 << ", " << onlyJob[0].y1 << ")";
  }
}

// The labels stand where the job puts them, their characters the width SI
// gives apart (1.5 character widths, centimetres to millimetres), their
// capitals as high as SI's height.
TEST(Export, LabelsStandWhereTheJobPutsThemAtItsCharacterSize) {
  const Exported e = ExportDemo(false);
  std::vector<Stroke> job;
  std::vector<JobLabel> labels;
  ReadJob(ReadFile(e.job), job, labels);
  ASSERT_EQ(labels.size(), 4u);
  const std::string svg = ReadFile(e.svg);
  std::size_t at = svg.find("<g id=\"surface1\">");
  int capitals = 0;  // capitals measured
  for (const JobLabel& label : labels) {
    SCOPED_TRACE(label.text);
    at = svg.find("<g style=\"fill:rgb(", at + 1);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = svg.find("</g>", at);
    const double x0 = static_cast<double>(label.x) / kUnitsPerMm;
    const double y0 = static_cast<double>(kShortSide - label.y) / kUnitsPerMm;
    const double pitch = 1.5 * label.charWidth * 10.0;
    std::vector<std::size_t> cells;
    std::vector<std::string> glyphs;
    for (std::size_t use = svg.find("<use ", at); use < end; use = svg.find("<use ", use + 1)) {
      glyphs.push_back(Between(svg, "xlink:href=\"#", "\"", use));
      const double x = std::strtod(Between(svg, " x=\"", "\"", use).c_str(), nullptr);
      const double y = std::strtod(Between(svg, " y=\"", "\"", use).c_str(), nullptr);
      EXPECT_NEAR(y, y0, 1e-6);
      const double cell = (x - x0) / pitch;
      EXPECT_NEAR(cell, std::round(cell), 1e-4) << x;
      cells.push_back(static_cast<std::size_t>(std::lround(cell)));
    }
    // One glyph for every character, blanks too, each in its own cell.
    std::vector<std::size_t> expected(label.text.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(cells, expected);
    // The capitals as high as SI's height: an H, K or M (flat at the top
    // and on the baseline) spans it from the baseline up.
    for (std::size_t i = 0; i < label.text.size() && i < glyphs.size(); ++i) {
      if (label.text[i] != 'H' && label.text[i] != 'K' && label.text[i] != 'M') continue;
      const std::string shape = Between(svg, "<symbol overflow=\"visible\" id=\"" + glyphs[i] + "\">", "</symbol>");
      const std::string d = Between(shape, " d=\"", "\"");
      double top = 0, bottom = 0;
      std::size_t p = 0;
      int coordinate = 0;
      while (p < d.size()) {
        const std::size_t q = std::min(d.find(' ', p), d.size());
        const std::string token = d.substr(p, q - p);
        p = q + 1;
        if (token.empty() || Letter(token[0])) continue;
        if (coordinate++ % 2 == 1) {
          const double y = std::strtod(token.c_str(), nullptr);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
      EXPECT_NEAR(bottom - top, label.charHeight * 10.0, 0.01) << label.text[i];
      EXPECT_NEAR(bottom, 0.0, 0.01) << label.text[i];
      ++capitals;
    }
  }
  EXPECT_GE(capitals, 3);
}

TEST(Export, PdfinfoReadsThePlottersAreaAsThePageInEitherOrientation) {
  REQUIRE_TOOL(pdfinfo, "pdfinfo");
  for (const bool portrait : {false, true}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    const Exported e = ExportDemo(portrait);
    const RunResult r = RunTool(pdfinfo, {e.pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double w = 0, h = 0;
    const std::string line = Between(r.out, "Page size:", "\n");
    ASSERT_EQ(std::sscanf(line.c_str(), " %lf x %lf pts", &w, &h), 2) << r.out;
    // pdfinfo gives points to three places.
    const double longSide = 271.5, shortSide = 197.75;
    EXPECT_NEAR(w * 25.4 / 72.0, portrait ? shortSide : longSide, 0.001);
    EXPECT_NEAR(h * 25.4 / 72.0, portrait ? longSide : shortSide, 0.001);
    EXPECT_NE(r.out.find("Pages:           1\n"), std::string::npos) << r.out;
    const std::string svg = ReadFile(e.svg);
    EXPECT_NE(svg.find(portrait ? "width=\"197.75mm\" height=\"271.5mm\" viewBox=\"0 0 197.75 271.5\""
                                : "width=\"271.5mm\" height=\"197.75mm\" viewBox=\"0 0 271.5 197.75\""),
              std::string::npos);
  }
}

// The tick marks of the demonstration stand one world unit apart on the
// page, at the job's own scale: the library maps the world's 19.7 units of
// height onto the plotter's 7909, so a unit is 401.47 plotter units
// (10.04 mm) on paper.
TEST(Export, TheTickMarksStandOneWorldUnitApartAtTheJobsScale) {
  const Exported e = ExportDemo(false);
  bool onGrid = true;
  const std::vector<Stroke> page = SvgStrokes(ReadFile(e.svg), kShortSide, onGrid);
  // The ticks on the x axis (y 4015): short vertical lines across it.
  std::vector<std::int64_t> xs;
  for (const Stroke& s : page) {
    if (s.x1 == s.x2 && std::llabs(s.y1 - s.y2) < 100 && std::min(s.y1, s.y2) < 4015 && std::max(s.y1, s.y2) > 4015) {
      xs.push_back(s.x1);
    }
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  ASSERT_GE(xs.size(), 20u);
  const double unit = 7909.0 / 19.7;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    // Each rounded to the plotter's grid of whole units, as the first.
    EXPECT_LE(std::fabs(static_cast<double>(xs[i] - xs[0]) - unit * static_cast<double>(i)), 2.0)
        << xs[i - 1] << " to " << xs[i];
  }
}

// The documents carry no date or other trace of the run: two runs a second
// apart give the same bytes.
TEST(Export, TwoRunsGiveTheSameBytes) {
  const Exported first = ExportDemo(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const Exported second = ExportDemo(false);
  EXPECT_EQ(ReadFile(first.svg), ReadFile(second.svg));
  EXPECT_EQ(ReadFile(first.pdf), ReadFile(second.pdf));
  EXPECT_NE(ReadFile(first.pdf).find("/CreationDate (20000101000000Z)"), std::string::npos);
}

// The export adds documents and changes nothing else: the screen and the
// job are the golden ones, with a job or without.
TEST(Export, TheScreenAndTheJobStayAsTheyAre) {
  const std::string dir = testsupport::MakeTempDir();
  for (const bool portrait : {false, true}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    std::vector<std::string> args = {"--screen=trace:" + dir + "/screen.trace", "--plot=" + dir + "/job.plt",
                                     "--export=" + dir + "/page.svg"};
    if (portrait) args.push_back("--portrait");
    RunResult r = Circles(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/screen.trace"), Golden("demo.trace"));
    EXPECT_EQ(ReadFile(dir + "/job.plt"), Golden(portrait ? "demo-portrait.plt" : "demo-landscape.plt"));
    // Without a job: the printer port gets nothing, the page is the same.
    const std::string withJob = ReadFile(dir + "/page.svg");
    args = {"--screen=trace:" + dir + "/screen.trace", "--export=" + dir + "/page.svg"};
    if (portrait) args.push_back("--portrait");
    r = Circles(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir + "/screen.trace"), Golden("demo.trace"));
    EXPECT_EQ(ReadFile(dir + "/page.svg"), withJob);
  }
}

TEST(Export, TheKindComesFromTheExtensionAndAnyOtherIsAUsageError) {
  const std::string dir = testsupport::MakeTempDir();
  for (const std::string name : {"page.txt", "page", "page.svg.gz", "page.svg/x", ".pdf.", ""}) {
    SCOPED_TRACE(name);
    const RunResult r = Circles({"--screen=trace:/dev/null", "--export=" + dir + "/" + name});
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus);
    EXPECT_NE(testsupport::UsageComplaint(r.err).find("the file's kind comes from its extension, .svg or .pdf"),
              std::string::npos)
        << r.err;
  }
  const RunResult bare = Circles({"--screen=trace:/dev/null", "--export"});
  EXPECT_EQ(bare.exitCode, testsupport::kUsageStatus) << bare.err;
  // Either case, and both kinds in one run.
  const RunResult r = Circles({"--screen=trace:/dev/null", "--export=" + dir + "/a.SVG", "--export=" + dir + "/b.Pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/a.SVG").rfind("<?xml", 0), 0u);
  EXPECT_EQ(ReadFile(dir + "/b.Pdf").rfind("%PDF-", 0), 0u);
}

// A document that cannot be created stops the run at its start with a line
// saying why and the runtime error of the system's error number, last.
TEST(Export, ADocumentThatCannotBeCreatedEndsTheRunWithItsErrorNumber) {
  const std::string dir = testsupport::MakeTempDir();
  const RunResult r = Circles({"--screen=trace:" + dir + "/screen.trace", "--export=" + dir + "/missing/page.svg"});
  EXPECT_EQ(r.exitCode, 2);
  const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
  ASSERT_NE(last, std::string::npos) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(r.err.substr(last + 1), 2)) << r.err;
  EXPECT_NE(r.err.find("cannot write the drawing to"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

// A run that ends before its documents are written leaves a document of an
// earlier run as it was: the plot channel fails at its first byte, the
// screen cannot start, the name typed at the prompt is the document's own
// or leads nowhere.
TEST(Export, ARunThatEndsEarlyLeavesAnEarlierDocumentWhole) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string page = dir + "/page.svg";
  // A run that writes its document replaces all that was there before.
  testsupport::WriteFile(page, std::string(100000, 'x'));
  const RunResult good = Circles({"--screen=trace:/dev/null", "--export=" + page});
  ASSERT_EQ(good.exitCode, 0) << good.err;
  const std::string earlier = ReadFile(page);
  ASSERT_EQ(earlier.rfind("<?xml", 0), 0u);
  ASSERT_EQ(earlier.find('x', earlier.rfind("</svg>")), std::string::npos);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string typed;  // the answer at the prompt of --plot
    int exitCode;
  } cases[] = {
      {"a printer port that is not there", {"--screen=trace:/dev/null", "--plot=LPT1"}, "", 2},
      {"no screen", {"--screen=none"}, "", 1},
      {"the document's own name typed", {"--screen=trace:/dev/null", "--plot"}, page + "\n", testsupport::kUsageStatus},
      {"a typed name that leads nowhere", {"--screen=trace:/dev/null", "--plot"}, dir + "/missing/job.plt\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec spec = Headless(c.args);
    spec.args.push_back("--export=" + page);
    spec.env.push_back({"CIRCLES_LPT1", dir + "/missing/lp"});
    spec.input = c.typed;
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string after = ReadFile(page);
    EXPECT_TRUE(after == earlier) << after.size() << " bytes, not the earlier " << earlier.size();
  }
}

// A document that cannot be written at the end (a full disk) says so and
// ends the run with runtime error 101; the job, not complete yet (it is
// when the program waits for a key), is not left behind.
TEST(Export, ADocumentThatCannotBeWrittenEndsTheRunWith101) {
  const std::string dir = testsupport::MakeTempDir();
  std::filesystem::create_symlink("/dev/full", dir + "/page.pdf");
  const RunResult r = Circles(
      {"--screen=trace:" + dir + "/screen.trace", "--plot=" + dir + "/job.plt", "--export=" + dir + "/page.pdf"});
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_EQ(r.err.rfind("circles: cannot write the drawing to", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
  ASSERT_NE(last, std::string::npos) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(r.err.substr(last + 1), 101)) << r.err;
  struct stat st {};
  EXPECT_NE(::stat((dir + "/job.plt").c_str(), &st), 0);
}

// A program that cannot find the document module (here a copy of it where
// no module lies) says so and ends with runtime error 79, before it draws.
TEST(Export, WithoutTheDocumentModuleTheRunEndsWithError79) {
  const std::string dir = testsupport::MakeTempDir();
  std::filesystem::copy_file(CirclesBinary(), dir + "/circles");
  RunSpec spec = Headless({"--screen=trace:" + dir + "/screen.trace", "--export=" + dir + "/page.svg"});
  spec.unsetEnv.push_back("CIRCLES_MODULE_DIR");
  const RunResult r = RunProgram(dir + "/circles", spec);
  EXPECT_EQ(r.exitCode, 79);
  EXPECT_EQ(r.err.rfind("circles: the document module (circles-export.so) is missing", 0), 0u) << r.err;
  const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
  ASSERT_NE(last, std::string::npos) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(r.err.substr(last + 1), 79)) << r.err;
  EXPECT_EQ(ReadFile(dir + "/screen.trace"), "");
}

// A copy in CIRCLES_MODULE_DIR that is no library, and a loader short of
// memory, are said as what they are, not as a missing module (the damaged
// modules' cases: modules_e2e_test).
TEST(Export, ADocumentModuleThatCannotBeLoadedSaysWhy) {
  const std::string dir = testsupport::MakeTempDir();
  testsupport::WriteFile(dir + "/circles-export.so", "not a library");
  RunSpec spec = Headless({"--screen=trace:" + dir + "/screen.trace", "--export=" + dir + "/page.svg"});
  spec.env.push_back({"CIRCLES_MODULE_DIR", dir});
  const RunResult broken = RunProgram(CirclesBinary(), spec);
  EXPECT_EQ(broken.exitCode, 79);
  EXPECT_TRUE(testsupport::IsSaidThenRuntimeError(
      broken.err, dir + "/circles-export.so is damaged (not a shared library)", 79))
      << broken.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(broken.err), 79)) << broken.err;
#if !defined(__SANITIZE_ADDRESS__)
  // (The sanitizers' shadow memory does not fit under an address-space limit.)
  const RunResult r = RunProgram(
      "/bin/bash", Headless({"-c", "ulimit -v 10000; exec \"$0\" --screen=trace:/dev/null --export=\"$1\"",
                             CirclesBinary(), dir + "/other.svg"}));
  EXPECT_EQ(r.exitCode, 79);
  EXPECT_EQ(r.err.rfind("circles: not enough memory to load the document module (circles-export.so): ", 0), 0u)
      << r.err;
  EXPECT_EQ(r.err.find("is missing"), std::string::npos) << r.err;
  EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), 79)) << r.err;
#endif
}

// cairo is loaded only for an export: the program does not link it, and a
// run without an export maps neither it nor the document module (nor
// libpng, which only the png driver loads).
TEST(Export, OnlyARunWithAnExportLoadsCairo) {
  const std::string dir = testsupport::MakeTempDir();
  const auto loaded = [&](std::vector<std::string> args) {
    RunSpec spec = Headless(std::move(args));
    spec.env.push_back({"LD_DEBUG", "files"});
    spec.env.push_back({"LD_DEBUG_OUTPUT", dir + "/ld"});
    const RunResult r = RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("ld.", 0) == 0) {
        log += ReadFile(entry.path().string());
        std::filesystem::remove(entry.path());
      }
    }
    return log;
  };
  if (const std::string ldd = Tool("ldd"); !ldd.empty()) {
    const RunResult r = RunTool(ldd, {CirclesBinary()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* library : {"cairo", "libpng", "libz", "fontconfig"}) {
      EXPECT_EQ(r.out.find(library), std::string::npos) << library << " in\n" << r.out;
    }
  }
  const std::string plain = loaded({"--screen=trace:/dev/null"});
  ASSERT_NE(plain.find("libc.so"), std::string::npos) << "no loader log";
  EXPECT_EQ(plain.find("libcairo"), std::string::npos);
  EXPECT_EQ(plain.find("circles-export.so"), std::string::npos);
  EXPECT_EQ(plain.find("libpng"), std::string::npos);
  const std::string exporting = loaded({"--screen=trace:/dev/null", "--export=" + dir + "/page.pdf"});
  EXPECT_NE(exporting.find("circles-export.so"), std::string::npos);
  // The module links the system's shared cairo, which brings its pixel
  // library.
  EXPECT_NE(exporting.find("libcairo.so"), std::string::npos);
  EXPECT_NE(exporting.find("libpixman-1.so"), std::string::npos);
  const std::string picture = loaded({"--screen=png:" + dir + "/screen.png"});
  EXPECT_NE(picture.find("libpng16.so"), std::string::npos);
  EXPECT_EQ(picture.find("libcairo"), std::string::npos);
}

// WCAG's relative luminance of an 8-bit colour.
double Luminance(const plot::Ink& ink) {
  const auto linear = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(ink.r) + 0.7152 * linear(ink.g) + 0.0722 * linear(ink.b);
}

// Every pen stands out from the white page at least 3 : 1 (the contrast
// asked of lines and graphics); the screen's white and light grey are black
// and mid grey; pen 0 draws nothing; a pen beyond the palette is black.
TEST(Export, EveryPenHasAnInkThatShowsOnWhite) {
  for (std::int16_t pen = 1; pen <= 15; ++pen) {
    const std::optional<plot::Ink> ink = plot::PenInk(pen);
    ASSERT_TRUE(ink) << pen;
    EXPECT_GE(1.05 / (Luminance(*ink) + 0.05), 3.0) << "pen " << pen;
  }
  EXPECT_EQ(plot::PenInk(15), (plot::Ink{0, 0, 0}));
  EXPECT_EQ(plot::PenInk(7), (plot::Ink{0x76, 0x76, 0x76}));
  EXPECT_EQ(plot::PenInk(4), (plot::Ink{0xAA, 0x00, 0x00}));
  EXPECT_FALSE(plot::PenInk(0));
  for (const std::int16_t pen : {16, 255, 32767, -1}) EXPECT_EQ(plot::PenInk(pen), (plot::Ink{0, 0, 0})) << pen;
}

// ------------------------------------------------------------ renderings

// A picture turned black and white: ink wherever a pixel is not near white.
struct Ink2 {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dark;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dark[static_cast<std::size_t>(y) * width + x] != 0;
  }
};

Ink2 BlackAndWhite(const std::string& pngFile) {
  const testsupport::RgbPicture pic = testsupport::DecodePngRgb(ReadFile(pngFile));
  Ink2 bw{pic.width, pic.height, std::vector<std::uint8_t>(static_cast<std::size_t>(pic.width) * pic.height)};
  for (std::size_t i = 0; i < bw.dark.size(); ++i) {
    bw.dark[i] = std::min({pic.rgb[i * 3], pic.rgb[i * 3 + 1], pic.rgb[i * 3 + 2]}) < 224 ? 1 : 0;
  }
  return bw;
}

// Ink wherever the picture has ink within `radius` pixels (a square), one
// direction after the other.
Ink2 Widened(const Ink2& p, int radius) {
  Ink2 across = p, both = p;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      bool ink = false;
      for (int u = -radius; u <= radius && !ink; ++u) ink = p.At(x + u, y);
      across.dark[static_cast<std::size_t>(y) * p.width + x] = ink ? 1 : 0;
    }
  }
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      bool ink = false;
      for (int v = -radius; v <= radius && !ink; ++v) ink = across.At(x, y + v);
      both.dark[static_cast<std::size_t>(y) * p.width + x] = ink ? 1 : 0;
    }
  }
  return both;
}

// The frame lies on the page's edge, half of its line outside: readers
// draw what is left of it differently (a faint sliver, or one full pixel),
// so a band of this many pixels along the edges is not compared.
constexpr int kEdge = 3;

// The share of a's ink that has ink of b within `radius` pixels, b moved by
// (dx, dy).
double Covered(const Ink2& a, const Ink2& widenedB, int dx, int dy) {
  std::size_t ink = 0, covered = 0;
  for (int y = kEdge; y < a.height - kEdge; ++y) {
    for (int x = kEdge; x < a.width - kEdge; ++x) {
      if (!a.At(x, y)) continue;
      ++ink;
      covered += widenedB.At(x - dx, y - dy) ? 1 : 0;
    }
  }
  return ink == 0 ? 0.0 : static_cast<double>(covered) / static_cast<double>(ink);
}

double Covered(const Ink2& a, const Ink2& b, int dx, int dy, int radius) {
  return Covered(a, Widened(b, radius), dx, dy);
}

// How well two renderings of one page agree: the worse of the two
// directions at the best shift of a pixel or two (the readers round the
// page's edges differently).
double Agreement(const Ink2& a, const Ink2& b, int radius) {
  const Ink2 wideA = Widened(a, radius), wideB = Widened(b, radius);
  double best = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (std::abs(dx) + std::abs(dy) > 2) continue;
      best = std::max(best, std::min(Covered(a, wideB, dx, dy), Covered(b, wideA, -dx, -dy)));
    }
  }
  return best;
}

constexpr int kDpi = 150;

TEST(Export, RsvgPdftoppmAndHp2xxDrawTheSamePage) {
  REQUIRE_TOOL(rsvg, "rsvg-convert");
  REQUIRE_TOOL(pdftoppm, "pdftoppm");
  REQUIRE_TOOL(hp2xx, "hp2xx");
  for (const bool portrait : {false, true}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    const Exported e = ExportDemo(portrait);
    const std::string dpi = std::to_string(kDpi);
    RunResult r = RunTool(rsvg, {"-d", dpi, "-p", dpi, "-b", "white", "-o", e.dir + "/rsvg.png", e.svg});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTool(pdftoppm, {"-r", dpi, "-png", "-singlefile", e.pdf, e.dir + "/poppler"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // hp2xx at true size; it turns the landscape job's page as the job's
    // RO90 asks, so it is turned back for the comparison.
    std::vector<std::string> args = {"-q", "-m", "png", "-t", "-d", dpi, "-f", e.dir + "/hp2xx.png"};
    if (portrait) {
      // The portrait drawing leaves the page's top and bottom free: hp2xx
      // is given the whole plotter area, not only what is drawn.
      args.insert(args.end(), {"-x", "0", "-X", "7910", "-y", "0", "-Y", "10860"});
    } else {
      args.insert(args.end(), {"-r", "270"});
    }
    args.push_back(e.job);
    r = RunTool(hp2xx, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Ink2 rsvgPage = BlackAndWhite(e.dir + "/rsvg.png");
    const Ink2 popplerPage = BlackAndWhite(e.dir + "/poppler.png");
    const Ink2 hp2xxPage = BlackAndWhite(e.dir + "/hp2xx.png");
    const int width = static_cast<int>(std::lround((portrait ? 197.75 : 271.5) / 25.4 * kDpi));
    const int height = static_cast<int>(std::lround((portrait ? 271.5 : 197.75) / 25.4 * kDpi));
    for (const Ink2* page : {&rsvgPage, &popplerPage, &hp2xxPage}) {
      EXPECT_LE(std::abs(page->width - width), 3);
      EXPECT_LE(std::abs(page->height - height), 3);
    }
    // Within half a millimetre (3 pixels): the lines of both renderings of
    // the documents, and hp2xx's lines and its own stroke font's labels.
    EXPECT_GE(Agreement(rsvgPage, popplerPage, 1), 0.99);
    EXPECT_GE(Agreement(rsvgPage, hp2xxPage, 3), 0.98);
    EXPECT_GE(Agreement(popplerPage, hp2xxPage, 3), 0.98);
    // The tolerance is small: the same page 2 mm to the side is far off.
    const double shifted = std::min(Covered(rsvgPage, hp2xxPage, 12, 0, 3), Covered(hp2xxPage, rsvgPage, -12, 0, 3));
    EXPECT_LT(shifted, 0.6);
  }
}

// A real browser engine: headless Chromium's screenshot of the SVG looks
// like rsvg's rendering of it, both at twice the CSS 96 pixels to the inch.
TEST(Export, ABrowserShowsTheSvgAsRsvgDrawsIt) {
  REQUIRE_TOOL(rsvg, "rsvg-convert");
  REQUIRE_TOOL(chromium, "chromium");
  const Exported e = ExportDemo(false);
  RunResult r = RunTool(rsvg, {"-d", "192", "-p", "192", "-b", "white", "-o", e.dir + "/rsvg.png", e.svg});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The window in CSS pixels, the page's size rounded down.
  const int width = static_cast<int>(271.5 / 25.4 * 96);
  const int height = static_cast<int>(197.75 / 25.4 * 96);
  RunSpec spec;
  spec.args = {"--headless",
               "--no-sandbox",
               "--disable-gpu",
               "--disable-dev-shm-usage",
               "--hide-scrollbars",
               "--no-first-run",
               "--user-data-dir=" + e.dir + "/profile",
               "--force-device-scale-factor=2",
               "--window-size=" + std::to_string(width) + "," + std::to_string(height),
               "--screenshot=" + e.dir + "/browser.png",
               "file://" + e.svg};
  spec.env = {{"HOME", e.dir}};
  spec.timeoutSeconds = 120;
  r = RunProgram(chromium, spec);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Ink2 browser = BlackAndWhite(e.dir + "/browser.png");
  const Ink2 rsvgPage = BlackAndWhite(e.dir + "/rsvg.png");
  EXPECT_EQ(browser.width, 2 * width);
  EXPECT_EQ(browser.height, 2 * height);
  EXPECT_GE(Agreement(rsvgPage, browser, 1), 0.99);
}

}  // namespace

namespace {

// The labels' font: DejaVu Sans Mono from its file, never a fontconfig
// search; CIRCLES_EXPORT_FONT names another file.
RunResult ExportWith(const std::string& dir, std::vector<std::pair<std::string, std::string>> env,
                     const std::string& shell = {}) {
  RunSpec spec = shell.empty()
                     ? Headless({"--screen=trace:/dev/null", "--export=" + dir + "/page.svg",
                                 "--export=" + dir + "/page.pdf"})
                     : Headless({"-c", shell + "; exec \"$0\" --screen=trace:/dev/null --export=\"$1/page.svg\" "
                                                "--export=\"$1/page.pdf\"",
                                 CirclesBinary(), dir});
  for (auto& e : env) spec.env.push_back(std::move(e));
  return RunProgram(shell.empty() ? CirclesBinary() : "/bin/bash", spec);
}

TEST(ExportFont, ComesFromItsFileWhateverFontconfigSays) {
  const std::string plain = testsupport::MakeTempDir();
  ASSERT_EQ(ExportWith(plain, {}).exitCode, 0);
  const std::string svg = ReadFile(plain + "/page.svg"), pdf = ReadFile(plain + "/page.pdf");
  ASSERT_NE(pdf.find("DejaVuSansMono"), std::string::npos);
  const std::string empty = testsupport::MakeTempDir() + "/fonts.conf";
  testsupport::WriteFile(empty, "");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string shell;
  } cases[] = {
      {"an empty FONTCONFIG_FILE", {{"FONTCONFIG_FILE", empty}, {"FONTCONFIG_PATH", "/nonexistent"}}, {}},
      {"few free descriptors", {}, "ulimit -n 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testsupport::MakeTempDir();
    const RunResult r = ExportWith(dir, c.env, c.shell);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ReadFile(dir + "/page.svg") == svg);
    EXPECT_TRUE(ReadFile(dir + "/page.pdf") == pdf);
  }
  // Another face named by the variable is the one the labels get.
  const std::string other = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (::access(other.c_str(), R_OK) == 0) {
    const std::string dir = testsupport::MakeTempDir();
    const RunResult r = ExportWith(dir, {{"CIRCLES_EXPORT_FONT", other}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string otherPdf = ReadFile(dir + "/page.pdf");
    EXPECT_NE(otherPdf.find("DejaVuSans"), std::string::npos);
    EXPECT_EQ(otherPdf.find("DejaVuSansMono"), std::string::npos);
  }
}

TEST(ExportFont, ThatCannotBeReadEndsTheRunWith79BeforeAnyDocument) {
  const std::string fonts = testsupport::MakeTempDir();
  testsupport::WriteFile(fonts + "/text.ttf", "not a font at all\n");
  testsupport::WriteFile(fonts + "/empty.ttf", "");
  struct Case {
    std::string font;
    std::string said;
  } cases[] = {
      {"/nonexistent/DejaVuSansMono.ttf", "No such file or directory"},
      {fonts + "/text.ttf", "not a font FreeType can read (unknown file format)\n"},
      {fonts + "/empty.ttf", "not a font FreeType can read (unknown file format)\n"},
      {fonts, "not a font FreeType can read ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::string dir = testsupport::MakeTempDir();
    testsupport::WriteFile(dir + "/page.svg", "an earlier document");
    const RunResult r = ExportWith(dir, {{"CIRCLES_EXPORT_FONT", c.font}});
    EXPECT_EQ(r.exitCode, 79) << r.err;
    const std::string head = "circles: cannot open the export's font " + c.font + ": " + c.said;
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), 79)) << r.err;
    EXPECT_EQ(ReadFile(dir + "/page.svg"), "an earlier document");
    struct stat st {};
    EXPECT_NE(::stat((dir + "/page.pdf").c_str(), &st), 0);
  }
}

}  // namespace
