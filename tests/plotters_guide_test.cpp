// The plotters guide (docs/plotters.md) against the built program: every
// command block it gives runs as the guide says, with its device, address
// and queue swapped for the tests' own (a plotter on a pseudo-terminal, one
// on a loopback port, a private CUPS server), and every line it shows the
// program saying is one the program says.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/cups_server.h"
#include "support/golden.h"
#include "support/markdown_blocks.h"
#include "support/png_decode.h"
#include "support/pty_plotter.h"
#include "support/run_binary.h"
#include "support/shell_example.h"
#include "support/tcp_plotter.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::CupsServer;
using testsupport::Golden;
using testsupport::Headless;
using testsupport::JobInAFile;
using testsupport::MakeTempDir;
using testsupport::MatchesGolden;
using testsupport::PathWithTheProgram;
using testsupport::PlotterSettings;
using testsupport::PtyPlotter;
using testsupport::QuickPlotter;
using testsupport::ReadFile;
using testsupport::Replaced;
using testsupport::RunExample;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;
using testsupport::SerialExampleSent;
using testsupport::SplitLines;
using testsupport::TcpPlotter;
using testsupport::TcpPlotterSettings;

const std::string kGuide = std::string(CIRCLES_SOURCE_DIR) + "/docs/plotters.md";

std::string GuideText() { return ReadFile(kGuide); }

// The guide's fenced blocks of one kind ("sh": commands a user copies,
// "text": what the program says), each as its lines.
std::vector<std::vector<std::string>> Blocks(const std::string& kind) {
  std::vector<std::vector<std::string>> blocks;
  for (const testsupport::FencedBlock& block : testsupport::FencedBlocks(GuideText())) {
    if (block.info == kind) blocks.push_back(SplitLines(block.text));
  }
  return blocks;
}

// The commands of the guide's shell blocks, block by block.
std::vector<std::vector<std::string>> CommandBlocks() {
  std::vector<std::vector<std::string>> commands;
  for (const std::vector<std::string>& block : Blocks("sh")) commands.push_back(testsupport::ShellCommands(block));
  return commands;
}

// Every command block of the guide, as the tests below run it.
const std::string kPensJob = "circles --batch --plot-dialect=HPGL --pens=8 --plot=job.plt";
const std::string kJob = "circles --batch --plot=job.plt";
const std::string kLookTurned = "hp2xx -r 270 -m png -f job.png job.plt";
const std::string kPortraitJob = "circles --batch --portrait --plot=job.plt";
const std::string kLook = "hp2xx -m png -f job.png job.plt";
const std::string kHpglJob = "circles --batch --plot-dialect=HPGL --plot=job.plt";
const std::string kWithThePage = "circles --batch --plot=job.plt --export=page.pdf";
const std::string kSerial = "CIRCLES_COM1=/dev/ttyUSB0 CIRCLES_COM1_MODE=9600,N,8,1,X circles --plot=COM1";
const std::string kQuery =
    "CIRCLES_COM1=/dev/ttyUSB0 CIRCLES_COM1_MODE=9600,N,8,1,Q circles --batch --plot-dialect=HPGL --plot=COM1";
const std::string kByName = "circles --batch --plot=socket://plotter.example.net";
const std::string kByIpv4 = "circles --batch --plot=socket://192.168.1.40:9100";
const std::string kByIpv6 = "circles --batch --plot=socket://[2001:db8::40]:9100";
const std::string kCups = "circles --batch --plot=cups:plotter";
const std::string kForEver = "CIRCLES_PLOT_PATIENCE=0 CIRCLES_COM1=/dev/ttyUSB0 circles --batch --plot=COM1";

TEST(PlottersGuide, ItsCommandBlocksAreEveryOneTheTestsRun) {
  const std::vector<std::vector<std::string>> run = {{kPensJob},
                                                     {kJob, kLookTurned},
                                                     {kPortraitJob, kLook},
                                                     {kHpglJob, kLook},
                                                     {kWithThePage},
                                                     {kSerial},
                                                     {kQuery},
                                                     {kByName, kByIpv4, kByIpv6},
                                                     {kCups},
                                                     {kForEver}};
  EXPECT_EQ(CommandBlocks(), run);
}

