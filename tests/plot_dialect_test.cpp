// The plot job's languages from the built program: HP-GL/2 without the PCL
// wrapper, plain HP-GL for classic pen plotters (read back by hp2xx and by
// the job reader: the same lines and labels as the PCL job), and the page
// exported from any of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "plot/export/job_reader.h"
#include "plot/plot.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::JobInAFile;
using testsupport::RunProgram;
using testsupport::RunSpec;

// What the job draws, as the job reader reads it, without the pen widths
// (a classic plotter takes them from its pens).
std::vector<std::string> Drawn(const std::string& job) {
  plot::JobReader reader;
  reader.Feed(job);
  reader.Finish();
  std::vector<std::string> drawn;
  for (const plot::JobReader::Drawn& d : reader.Drawing()) {
    std::string item = d.kind == plot::JobReader::Drawn::Kind::Line ? "line " : "label ";
    item += std::to_string(d.pen) + " " + std::to_string(d.x1) + "," + std::to_string(d.y1) + " " +
            std::to_string(d.x2) + "," + std::to_string(d.y2);
    if (d.kind == plot::JobReader::Drawn::Kind::Label) {
      item += " " + std::to_string(d.charWidth) + "x" + std::to_string(d.charHeight) + " " + d.text;
    }
    drawn.push_back(item);
  }
  return drawn;
}

TEST(PlotDialect, Hpgl2IsThePclJobWithoutItsWrapper) {
  for (const bool portrait : {false, true}) {
    std::vector<std::string> args = {"--plot-dialect=HPGL2"};
    if (portrait) args.push_back("--portrait");
    const std::string golden = testsupport::Golden(portrait ? "demo-portrait.plt" : "demo-landscape.plt");
    const std::string job = JobInAFile(args);
    ASSERT_EQ(golden.rfind("\x1b" "E\x1b%0B", 0), 0u);
    ASSERT_EQ(golden.substr(golden.size() - 2), "\x1b" "E");
    EXPECT_TRUE(job == golden.substr(6, golden.size() - 8)) << job.substr(0, 40);
  }
}

// Plain HP-GL: only a classic plotter's instructions, each ended by ";",
// labels ended by ETX alone, no escape at all.
TEST(PlotDialect, PlainHpglHasOnlyWellFormedClassicInstructions) {
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--portrait"}}) {
    std::vector<std::string> args = {"--plot-dialect=HPGL"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string job = JobInAFile(args);
    ASSERT_FALSE(job.empty());
    EXPECT_EQ(job.find('\x1b'), std::string::npos);
    EXPECT_EQ(job.rfind("IN;IP;IW;VS20;SP1;", 0), 0u);
    EXPECT_EQ(job.substr(job.size() - 4), "SP0;");
    const std::set<std::string> classic = {"IN", "IP", "IW", "VS", "SP", "PU", "PD", "PA", "SI", "LB"};
    std::set<std::string> seen;
    std::size_t at = 0;
    std::size_t labels = 0;
    while (at < job.size()) {
      ASSERT_LE(at + 2, job.size());
      const std::string mnemonic = job.substr(at, 2);
      ASSERT_TRUE(classic.count(mnemonic) == 1) << mnemonic << " at " << at;
      seen.insert(mnemonic);
      at += 2;
      if (mnemonic == "LB") {
        const std::size_t end = job.find('\x03', at);
        ASSERT_NE(end, std::string::npos);
        for (std::size_t i = at; i < end; ++i) EXPECT_GE(static_cast<unsigned char>(job[i]), 0x20u);
        at = end + 1;
        ++labels;
        continue;
      }
      const std::size_t end = job.find(';', at);
      ASSERT_NE(end, std::string::npos) << mnemonic << " without its terminator";
      const std::string parameters = job.substr(at, end - at);
      EXPECT_EQ(parameters.find_first_not_of("0123456789,.-"), std::string::npos) << mnemonic << parameters;
      EXPECT_NE(parameters.rfind(',', 0), 0u) << mnemonic << parameters << ": an empty first parameter";
      at = end + 1;
    }
    EXPECT_EQ(labels, 4u);
    EXPECT_EQ(seen.count("SI"), 1u);
  }
}

