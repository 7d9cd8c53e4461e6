// The manual page circles(1): it renders without a warning, and it follows
// the program's own --help, which comes from the option table: every option,
// every environment variable and the exit statuses that --help names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Headless;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::RunSpec;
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

}  // namespace
