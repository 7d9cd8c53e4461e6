// The manual page circles(1): it renders without a warning, it follows the
// program's own --help, which comes from the option table (every option,
// every environment variable and the exit statuses that --help names), and
// every example it gives runs as the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen/graphics.h"
#include "support/golden.h"
#include "support/png_decode.h"
#include "support/pty_plotter.h"
#include "support/run_binary.h"
#include "support/screen_session.h"
#include "support/shell_example.h"
#include "support/tcp_plotter.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Golden;
using testsupport::Headless;
using testsupport::JobInAFile;
using testsupport::MakeTempDir;
using testsupport::MatchesGolden;
using testsupport::ReadFile;
using testsupport::Replaced;
using testsupport::RunExample;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;
using testsupport::SerialExampleSent;
using testsupport::SplitLines;

const std::string kPage = std::string(CIRCLES_SOURCE_DIR) + "/docs/circles.1";

// The page as man shows it: plain ASCII, lines long enough that no word is
// broken.
RunResult Rendered() {
  RunSpec spec;
  spec.args = {"--warnings", "-l", kPage};
  spec.env = {{"MANWIDTH", "1000"}, {"LC_ALL", "C"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}};
  spec.unsetEnv = {"MAN_KEEP_FORMATTING", "MANOPT"};
  return RunProgram("/usr/bin/man", spec);
}

// The lines of one section (a heading at the left margin, in capitals).
std::vector<std::string> Section(const std::string& page, const std::string& name) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : SplitLines(page)) {
    if (!line.empty() && line[0] != ' ') {
      in = line == name;
      continue;
    }
    if (in) lines.push_back(line);
  }
  return lines;
}