// The pens a job selects, in the order of their first selection.
std::vector<std::string> PensOf(const std::string& job) {
  std::vector<std::string> pens;
  const std::regex pen("SP[0-9]+;?");
  for (auto it = std::sregex_iterator(job.begin(), job.end(), pen); it != std::sregex_iterator(); ++it) {
    std::string p = it->str();
    if (p.back() == ';') p.pop_back();
    if (std::find(pens.begin(), pens.end(), p) == pens.end()) pens.push_back(p);
  }
  return pens;
}

// A plain HP-GL job for a plotter with 8 pens: the drawing's four colours on
// pens 1 to 4, in the order the job first uses them, as with the default 6.
TEST(PlottersGuide, APlainHpglJobHasTheDrawingsColoursOnThePlottersFirstPens) {
  const std::string dir = MakeTempDir();
  const RunResult r = RunExample(kPensJob, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string job = ReadFile(dir + "/job.plt");
  EXPECT_EQ(job.rfind("IN;IP;IW;VS20;SP1;", 0), 0u) << job.substr(0, 40);
  EXPECT_EQ(job.find('\x1b'), std::string::npos);
  EXPECT_EQ(PensOf(job), (std::vector<std::string>{"SP1", "SP2", "SP3", "SP4", "SP0"}));
  EXPECT_TRUE(job == JobInAFile({"--plot-dialect=HPGL"})) << "8 pens or 6: the same job for four colours";
  // The HP-GL/2 job carries the colours as its pens.
  EXPECT_EQ(PensOf(Golden("demo-landscape.plt")),
            (std::vector<std::string>{"SP1", "SP8", "SP7", "SP2", "SP15", "SP0"}));
}

struct LookCase {
  const char* name;
  std::string job;                // the command that writes job.plt
  std::string look;               // the hp2xx command
  std::vector<std::string> args;  // the job's options, for the job to set it against
  bool wide;                      // the picture wider than high
};

class PlottersGuideLook : public testing::TestWithParam<LookCase> {};

// hp2xx shows each job upright, as the guide says: the report at the top
// left, the landscape pictures wider than high, the portrait one higher.
TEST_P(PlottersGuideLook, Hp2xxShowsTheJobUpright) {
  const LookCase& c = GetParam();
  const std::string dir = MakeTempDir();
  const RunResult job = RunExample(c.job, dir);
  ASSERT_EQ(job.exitCode, 0) << job.err;
  EXPECT_EQ(job.out + job.err, "");
  EXPECT_TRUE(ReadFile(dir + "/job.plt") == JobInAFile(c.args));
  const RunResult shown = RunExample(c.look, dir);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const testsupport::RgbPicture picture = testsupport::DecodePngRgb(ReadFile(dir + "/job.png"));
  ASSERT_GT(picture.height, 60);
  ASSERT_GT(picture.width, 60);
  EXPECT_EQ(picture.width > picture.height, c.wide) << picture.width << " x " << picture.height;
  EXPECT_GT(InkInBand(picture, true), 100);
  EXPECT_GT(InkInBand(picture, true), 10 * InkInBand(picture, false));
  // What hp2xx says about the job: the PCL switch once (the escape byte
  // itself behind the words) and pen 15 at every selection for the PCL job,
  // neither for plain HP-GL.
  const std::string said = shown.out + shown.err;
  const bool pcl = c.args.empty() || c.args[0] != "--plot-dialect=HPGL";
  EXPECT_EQ(said.find("invalid escape ESC\x1b%") != std::string::npos, pcl) << said;
  std::size_t replaced = 0;
  for (std::size_t at = said.find("Illegal pen number 15: replaced by 7"); at != std::string::npos;
       at = said.find("Illegal pen number 15: replaced by 7", at + 1)) {
    ++replaced;
  }
  EXPECT_EQ(replaced, pcl ? 162u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Jobs, PlottersGuideLook,
                         testing::Values(LookCase{"Landscape", kJob, kLookTurned, {}, true},
                                         LookCase{"Portrait", kPortraitJob, kLook, {"--portrait"}, false},
                                         LookCase{"PlainHpgl", kHpglJob, kLook, {"--plot-dialect=HPGL"}, true}),
                         [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST(PlottersGuide, TheJobAndThePageComeFromOneRun) {
  const std::string dir = MakeTempDir();
  const RunResult r = RunExample(kWithThePage, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", ReadFile(dir + "/job.plt")));
  const std::string pdf = ReadFile(dir + "/page.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << pdf.substr(0, 20);
}

// The plotter on a USB serial adapter is one on a pseudo-terminal here.
// Without --batch the run waits for its key, and the end of its standard
// input is one; the screen is a picture in a file.
TEST(PlottersGuide, ASerialPlotterGetsTheJobBeforeTheKey) {
  const PtyPlotter plotter(QuickPlotter());
  const termios before = plotter.Line();
  RunSpec spec = Headless({});
  spec.env = {{"CIRCLES_SCREEN", "png:screen.png"}};
  ASSERT_TRUE(SerialExampleSent(kSerial, plotter, Golden("demo-landscape.plt").size(), MakeTempDir(), spec));
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", plotter.Received()));
  EXPECT_TRUE(testsupport::SameLineSettings(before, plotter.Line()))
      << testsupport::DescribeLine(before) << " before, " << testsupport::DescribeLine(plotter.Line()) << " after";
}

TEST(PlottersGuide, APenPlotterAskedForItsRoomGetsPlainHpglAndNoMore) {
  PlotterSettings settings = QuickPlotter();
  settings.answersBufferQuery = true;
  const PtyPlotter plotter(settings);
  const std::string expected = JobInAFile({"--plot-dialect=HPGL"});
  ASSERT_TRUE(SerialExampleSent(kQuery, plotter, expected.size(), MakeTempDir()));
  EXPECT_TRUE(plotter.Received() == expected) << "the queries are no part of the job";
  EXPECT_GT(plotter.QueriesAnswered(), 0u);
  EXPECT_EQ(plotter.Overrun(), 0u);
}

// A patience of 0 waits for ever: a plotter that is busy when the line
// opens (XOFF before the first byte) is waited for, without a word, and
// gets the whole job.
TEST(PlottersGuide, APatienceOfNoneWaitsForAPlotterThatHoldsTheLine) {
  PlotterSettings settings = QuickPlotter();
  settings.holdAtStart = 1;
  PtyPlotter plotter(settings);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = RunExample(Replaced(kForEver, "/dev/ttyUSB0", plotter.Path()), MakeTempDir());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string expected = Golden("demo-landscape.plt");
  ASSERT_TRUE(plotter.WaitForJob(expected.size(), 20)) << plotter.ReceivedSize() << " of " << expected.size();
  EXPECT_TRUE(plotter.Received() == expected);
  EXPECT_GE(took, 0.9) << "the run did not wait for the plotter";
}

// The three forms of a network plotter's name: a name that resolves to the
// loopback (the port given here, since the tests' plotter cannot have
// 9100), an IPv4 address and an IPv6 one in brackets.
TEST(PlottersGuide, ANetworkPlotterGetsTheJobByNameAndByAddress) {
  const auto port = [](const TcpPlotter& plotter) { return std::to_string(plotter.Port()); };
  TcpPlotter byName;
  TcpPlotter byIpv4;
  TcpPlotterSettings six;
  six.ipv6 = true;
  TcpPlotter byIpv6(six);
  const std::vector<std::pair<const TcpPlotter*, std::string>> runs = {
      {&byName, Replaced(kByName, "socket://plotter.example.net", "socket://localhost:" + port(byName))},
      {&byIpv4, Replaced(kByIpv4, "socket://192.168.1.40:9100", byIpv4.Address())},
      {&byIpv6, Replaced(kByIpv6, "socket://[2001:db8::40]:9100", byIpv6.Address())},
  };
  for (const auto& [plotter, command] : runs) {
    SCOPED_TRACE(command);
    testsupport::ExpectTheNetworkPlotterGetsTheDemonstration(command, *plotter);
  }
}

TEST(PlottersGuide, ACupsQueueGetsTheJobRawAndItsIdIsSaid) {
  testsupport::ExpectTheCupsQueueGetsTheDemonstration(kCups);
}

// ------------------------------------------- what the guide shows it saying

// The lines the guide shows the program saying: those of its text blocks,
// and the code spans that start as the program's own lines do.
std::vector<std::string> ShownLines() {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& block : Blocks("text")) lines.insert(lines.end(), block.begin(), block.end());
  bool inBlock = false;
  for (const std::string& line : SplitLines(GuideText())) {
    if (line.rfind("```", 0) == 0) inBlock = !inBlock;
    if (inBlock) continue;
    for (std::size_t open = line.find('`'); open != std::string::npos;) {
      const std::size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string span = line.substr(open + 1, close - open - 1);
      if (span.rfind("circles: ", 0) == 0) lines.push_back(span);
      open = line.find('`', close + 1);
    }
  }
  return lines;
}

// A line as it is compared: every number (a run of digits, with a fraction)
// and the runtime error's offset as "#", so that the guide's example values
// stand for the ones a run has.
std::string Shape(const std::string& line) {
  static const std::regex offset("0x[0-9A-F]+");
  static const std::regex number("[0-9]+(\\.[0-9]+)?");
  return std::regex_replace(std::regex_replace(line, offset, "0x#"), number, "#");
}

// Names a run uses, each with the guide's name for it.
using Names = std::vector<std::pair<std::string, std::string>>;

// What runs said, line by line, their own names put back to the guide's.
class Said {
 public:
  explicit Said(Names names) : names_(std::move(names)) {}
  void Add(const std::string& text) {
    // A status line is redrawn over itself: each drawing is a line.
    for (const std::string& line : SplitLines(Replaced(text, "\r", "\n"))) {
      std::string shown = line;
      for (const auto& [from, to] : names_) shown = Replaced(shown, from, to);
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      shapes_.insert(Shape(shown));
    }
  }
  bool Has(const std::string& line) const { return shapes_.count(Shape(line)) == 1; }

 private:
  Names names_;
  std::set<std::string> shapes_;
};

// Each line of the guide that `belongs` picks is one the runs said.
void ExpectShown(const Said& said, bool (*belongs)(const std::string&)) {
  std::size_t checked = 0;
  for (const std::string& line : ShownLines()) {
    if (!belongs(line)) continue;
    ++checked;
    EXPECT_TRUE(said.Has(line)) << "the program does not say: " << line;
  }
  EXPECT_GT(checked, 0u);
}

bool OfANetworkPlotter(const std::string& line) { return line.find("socket://") != std::string::npos; }
bool OfACupsQueue(const std::string& line) {
  return line.find("CUPS") != std::string::npos || line.find("sent to plotter as job") != std::string::npos;
}
bool OfADevice(const std::string& line) { return !OfANetworkPlotter(line) && !OfACupsQueue(line); }

RunResult RunBatch(std::vector<std::string> args, Names env = {}) {
  RunSpec spec = Headless({"--batch"});
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = std::move(env);
  spec.unsetEnv.insert(spec.unsetEnv.end(), {"CIRCLES_COM1", "CIRCLES_COM1_MODE", "CIRCLES_LPT1", "CIRCLES_LPT3",
                                             "CIRCLES_PLOT_PATIENCE", "CUPS_SERVER"});
  return RunProgram(CirclesBinary(), spec);
}

// Serial lines, ports and the prompt. The device the guide names is a path
// of the test's own (one that is not there) or the pseudo-terminal.
TEST(PlottersGuideSays, WhatItShowsOfDevicesAndSerialLines) {
  const std::string missing = MakeTempDir() + "/ttyUSB0";
  PtyPlotter plotter(QuickPlotter());
  // Busy when the line opens, and for good: XOFF before the first byte.
  PlotterSettings holding = QuickPlotter();
  holding.holdAtStart = 60;
  holding.neverXon = true;
  PtyPlotter held(holding);
  PtyPlotter silent(QuickPlotter());
  PlotterSettings answering = QuickPlotter();
  answering.answersBufferQuery = true;
  answering.queryAnswer = "xyz\r";
  PtyPlotter wrong(answering);
  Said said({{missing, "/dev/ttyUSB0"},
             {plotter.Path(), "/dev/ttyUSB0"},
             {held.Path(), "/dev/ttyUSB0"},
             {silent.Path(), "/dev/ttyUSB0"},
             {wrong.Path(), "/dev/ttyUSB0"}});
  const auto add = [&](const RunResult& r, int status) {
    EXPECT_EQ(r.exitCode, status) << r.err;
    said.Add(r.err);
  };
  // A port's default device (one this machine does not have).
  add(RunBatch({"--plot=LPT3"}), ENOENT);
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", missing}}), ENOENT);
  add(RunBatch({"--plot=CON"}), ENXIO);
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", missing}, {"CIRCLES_COM1_MODE", "9600,N,8"}}), EINVAL);
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", missing}, {"CIRCLES_PLOT_PATIENCE", "abc"}}), EINVAL);
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", plotter.Path()}, {"CIRCLES_COM1_MODE", "9600,E,7,1"}}), EINVAL);
  // A plotter that holds the line for good: the waiting line after 2 s,
  // then given up.
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", held.Path()}, {"CIRCLES_PLOT_PATIENCE", "3"}}), ETIMEDOUT);
  // Asked for its room: a plotter that does not answer, one that answers
  // what is no number.
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", silent.Path()}, {"CIRCLES_COM1_MODE", "9600,N,8,1,Q"}}), ETIMEDOUT);
  add(RunBatch({"--plot=COM1"}, {{"CIRCLES_COM1", wrong.Path()}, {"CIRCLES_COM1_MODE", "9600,N,8,1,Q"}}), EPROTO);
  ExpectShown(said, OfADevice);

  // The prompt, as the guide shows it (behind the 4 blanks of its block),
  // on standard output.
  std::string prompt;
  for (const std::string& line : SplitLines(GuideText())) {
    if (line.rfind("     Geben Sie", 0) == 0 || line.rfind("     z.B.", 0) == 0) {
      prompt += (prompt.empty() ? "" : "\n") + line.substr(4);
    }
  }
  ASSERT_NE(prompt.find('\n'), std::string::npos) << "the guide shows no prompt of two lines";
  RunSpec typed = Headless({"--batch", "--plot"});
  typed.input = "NUL\n";
  const RunResult r = RunProgram(CirclesBinary(), typed);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(prompt), std::string::npos) << r.out;
}

// Network plotters on loopback ports; the status line on a terminal that
// script(1) gives the run.
TEST(PlottersGuideSays, WhatItShowsOfNetworkPlotters) {
  Said said(Names{{"no-such-plotter.invalid", "plotter.example.net"}});
  const auto add = [&](const RunResult& r, std::vector<int> statuses) {
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), r.exitCode), statuses.end()) << r.exitCode << " " << r.err;
    said.Add(r.err);
  };
  add(RunBatch({"--plot=socket://no-such-plotter.invalid"}), {ENXIO});
  add(RunBatch({"--plot=socket://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort())}), {ECONNREFUSED});
  add(RunBatch({"--plot=socket://::1"}), {EINVAL});
  {
    TcpPlotterSettings settings;
    settings.resetAfter = 1000;
    settings.receiveBuffer = 2048;
    // The write that meets the reset fails with it, or with the pipe it
    // broke: the line the guide shows is the reset's.
    for (int attempt = 0; attempt < 3; ++attempt) {
      TcpPlotter plotter(settings);
      const RunResult r = RunBatch({"--plot=" + plotter.Address()});
      add(r, {ECONNRESET, EPIPE});
      if (r.exitCode == ECONNRESET) break;
    }
  }
  {
    TcpPlotterSettings settings;
    settings.bytesPerSecond = 3000;
    settings.receiveBuffer = 2048;
    TcpPlotter plotter(settings);
    RunSpec spec = Headless({"-q", "-e", "-c", "circles --batch --plot=" + plotter.Address(), "/dev/null"});
    spec.env = {{"PATH", PathWithTheProgram()}, {"SHELL", "/bin/sh"}};
    const RunResult r = RunProgram("/usr/bin/script", spec);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(" left"), std::string::npos) << r.out;
    said.Add(r.out);
  }
  ExpectShown(said, OfANetworkPlotter);
}

// A CUPS server of the test's own, and places where none is.
TEST(PlottersGuideSays, WhatItShowsOfCupsQueues) {
  CupsServer server;
  if (const std::string why = server.Start(); !why.empty()) GTEST_SKIP() << why;
  const std::string nowhere = MakeTempDir() + "/cups.sock";
  Said said({{server.Socket(), "/run/cups/cups.sock"},
             {nowhere, "/run/cups/cups.sock"},
             {"no-such-printhost.invalid", "printhost"},
             {"\"nosuch\"", "\"plotter\""},
             {"\"closed\"", "\"plotter\""}});
  const auto add = [&](const RunResult& r, int status) {
    EXPECT_EQ(r.exitCode, status) << r.err;
    said.Add(r.err);
  };
  add(RunBatch({"--plot=cups:plotter"}, {{"CUPS_SERVER", server.Socket()}}), 0);
  add(RunBatch({"--plot=cups:nosuch"}, {{"CUPS_SERVER", server.Socket()}}), ENOENT);
  add(RunBatch({"--plot=cups:closed"}, {{"CUPS_SERVER", server.Socket()}}), EBUSY);
  add(RunBatch({"--plot=cups:plotter"}, {{"CUPS_SERVER", nowhere}}), ECONNREFUSED);
  add(RunBatch({"--plot=cups:plotter"}, {{"CUPS_SERVER", "no-such-printhost.invalid"}}), ENXIO);
  ExpectShown(said, OfACupsQueue);
}

}  // namespace