// The pen a plotter with `pens` pens gets for each colour of `drawn`, in
// the order of their first use, pen 1 again after the last; colour 0 stays
// 0.
std::vector<std::string> OnPens(const std::vector<std::string>& drawn, int pens) {
  std::vector<std::string> colours;
  std::vector<std::string> mapped;
  for (const std::string& item : drawn) {
    const std::size_t start = item.find(' ') + 1;
    const std::size_t end = item.find(' ', start);
    const std::string colour = item.substr(start, end - start);
    std::string pen = "0";
    if (colour != "0") {
      std::size_t at = 0;
      while (at < colours.size() && colours[at] != colour) ++at;
      if (at == colours.size()) colours.push_back(colour);
      pen = std::to_string(at % static_cast<std::size_t>(pens) + 1);
    }
    mapped.push_back(item.substr(0, start) + pen + item.substr(end));
  }
  return mapped;
}

// The same lines and labels in every language; plain HP-GL draws them with
// the plotter's pens.
TEST(PlotDialect, EveryLanguageDrawsTheSameLinesAndLabels) {
  for (const char* orientation : {"", "--portrait"}) {
    SCOPED_TRACE(orientation);
    std::vector<std::string> base;
    if (*orientation != '\0') base.push_back(orientation);
    const std::vector<std::string> pcl = Drawn(JobInAFile(base));
    ASSERT_GT(pcl.size(), 200u);
    std::vector<std::string> args = base;
    args.push_back("--plot-dialect=HPGL2");
    EXPECT_TRUE(Drawn(JobInAFile(args)) == pcl) << "HPGL2";
    args.back() = "--plot-dialect=HPGL";
    EXPECT_TRUE(Drawn(JobInAFile(args)) == OnPens(pcl, 6)) << "HPGL";
  }
}

// --pens: the colours of the plain HP-GL job on that many pens, in the
// order of their first use; the PCL and HP-GL/2 jobs keep their bytes.
TEST(PlotDialect, ThePlainJobsColoursGoOntoThePlottersPens) {
  const std::vector<std::string> pcl = Drawn(JobInAFile({}));
  for (const int pens : {1, 2, 3, 4, 6, 8, 15, 255}) {
    SCOPED_TRACE(pens);
    const std::string job = JobInAFile({"--plot-dialect=HPGL", "--pens=" + std::to_string(pens)});
    EXPECT_TRUE(Drawn(job) == OnPens(pcl, pens));
    // No pen beyond the plotter's.
    for (std::size_t at = job.find("SP"); at != std::string::npos; at = job.find("SP", at + 2)) {
      EXPECT_LE(std::stoi(job.substr(at + 2)), pens) << job.substr(at, 8);
    }
  }
  // The demonstration: frame and axes (8) pen 1, ticks (7) pen 2, the
  // radical line's piece (2) pen 3, the circles (15) pen 4.
  const std::string job = JobInAFile({"--plot-dialect=HPGL"});
  std::string order;
  for (std::size_t at = job.find("SP"); at != std::string::npos; at = job.find("SP", at + 2)) {
    const std::string pen = job.substr(at + 2, job.find(';', at) - at - 2);
    if (order.find(" " + pen + " ") == std::string::npos) order += " " + pen + " ";
  }
  EXPECT_EQ(order, " 1  2  3  4  0 ");
  for (const std::vector<std::string>& language :
       {std::vector<std::string>{}, std::vector<std::string>{"--plot-dialect=HPGL2"}}) {
    std::vector<std::string> args = language;
    const std::string without = JobInAFile(args);
    args.push_back("--pens=3");
    EXPECT_TRUE(JobInAFile(args) == without);
  }
  EXPECT_TRUE(JobInAFile({"--pens=2"}) == testsupport::Golden("demo-landscape.plt"));
}

TEST(PlotDialect, ANumberOfPensOutsideOneTo255IsAUsageError) {
  // The usage status, as an unknown language gets it.
  const int usage = RunProgram(CirclesBinary(), testsupport::Headless({"--plot-dialect=nonsense"})).exitCode;
  ASSERT_NE(usage, 0);
  for (const char* value : {"0", "256", "", "six", "-1", "+6", "1e1", "6.0", "0x6", "1000"}) {
    SCOPED_TRACE(value);
    const std::string dir = testsupport::MakeTempDir();
    const auto r = RunProgram(
        CirclesBinary(),
        testsupport::Headless({"--plot=" + dir + "/job.plt", "--plot-dialect=HPGL", "--pens=" + std::string(value)}));
    EXPECT_EQ(r.exitCode, usage);
    EXPECT_EQ(r.err.rfind("circles: --pens=" + std::string(value) + ": the pens are a whole number from 1 to 255\n", 0),
              0u)
        << r.err;
    EXPECT_TRUE(testsupport::FolderNames(dir).empty());
  }
}