// The tags of a section's paragraphs: what stands at the paragraph indent,
// split at ", " and at the gap before the paragraph's text.
std::set<std::string> Tags(const std::vector<std::string>& section) {
  std::set<std::string> tags;
  const std::string indent(7, ' ');
  for (const std::string& line : section) {
    if (line.rfind(indent, 0) != 0 || line.size() <= indent.size() || line[indent.size()] == ' ') continue;
    std::string head = line.substr(indent.size());
    // A tag shorter than the indent has the text after one blank or more.
    std::size_t end = head.find("  ");
    if (head.size() > indent.size() && head[indent.size() - 1] == ' ') end = std::min(end, indent.size() - 1);
    head = head.substr(0, end);
    for (std::size_t start = 0;;) {
      const std::size_t comma = head.find(", ", start);
      tags.insert(head.substr(start, comma == std::string::npos ? comma : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
  }
  return tags;
}

std::string Help() {
  const RunResult help = RunProgram(CirclesBinary(), Headless({"--help"}));
  EXPECT_EQ(help.exitCode, 0);
  return help.out;
}

TEST(ManualPage, RendersWithoutWarnings) {
  RunSpec groff;
  groff.args = {"-man", "-ww", "-z", kPage};
  const RunResult g = RunProgram("/usr/bin/groff", groff);
  EXPECT_EQ(g.exitCode, 0);
  EXPECT_EQ(g.err, "");
  const RunResult man = Rendered();
  EXPECT_EQ(man.exitCode, 0);
  EXPECT_EQ(man.err, "");
  EXPECT_EQ(man.out.rfind("CIRCLES(1)", 0), 0u) << man.out.substr(0, 200);
  // The footer names the program's version ("circles 0.2" for 0.2.x).
  const std::vector<std::string> lines = SplitLines(man.out);
  ASSERT_FALSE(lines.empty());
  const std::string footer = lines.back().substr(0, lines.back().find("  "));
  const RunResult version = RunProgram(CirclesBinary(), Headless({"--version"}));
  EXPECT_EQ(version.out.rfind(footer, 0), 0u) << footer << " / " << version.out;
  EXPECT_GT(footer.size(), std::string("circles ").size()) << footer;
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SCREEN DRIVERS", "PLOT CHANNEL",
                              "ENVIRONMENT", "EXIT STATUS", "FILES", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_FALSE(Section(man.out, section).empty()) << section;
  }
}

// Each option --help shows is a tag of the page's OPTIONS, in each of its
// forms ("--plot[=FILE]" is "--plot" and "--plot=FILE"; the value's name may
// differ), and stands in its SYNOPSIS.
TEST(ManualPage, HasEveryOptionOfTheHelp) {
  const std::string page = Rendered().out;
  // The page's tags by the option's name: "--plot" and "--plot=" for
  // "--plot" and "--plot=FILE".
  std::set<std::string> tags;
  for (const std::string& tag : Tags(Section(page, "OPTIONS"))) {
    const std::size_t equals = tag.find('=');
    tags.insert(equals == std::string::npos ? tag : tag.substr(0, equals + 1));
  }
  // The synopsis's options by name: "[--plot[=FILE]]" is "--plot".
  std::set<std::string> synopsis;
  for (const std::string& line : Section(page, "SYNOPSIS")) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      word.erase(0, word.find_first_not_of('['));
      synopsis.insert(word.substr(0, word.find_first_of("=[]")));
    }
  }
  std::vector<std::string> forms;  // as the tags are taken
  std::vector<std::string> names;  // for the synopsis
  for (const std::string& line : SplitLines(Help())) {
    if (line.rfind("  -", 0) != 0) continue;
    const std::string head = line.substr(2, line.find("  ", 2) - 2);
    for (std::size_t start = 0;;) {
      const std::size_t comma = head.find(", ", start);
      const std::string spelling = head.substr(start, comma == std::string::npos ? comma : comma - start);
      const std::size_t bracket = spelling.find("[=");
      const std::size_t equals = spelling.find('=');
      const std::string name = spelling.substr(0, std::min(bracket, equals));
      if (name != "-h") names.push_back(name);
      if (bracket != std::string::npos) forms.push_back(name);
      forms.push_back(equals == std::string::npos ? name : name + "=");
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
  }
  ASSERT_GE(names.size(), 2u) << "no options found in --help";
  for (const std::string& f : forms) EXPECT_EQ(tags.count(f), 1u) << f << " is not an option of the manual page";
  for (const std::string& n : names) EXPECT_EQ(synopsis.count(n), 1u) << n << " is not in the synopsis";
}

// "CIRCLES_COMn" in --help is CIRCLES_COM1 ... CIRCLES_COM4 in the page:
// a digit of the page's name stands for the help's n.
std::string WithN(std::string name) {
  for (char& c : name) {
    if (c >= '1' && c <= '9') c = 'n';
  }
  return name;
}

// The paragraph of the help that starts with `head`: its lines joined, the
// indent of the lines after the first taken out.
std::string HelpParagraph(const std::vector<std::string>& help, const std::string& head) {
  std::string text;
  for (const std::string& line : help) {
    if (!text.empty() && line.rfind("  ", 0) == 0 && line.find_first_not_of(' ') == 2) {
      text += " " + line.substr(2);
    } else if (!text.empty()) {
      break;
    } else if (line.rfind(head, 0) == 0) {
      text = line;
    }
  }
  return text;
}

TEST(ManualPage, NamesTheEnvironmentAndTheExitStatusesOfTheHelp) {
  const std::vector<std::string> help = SplitLines(Help());
  ASSERT_GE(help.size(), 2u);
  const std::string environment = HelpParagraph(help, "Environment: ");
  const std::string exits = HelpParagraph(help, "Exit status: ");
  ASSERT_EQ(environment.rfind("Environment: ", 0), 0u) << environment;
  EXPECT_EQ(exits.rfind("Exit status: ", 0), 0u) << exits;
  EXPECT_NE(exits.find("see circles(1)"), std::string::npos) << exits;

  std::set<std::string> helpNames;
  std::string names = environment.substr(std::string("Environment: ").size());
  if (!names.empty() && names.back() == '.') names.pop_back();
  for (std::size_t start = 0;;) {
    const std::size_t comma = names.find(", ", start);
    helpNames.insert(names.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  std::set<std::string> pageNames;
  const std::string page = Rendered().out;
  for (const std::string& tag : Tags(Section(page, "ENVIRONMENT"))) {
    std::istringstream words(tag);
    for (std::string word; words >> word;) {
      if (word.rfind("CIRCLES_", 0) == 0 || word == "NO_COLOR") pageNames.insert(WithN(word));
    }
  }
  EXPECT_EQ(helpNames, pageNames);
  // The variables are CIRCLES_COM1 to CIRCLES_COM4, and so on.
  for (const char* name : {"CIRCLES_SCREEN", "CIRCLES_COM1", "CIRCLES_COM4", "CIRCLES_COM1_MODE", "CIRCLES_LPT1",
                           "CIRCLES_MODULE_DIR", "CIRCLES_TERMINAL_GRAPHICS", "CIRCLES_EXPORT_FONT", "NO_COLOR"}) {
    EXPECT_NE(page.find(name), std::string::npos) << name;
  }

  const std::set<std::string> statuses = Tags(Section(page, "EXIT STATUS"));
  for (const char* status : {"0", "1", "64", "101", "200", "205", "207", "N"}) {
    EXPECT_EQ(statuses.count(status), 1u) << status;
  }
  for (const char* status : {"0 ", "1 ", "64 ", "101 "}) EXPECT_NE(exits.find(status), std::string::npos) << status;
  // The numbers that also are runtime errors are named in both.
  for (const char* shared : {"EPERM", "ENONET", "ENETUNREACH"}) {
    EXPECT_NE(exits.find(shared), std::string::npos) << shared;
    EXPECT_NE(page.find(shared), std::string::npos) << shared;
  }
}

// The page's examples of the result are what the program writes: the
// report's text and the JSON object of the demonstration, line for line.
TEST(ManualPage, TheResultsExamplesAreThoseOfTheProgram) {
  const std::vector<std::string> section = Section(Rendered().out, "RESULT");
  const std::string indent(7, ' ');
  // The example lines: from the first line starting `first` to the first
  // after it that is `last`, the page's indent taken off.
  const auto example = [&](const std::string& first, const std::string& last) {
    std::string text;
    bool in = false;
    for (const std::string& line : section) {
      const std::string shown = line.rfind(indent, 0) == 0 ? line.substr(indent.size()) : line;
      if (!in && shown.rfind(first, 0) == 0) in = true;
      if (!in) continue;
      text += shown + "\n";
      if (shown == last) break;
    }
    return text;
  };
  const RunResult text = RunProgram(CirclesBinary(), Headless({"--batch"}));
  EXPECT_EQ(example("Schnitt zweier Kreise", "1 Einheit entspricht 1.000  cm"), text.out);
  const RunResult json = RunProgram(CirclesBinary(), Headless({"--batch", "--report=json"}));
  EXPECT_EQ(example("{", "}"), json.out);
}

// Every line of --help fits a terminal of 80 columns.
TEST(ManualPage, TheHelpFitsEightyColumns) {
  for (const std::string& line : SplitLines(Help())) EXPECT_LE(line.size(), 80u) << line;
}

// ------------------------------------------------------- the examples

// A line of the page's source as man shows it: roff's escapes for the
// minus, the backslash, the quote and the fixed space read, font changes
// and the zero-width escapes left out.
std::string Unescaped(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == '-') {
      out += '-';
    } else if (c == 'e') {
      out += '\\';
    } else if (c == '~') {
      out += ' ';
    } else if (c == 'f' && i + 1 < line.size()) {
      ++i;  // \fB, \fI, \fR, \fP
    } else if (c == '(' && line.compare(i + 1, 2, "dq") == 0) {
      out += '"';
      i += 2;
    } else if (c != '&' && c != 'c') {
      out += '\\';
      out += c;
    }
  }
  return out;
}

// The displays (.EX to .EE) of a section of the page's source, each as its
// lines, unescaped.
std::vector<std::vector<std::string>> Displays(const std::string& section) {
  std::ifstream in(kPage);
  std::vector<std::vector<std::string>> displays;
  bool inSection = false;
  bool inDisplay = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      inSection = line == ".SH " + section;
    } else if (inSection && line == ".EX") {
      inDisplay = true;
      displays.emplace_back();
    } else if (line == ".EE") {
      inDisplay = false;
    } else if (inSection && inDisplay) {
      displays.back().push_back(Unescaped(line));
    }
  }
  return displays;
}

