// The whole demonstration from the built program, against the golden files
// in tests/golden (made by scripts/update-golden and checked by eye).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "support/golden.h"
#include "support/png_decode.h"
#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunSpec;
using testsupport::Golden;
using testsupport::Headless;
using testsupport::SplitLines;

TEST(DemoRun, TraceIsTheWholeRunInOrder) {
  const auto r = RunProgram(CirclesBinary(), Headless({"--screen=trace:-"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(testsupport::MatchesGolden("demo.trace", r.out));

  // What the golden file holds, read back as the run's parts.
  const auto lines = SplitLines(r.out);
  ASSERT_GT(lines.size(), 30u);
  EXPECT_EQ(lines[0], "InitGraph");
  EXPECT_EQ(lines[1], "ClearDevice");
  // The frame (0, 473)-(639, 8) in colour 8.
  const std::vector<std::string> frame = {"MoveTo 0 473", "SetColor 8", "LineTo 639 473", "SetColor 8",
                                          "LineTo 639 8", "SetColor 8", "LineTo 0 8",     "SetColor 8",
                                          "LineTo 0 473"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 11), frame);
  // The axes.
  const std::vector<std::string> axes = {"MoveTo 0 237", "SetColor 8", "LineTo 639 237",
                                         "MoveTo 354 473", "SetColor 8", "LineTo 354 8"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 11, lines.begin() + 17), axes);
  // 96 ticks in colour 7, each a move and a line.
  std::size_t i = 17;
  int ticks = 0;
  while (i + 2 < lines.size() && lines[i + 1] == "SetColor 7") {
    EXPECT_EQ(lines[i].rfind("MoveTo ", 0), 0u);
    EXPECT_EQ(lines[i + 2].rfind("LineTo ", 0), 0u);
    ++ticks;
    i += 3;
  }
  EXPECT_EQ(ticks, 96);
  EXPECT_EQ(lines[17], "MoveTo 354 238");  // the first: the major tick at the origin
  // The radical line piece in colour 2.
  EXPECT_EQ(lines[i], "SetColor 2");
  EXPECT_EQ(lines[i + 1].rfind("Line ", 0), 0u);
  i += 2;
  // Both circles: a move and 81 lines in colour 15 each.
  for (const char* start : {"MoveTo 562 228", "MoveTo 371 254"}) {
    EXPECT_EQ(lines[i], start);
    ++i;
    for (int k = 0; k < 81; ++k, i += 2) {
      EXPECT_EQ(lines[i], "SetColor 15");
      EXPECT_EQ(lines[i + 1].rfind("Line ", 0), 0u);
    }
  }
  // The report at the top left, then the end marker and the end.
  const std::vector<std::string> tail = {
      "SetColor 15",
      "OutTextXY 1 0 \"Schnitt zweier Kreise: M1(1.600/0.400) R1 7.200   M2(-4.800/-0.700) R2 5.500\"",
      "OutTextXY 1 10 \"2 Schnittpunkte:  Punkt1:(-2.346/-5.622)    Punkt2:(-4.130/4.759)\"",
      "OutTextXY 1 20 \"Weltgrenzen: X von -15.0 bis  12.0   Y von -10.0 bis   9.7\"",
      "OutTextXY 1 30 \"1 Einheit entspricht 1.000  cm\"",
      "SetColor 8",
      "Line 629 469 629 449",
      "Line 629 449 609 449",
      "Line 609 449 609 469",
      "Line 609 469 629 469",
      "Line 629 469 609 449",
      "Line 609 469 629 449",
      "CloseGraph"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()), tail);
}