// hp2xx reads plain HP-GL: it takes every instruction of the job, and draws
// the PCL job's lines (once the rotation that an HP-GL/2 printer needs for
// the landscape page is taken out of that job: a classic plotter's own
// coordinate system is that landscape one).
TEST(PlotDialect, Hp2xxDrawsThePlainHpglJobAsThePclJob) {
  ASSERT_EQ(::access("/usr/bin/hp2xx", X_OK), 0) << "hp2xx is missing (scripts/setup installs it)";
  const std::string dir = testsupport::MakeTempDir();
  std::string pcl = JobInAFile({});
  const std::size_t rotation = pcl.find("RO90");
  ASSERT_NE(rotation, std::string::npos);
  pcl.erase(rotation, 4);
  testsupport::WriteFile(dir + "/pcl.plt", pcl);
  testsupport::WriteFile(dir + "/hpgl.plt", JobInAFile({"--plot-dialect=HPGL"}));
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "pcl" : "hpgl";
    RunSpec spec;
    spec.args = {"-m", "svg", "-f", dir + "/" + name + ".svg", dir + "/" + name + ".plt"};
    const auto r = RunProgram("/usr/bin/hp2xx", spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string report = r.out + r.err;
    // The PCL job's escape is what hp2xx passes over; the plain job has none.
    EXPECT_NE(report.find(i == 0 ? "HPGL command(s) ignored: 1\n" : "HPGL command(s) ignored: 0\n"),
              std::string::npos)
        << report;
    // The PCL job's pen 15 is none of hp2xx's: it says so 162 times. The
    // plain job's colours are on the plotter's first pens.
    EXPECT_NE(report.find(i == 0 ? "Unexpected event(s):  162\n" : "Unexpected event(s):  0\n"), std::string::npos)
        << report;
    // The paths alone: the pen widths are the job's, not the plotter's.
    const std::string svg = testsupport::ReadFile(dir + "/" + name + ".svg");
    for (std::size_t at = svg.find("<path d=\""); at != std::string::npos; at = svg.find("<path d=\"", at + 1)) {
      paths[i] += svg.substr(at, svg.find('"', at + 9) - at) + "\n";
    }
  }
  EXPECT_GT(paths[1].size(), 10000u);
  EXPECT_TRUE(paths[0] == paths[1]);
}