// The commands of the page's EXAMPLES as a shell reads them: a line that
// ends in a backslash goes on in the next.
std::vector<std::string> ExampleCommands() {
  std::vector<std::string> commands;
  for (const std::vector<std::string>& display : Displays("EXAMPLES")) {
    const std::vector<std::string> shell = testsupport::ShellCommands(display);
    commands.insert(commands.end(), shell.begin(), shell.end());
  }
  return commands;
}

// The page's source as running text, unescaped: for an example in a
// paragraph.
std::string PageText() {
  std::ifstream in(kPage);
  std::string text;
  for (std::string line; std::getline(in, line);) text += Unescaped(line) + "\n";
  return text;
}

// Every example command of the page, as each test below runs it.
const std::string kDemonstration = "circles";
const std::string kFromAScript = "circles --batch --screen=png:scene.png --plot=scene.plt --export=scene.pdf";
const std::string kOwnCircles = "circles --batch --circle1=0,0,2 --circle2=4,0,2 --fit --screen=trace:- | grep Punkt";
const std::string kResultText = "circles --batch --circle1=0,0,2 --circle2=4,0,2 --fit";
const std::string kResultJson =
    "circles --batch --report=json --circle1=0,0,2 --circle2=3,0,2 | python3 -c 'import json, sys, decimal; "
    "[print(p[\"x\"], p[\"y\"]) for p in json.load(sys.stdin, parse_float=decimal.Decimal)[\"points\"]]'";