TEST(DemoRun, PngIsTheGoldenPicture) {
  const std::string path = testsupport::MakeTempDir() + "/demo.png";
  const auto r = RunProgram(CirclesBinary(), Headless({"--screen=png:" + path}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string png = ReadFile(path);
  const auto got = testsupport::DecodePng(png);
  if (!CIRCLES_OWN_GLYPHS_BUILT) {
    EXPECT_TRUE(testsupport::MatchesGoldenPicture("demo.png", png));
  } else {
    // Built with the program's own glyphs: the picture is the golden one but
    // for the report's four text lines at the top (rows 0 to 39).
    const auto golden = testsupport::DecodePng(testsupport::Golden("demo.png"));
    ASSERT_EQ(got.size(), golden.size());
    std::size_t differing = 0;
    for (std::size_t i = 40 * 640; i < got.size(); ++i) differing += got[i] != golden[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
  }
  // Colours as drawn: white circles and text, green radical line, light grey
  // ticks, dark grey frame, axes and end marker, on black.
  std::map<int, int> count;
  for (auto c : got) ++count[c];
  EXPECT_EQ(count.size(), 5u);
  for (int c : {0, 2, 7, 8, 15}) EXPECT_GT(count[c], 0) << c;
  // Compressed for speed, the file may be larger than zlib's best effort
  // (the golden file's), at most twice as large.
  EXPECT_LE(png.size(), 2 * Golden("demo.png").size());
}

TEST(DemoRun, PlotJobsAreTheGoldenStreamsInBothOrientations) {
  const std::string dir = testsupport::MakeTempDir();
  for (const auto& [option, golden] : std::vector<std::pair<std::string, std::string>>{
           {"", "demo-landscape.plt"}, {"--portrait", "demo-portrait.plt"}}) {
    std::vector<std::string> args = {"--screen=trace:/dev/null", "--plot=" + dir + "/" + golden};
    if (!option.empty()) args.push_back(option);
    const auto r = RunProgram(CirclesBinary(), Headless(args));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string job = ReadFile(dir + "/" + golden);
    EXPECT_TRUE(testsupport::MatchesGolden(golden, job));
    // Without plotting, the same run draws the same screen.
    EXPECT_EQ(job.rfind("\x1b" "E\x1b%0BIN;IP;IW;VS20;SP1", 0), 0u);
    EXPECT_EQ(job.substr(job.size() - 6), "SP0;\x1b" "E");
    EXPECT_NE(job.find("SI,0.09,0.2PU;PA20,"), std::string::npos);
    EXPECT_NE(job.find("LBSchnitt zweier Kreise: M1(1.600/0.400) R1 7.200   M2(-4.800/-0.700) R2 5.500\x03;"),
              std::string::npos);
  }
}

// hp2xx must take both jobs: it runs to the end and ignores only the PCL
// escape that switches a printer to HP-GL/2 (hp2xx reads plain HP-GL). Its
// one kind of unexpected event is a pen above its carousel of 8 (the
// circles' pen 15), which it replaces by pen 7, as a plotter would.
TEST(DemoRun, Hp2xxAcceptsBothJobs) {
  ASSERT_EQ(::access("/usr/bin/hp2xx", X_OK), 0) << "hp2xx is missing (scripts/setup installs it)";
  const std::string dir = testsupport::MakeTempDir();
  for (const std::string golden : {"demo-landscape.plt", "demo-portrait.plt"}) {
    testsupport::WriteFile(dir + "/" + golden, Golden(golden));
    RunSpec spec;
    spec.args = {"-m", "svg", "-f", dir + "/out.svg", dir + "/" + golden};
    const auto r = RunProgram("/usr/bin/hp2xx", spec);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string report = r.out + r.err;
    EXPECT_NE(report.find("HPGL command(s) ignored: 1\n"), std::string::npos) << report;
    std::size_t illegalPens = 0;
    for (std::size_t at = report.find("Illegal pen number 15:"); at != std::string::npos;
         at = report.find("Illegal pen number 15:", at + 1)) {
      ++illegalPens;
    }
    EXPECT_EQ(illegalPens, 162u);
    EXPECT_NE(report.find("Unexpected event(s):  162\n"), std::string::npos) << report;
    const std::string svg = ReadFile(dir + "/out.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_GT(svg.size(), 10000u);
  }
}

TEST(DemoRun, KeysTypedDuringTheDrawingDoNotEndTheRun) {
  testsupport::Child child = testsupport::StartProgram(CirclesBinary(), Headless({"--screen=trace:/dev/null"}));
  testsupport::Feed(child, "typed ahead");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(testsupport::StillRunning(child));
  testsupport::Feed(child, "k");
  const auto started = std::chrono::steady_clock::now();
  while (testsupport::StillRunning(child) && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto r = testsupport::FinishProgram(child, 10);
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