// hp2xx's picture of the plain job, as a user makes it: no pen that its
// plotter lacks, whatever the number of pens.
TEST(PlotDialect, Hp2xxFindsNoIllegalPenInThePlainJob) {
  ASSERT_EQ(::access("/usr/bin/hp2xx", X_OK), 0) << "hp2xx is missing (scripts/setup installs it)";
  for (const char* pens : {"--pens=6", "--pens=8", "--pens=1"}) {
    SCOPED_TRACE(pens);
    const std::string dir = testsupport::MakeTempDir();
    testsupport::WriteFile(dir + "/job.plt", JobInAFile({"--plot-dialect=HPGL", pens}));
    RunSpec spec;
    spec.args = {"-m", "png", "-f", dir + "/job.png", dir + "/job.plt"};
    const auto r = RunProgram("/usr/bin/hp2xx", spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string report = r.out + r.err;
    EXPECT_EQ(report.find("Illegal pen"), std::string::npos) << report;
    EXPECT_NE(report.find("Unexpected event(s):  0\n"), std::string::npos) << report;
    EXPECT_GT(testsupport::ReadFile(dir + "/job.png").size(), 1000u);
  }
}

// The page is the drawing's, whatever language the plotter gets.
TEST(PlotDialect, TheExportedPageIsTheSameInEveryLanguage) {
  std::string pages[3];
  int i = 0;
  for (const char* dialect : {"PCL", "HPGL2", "HPGL"}) {
    const std::string dir = testsupport::MakeTempDir();
    // The plain job's pens are the plotter's; the page keeps the colours.
    const auto r = RunProgram(
        CirclesBinary(),
        testsupport::Headless({"--screen=trace:/dev/null", "--plot=" + dir + "/job.plt",
                               std::string("--plot-dialect=") + dialect, "--pens=2", "--export=" + dir + "/page.svg"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    pages[i++] = testsupport::ReadFile(dir + "/page.svg");
  }
  ASSERT_GT(pages[0].size(), 1000u);
  EXPECT_TRUE(pages[1] == pages[0]);
  EXPECT_TRUE(pages[2] == pages[0]);
}

TEST(PlotDialect, AnUnknownLanguageIsAUsageError) {
  for (const char* value : {"HP-GL", "PCL5", "", "hpgl3"}) {
    const auto r = RunProgram(CirclesBinary(), testsupport::Headless({std::string("--plot-dialect=") + value}));
    EXPECT_EQ(r.exitCode, testsupport::kUsageStatus) << value;
    EXPECT_TRUE(testsupport::IsUsageError(
        r.err, "--plot-dialect=" + std::string(value) + ": the languages are PCL, HPGL2 and HPGL"))
        << r.err;
  }
}

}  // namespace

namespace {

// The fixed commands and a label in each language, at the channel.
TEST(PlotDialectCommands, EachLanguageWritesTheCommandsItsPlottersTake) {
  struct Case {
    plot::PlotDialect dialect;
    std::string bytes;
  } cases[] = {
      {plot::PlotDialect::Pcl, std::string("\x1b" "E\x1b%0BPW0.1SI,0.09,0.2PULBa\x03" "b\x1b" "c;\x03;SP0;\x1b" "E")},
      {plot::PlotDialect::Hpgl2, std::string("PW0.1SI,0.09,0.2PULBa\x03" "b\x1b" "c;\x03;SP0;")},
      {plot::PlotDialect::Hpgl, std::string("SI0.09,0.2;PU;LBabc;\x03SP0;")},
  };
  for (const Case& c : cases) {
    plot::ResetForTest();
    const std::string path = testsupport::MakeTempDir() + "/commands.plt";
    plot::SelectPlotChannelNamed(path);
    plot::SetPlotDialect(c.dialect);
    plot::SendPrinterPreamble();
    plot::PlotterWrite(plot::kThinPen);
    plot::PlotterWrite(plot::kCharacterSize);
    plot::PlotterWrite("PU");
    plot::PlotterLabel(std::string("a\x03" "b\x1b" "c;", 6));
    plot::PlotterWrite(plot::kPenAway);
    plot::PlotterWrite(plot::kPrinterReset);
    plot::FlushPlotChannel();
    EXPECT_EQ(testsupport::ReadFile(path), c.bytes);
  }
  plot::ResetForTest();
  EXPECT_EQ(plot::CurrentPlotDialect(), plot::PlotDialect::Pcl);
}

// In plain HP-GL a line's colour goes onto the plotter's pen: a new colour
// onto the next pen, round to pen 1 after the last, colour 0 onto no pen;
// each InitPlotter starts the count anew. The other languages write the
// colour.
TEST(PlotDialectCommands, PlainHpglLinesTakeThePlottersPens) {
  struct Case {
    plot::PlotDialect dialect;
    std::string bytes;
  } cases[] = {
      {plot::PlotDialect::Hpgl,
       "SP1;PD;PA1,1;SP2;PD;PA2,2;SP1;PD;PA3,3;SP0;PD;PA4,4;SP1;PD;PA5,5;"
       "IN;IP;IW;VS20;SP1;SP1;PD;PA6,6;"},
      {plot::PlotDialect::Hpgl2,
       "SP15;PD;PA1,1;SP3;PD;PA2,2;SP9;PD;PA3,3;SP0;PD;PA4,4;SP15;PD;PA5,5;"
       "IN;IP;IW;VS20;SP1SP3;PD;PA6,6;"},
  };
  for (const Case& c : cases) {
    plot::ResetForTest();
    const std::string path = testsupport::MakeTempDir() + "/pens.plt";
    plot::SelectPlotChannelNamed(path);
    plot::SetPlotDialect(c.dialect);
    plot::SetPlotterPens(2);
    plot::PlotEnabled = true;
    plot::PlotOrientation = plot::kPortrait;
    const std::int16_t colours[] = {15, 3, 9, 0, 15};
    std::int16_t at = 1;
    for (const std::int16_t colour : colours) {
      plot::PlotterLineTo({at, at}, colour);
      ++at;
    }
    plot::InitPlotter();
    plot::PlotterLineTo({at, at}, 3);
    plot::FlushPlotChannel();
    EXPECT_EQ(testsupport::ReadFile(path), c.bytes);
  }
  plot::ResetForTest();
  EXPECT_EQ(plot::PlotterPens(), plot::kDefaultPlotterPens);
}

TEST(PlotDialectCommands, NamesInAnyCase) {
  EXPECT_EQ(plot::PlotDialectNamed("pcl"), plot::PlotDialect::Pcl);
  EXPECT_EQ(plot::PlotDialectNamed("HpGl2"), plot::PlotDialect::Hpgl2);
  EXPECT_EQ(plot::PlotDialectNamed("HPGL"), plot::PlotDialect::Hpgl);
  EXPECT_FALSE(plot::PlotDialectNamed("HP-GL/2"));
}

}  // namespace