const std::string kSerialAdapter = "CIRCLES_COM1=/dev/ttyUSB0 CIRCLES_COM1_MODE=9600,N,8,1,X circles --plot=COM1";
const std::string kNetworkPlotter = "circles --batch --plot=socket://plotter.example:9100";
const std::string kPenPlotter =
    "CIRCLES_COM1=/dev/ttyUSB0 CIRCLES_COM1_MODE=9600,N,8,1,Q circles --batch --plot-dialect=HPGL --plot=COM1";
const std::string kCupsQueue = "circles --batch --plot=cups:plotter";
const std::string kJobToLookAt = "circles --batch --plot=job.plt";
const std::string kLookAtTheJob = "hp2xx -r 270 -m png -f job.png job.plt";

TEST(ManualPageExamples, AreEveryOneTheTestsRun) {
  const std::vector<std::string> run = {kDemonstration, kFromAScript,   kOwnCircles, kResultText,
                                        kResultJson,    kSerialAdapter, kNetworkPlotter, kPenPlotter,
                                        kCupsQueue,     kJobToLookAt,   kLookAtTheJob};
  EXPECT_EQ(ExampleCommands(), run);
}

// The demonstration's picture as this build draws it (DemoRun holds it
// against the golden picture, with the glyphs the build has).
std::string DemonstrationPicture() {
  const std::string path = MakeTempDir() + "/demo.png";
  const RunResult r = RunProgram(CirclesBinary(), Headless({"--batch", "--screen=png:" + path}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string png = ReadFile(path);
  EXPECT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  return png;
}

// "circles" alone: the demonstration on the terminal (there is no display
// here), ended by a key. A build without the screen modules has neither
// window nor terminal, and there the page says auto is none.
TEST(ManualPageExamples, TheDemonstrationShowsOnTheTerminalAndEndsWithAKey) {
  const std::string dir = MakeTempDir();
  if (!platform::ScreenModulesBuilt()) {
    const RunResult r = RunExample(kDemonstration, dir);
    EXPECT_EQ(r.exitCode, 1);
    const std::string end = "BGI Error: Graphics not initialized (use InitGraph)\n" + testsupport::kNoScreenHint;
    EXPECT_TRUE(r.err.size() >= end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0) << r.err;
    return;
  }
  const testsupport::TerminalRun run = testsupport::RunExampleOnATerminal(kDemonstration, dir);
  ASSERT_TRUE(run.started) << "tmux did not start";
  ASSERT_TRUE(run.pictureShown) << run.screen;
  ASSERT_TRUE(run.ended) << run.screen;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(run.terminalGivenBack);
}

TEST(ManualPageExamples, AScriptGetsThePictureThePlotJobAndThePdf) {
  const std::string dir = MakeTempDir();
  const RunResult r = RunExample(kFromAScript, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(ReadFile(dir + "/scene.png") == DemonstrationPicture());
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", ReadFile(dir + "/scene.plt")));
  const std::string pdf = ReadFile(dir + "/scene.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << pdf.substr(0, 20);
  // The landscape page, 271.5 x 197.75 mm in points.
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 769.606299 560.551181 ]"), std::string::npos);
}

TEST(ManualPageExamples, OwnCirclesReportTheirPointFromTheTrace) {
  const RunResult r = RunExample(kOwnCircles, MakeTempDir());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "OutTextXY 1 10 \"Die Kreise beruehren einander im Punkt: (2.000/0.000)\"\n");
}

// The report's text on standard output, and the points of the JSON as
// decimals, every digit the report gives.
TEST(ManualPageExamples, TheResultComesAsTextAndAsJson) {
  RunResult r = RunExample(kResultText, MakeTempDir());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[1], "Die Kreise beruehren einander im Punkt: (2.000/0.000)");
  r = RunExample(kResultJson, MakeTempDir());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const RunResult json =
      RunProgram(CirclesBinary(), Headless({"--batch", "--report=json", "--circle1=0,0,2", "--circle2=3,0,2"}));
  const std::vector<std::string> points = SplitLines(r.out);
  ASSERT_EQ(points.size(), 2u) << r.out;
  for (const std::string& point : points) {
    const std::string x = point.substr(0, point.find(' ')), y = point.substr(point.find(' ') + 1);
    EXPECT_NE(json.out.find("{\"x\": " + x + ", \"y\": " + y + "}"), std::string::npos) << point << "\n" << json.out;
  }
}

// The USB serial adapter is a plotter on a pseudo-terminal here, quicker
// than 9600 baud; the run without --batch waits for a key, and the end of
// its standard input is one.
TEST(ManualPageExamples, ASerialPlotterGetsTheJob) {
  const testsupport::PtyPlotter plotter(testsupport::QuickPlotter());
  const std::string dir = MakeTempDir();
  RunSpec spec = Headless({});
  spec.env = {{"CIRCLES_SCREEN", "png:screen.png"}};
  ASSERT_TRUE(SerialExampleSent(kSerialAdapter, plotter, Golden("demo-landscape.plt").size(), dir, spec));
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", plotter.Received()));
  EXPECT_TRUE(ReadFile(dir + "/screen.png") == DemonstrationPicture());
}

TEST(ManualPageExamples, ANetworkPlotterGetsTheJobAndAnEndWithoutAReset) {
  const testsupport::TcpPlotter plotter;
  testsupport::ExpectTheNetworkPlotterGetsTheDemonstration(
      Replaced(kNetworkPlotter, "socket://plotter.example:9100", plotter.Address()), plotter);
}

// A pen plotter without flow control that answers the buffer query.
TEST(ManualPageExamples, APenPlotterGetsPlainHpglAsMuchAsItSaysItTakes) {
  testsupport::PlotterSettings settings = testsupport::QuickPlotter();
  settings.answersBufferQuery = true;
  const testsupport::PtyPlotter plotter(settings);
  const std::string expected = JobInAFile({"--plot-dialect=HPGL"});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.find('\x1b'), std::string::npos) << "plain HP-GL has no PCL escape";
  ASSERT_TRUE(SerialExampleSent(kPenPlotter, plotter, expected.size(), MakeTempDir()));
  EXPECT_TRUE(plotter.Received() == expected);
  EXPECT_GT(plotter.QueriesAnswered(), 0u);
  EXPECT_EQ(plotter.Overrun(), 0u);
}

// The queue "plotter" of a CUPS server of the test's own.
TEST(ManualPageExamples, ACupsQueueGetsTheJobRaw) {
  testsupport::ExpectTheCupsQueueGetsTheDemonstration(kCupsQueue);
}

// hp2xx reads the job; turned by 270 degrees the landscape page stands
// upright: wider than high, the report at the top left.
TEST(ManualPageExamples, Hp2xxShowsTheJobUpright) {
  const std::string dir = MakeTempDir();
  const RunResult job = RunExample(kJobToLookAt, dir);
  ASSERT_EQ(job.exitCode, 0) << job.err;
  EXPECT_EQ(job.out + job.err, "");
  EXPECT_TRUE(MatchesGolden("demo-landscape.plt", ReadFile(dir + "/job.plt")));
  const RunResult shown = RunExample(kLookAtTheJob, dir);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const testsupport::RgbPicture picture = testsupport::DecodePngRgb(ReadFile(dir + "/job.png"));
  ASSERT_GT(picture.height, 60);
  EXPECT_GT(picture.width, picture.height);
  EXPECT_GT(testsupport::InkInBand(picture, true), 100);
  EXPECT_GT(testsupport::InkInBand(picture, true), 10 * testsupport::InkInBand(picture, false));
}

// The examples in the running text: a png run that ends at the end of its
// input, the prompt for the plot file's name, and addr2line on the offset of
// a runtime error.
TEST(ManualPageExamples, ThoseInTheTextRunAsTheySay) {
  const std::string page = PageText();
  const std::string pngRun = "circles --screen=png:out.png </dev/null";
  ASSERT_NE(page.find(pngRun), std::string::npos);
  const std::string dir = MakeTempDir();
  const RunResult png = RunExample(pngRun, dir);
  EXPECT_EQ(png.exitCode, 0) << png.err;
  EXPECT_TRUE(ReadFile(dir + "/out.png") == DemonstrationPicture());

  // The prompt, as the page shows it, on standard output before the job.
  const std::vector<std::vector<std::string>> prompts = Displays("OPTIONS");
  ASSERT_EQ(prompts.size(), 1u);
  std::string prompt;
  for (const std::string& line : prompts[0]) prompt += (prompt.empty() ? "" : "\n") + line;
  RunSpec asked = Headless({});
  asked.input = "\n";
  const RunResult typed = RunExample("circles --batch --plot", dir, asked);
  EXPECT_EQ(typed.exitCode, 0) << typed.err;
  const std::size_t at = typed.out.find(prompt);
  EXPECT_NE(at, std::string::npos) << typed.out.substr(0, 200);
  EXPECT_LT(at, typed.out.find("\x1b" "E"));

  // "addr2line -f -e circles 0xOFFSET" names the function and its line.
  const std::string addr2line = "addr2line -f -e circles 0x";
  ASSERT_NE(page.find(addr2line), std::string::npos);
  const RunResult failed = RunProgram(CirclesBinary(), Headless({"--batch", "--plot=" + dir + "/no-folder/job.plt"}));
  ASSERT_EQ(failed.exitCode, 2) << failed.err;
  const std::string line = testsupport::LastLine(failed.err);
  const std::size_t hex = line.find(" at 0x") + 6;
  const std::string offset = line.substr(hex, line.rfind('.') - hex);
  const RunResult named = RunExample(Replaced(addr2line, "circles", "'" + CirclesBinary() + "'") + offset, dir);
  EXPECT_EQ(named.exitCode, 0) << named.err;
  const std::vector<std::string> lines = SplitLines(named.out);
  ASSERT_EQ(lines.size(), 2u) << named.out;
  EXPECT_NE(lines[0], "??");
  EXPECT_EQ(lines[1].find("??"), std::string::npos) << lines[1];
}

}  // namespace
