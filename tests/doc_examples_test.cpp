// The commands a user copies from the README and the user guides work as
// shown. In a ```console block every line that starts with "$ " is a
// command (a line ending in a backslash goes on in the next), and the lines
// under it are what it prints, standard output and standard error as a
// terminal shows them. Each block runs in a folder of its own, its commands
// in their order, through sh with the built program first on PATH (and
// examples/ of the source tree at hand, as in the tree itself). Every
// command exits with 0 (one that shows a failure ends in
// `echo "status $?"`); one shown without output prints nothing and makes
// the files it names. The devices the documents name are stand-ins of the
// test's own: a pen plotter on a pseudo-terminal for /dev/ttyUSB0, a
// network plotter on a loopback port for socket://plotter.example:9100, a
// private CUPS server for cups:QUEUE; each must get a whole job. A command
// that waits for a key runs on a terminal of its own and gets one. A
// ```make block is a makefile that make runs to its targets. A picture the
// documents show is the one their command draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/graphics.h"
#include "support/cups_server.h"
#include "support/markdown_blocks.h"
#include "support/png_decode.h"
#include "support/pty_plotter.h"
#include "support/run_binary.h"
#include "support/screen_session.h"
#include "support/shell_example.h"
#include "support/tcp_plotter.h"

namespace {

using testsupport::FencedBlock;
using testsupport::ReadFile;
using testsupport::Replaced;
using testsupport::SplitLines;

const std::string kSource = CIRCLES_SOURCE_DIR;

// The documents a user reads first, and the names they give to devices.
const std::vector<std::string> kDocuments = {"README.md", "docs/usage.md", "docs/screens.md", "docs/building.md"};
const std::string kSerialDevice = testsupport::kDocumentsSerialDevice;
const std::string kNetworkPlotter = "socket://plotter.example:9100";
const std::string kCupsQueue = "cups:";

// One command of a console block: where it starts, its text as the shell
// gets it, and the lines shown under it.
struct Command {
  std::size_t line = 0;
  std::string text;
  std::vector<std::string> shown;
};

// The commands of a console block; a line before the first command is a
// fault of the document, said in `fault`.
std::vector<Command> Commands(const FencedBlock& block, std::string& fault) {
  std::vector<Command> commands;
  bool goesOn = false;
  std::size_t line = block.line;
  for (const std::string& text : SplitLines(block.text)) {
    ++line;
    if (goesOn) {
      commands.back().text += "\n" + text;
    } else if (text.rfind("$ ", 0) == 0) {
      commands.push_back({line, text.substr(2), {}});
    } else if (commands.empty()) {
      fault = "line " + std::to_string(line) + " stands before the block's first command: " + text;
      return {};
    } else {
      commands.back().shown.push_back(text);
      continue;
    }
    goesOn = !text.empty() && text.back() == '\\';
  }
  return commands;
}

// The words of a command line, split at blanks (the documents quote none
// of the files they name).
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Whether a plot channel's name is a device or a plotter rather than a file.
bool IsDeviceName(std::string name) {
  if (name == "-" || name.rfind("/dev/", 0) == 0 || name.rfind("socket://", 0) == 0 || name.rfind("cups:", 0) == 0) {
    return true;
  }
  if (!name.empty() && name.back() == ':') name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  static const std::set<std::string> kDevices = {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2",
                                                 "LPT3", "PRN",  "AUX",  "NUL",  "CON"};
  return kDevices.count(name) == 1;
}

// The files a command names as the program's outputs.
std::vector<std::string> NamedFiles(const std::string& command) {
  std::vector<std::string> files;
  for (const std::string& word : Words(command)) {
    for (const std::string_view option : {"--plot=", "--export=", "--screen=png:", "--screen=trace:"}) {
      if (word.rfind(option, 0) != 0) continue;
      const std::string name = word.substr(option.size());
      if (!IsDeviceName(name)) files.push_back(name);
    }
  }
  return files;
}

// A command that runs the program to its key wait: no --batch, no input of
// its own, and not one that only prints.
bool WaitsForAKey(const std::string& command) {
  const std::vector<std::string> words = Words(command);
  const auto has = [&](const std::string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  return has("circles") && !has("--batch") && !has("--help") && !has("--version") &&
         command.find('<') == std::string::npos;
}

// A plot job that came whole: it ends with the pen put away (and, inside
// PCL, the reset after it).
bool IsWholeJob(const std::string& job) {
  const auto endsWith = [&](const std::string& end) {
    return job.size() >= end.size() && job.compare(job.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith("SP0;") || endsWith("SP0;\x1b" "E");
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The pictures a document shows, by their file names, as paths of the
// source tree.
std::vector<std::string> Pictures(const std::string& document, const std::string& text) {
  const std::string folder = std::filesystem::path(document).parent_path().string();
  std::vector<std::string> pictures;
  const std::regex image(R"(!\[[^\]]*\]\(([^)\s]+\.png)\))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), image); it != std::sregex_iterator(); ++it) {
    pictures.push_back((folder.empty() ? "" : folder + "/") + (*it)[1].str());
  }
  return pictures;
}

// Whether a file is there and holds something.
bool MadeAFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

// Whether two PNG files hold the same pixels (the program compresses for
// speed, a picture in the tree may be compressed harder).
bool SamePicture(const std::string& a, const std::string& b) {
  const std::vector<std::uint8_t> pixels = testsupport::DecodePng(ReadFile(a));
  return !pixels.empty() && pixels == testsupport::DecodePng(ReadFile(b));
}

// A folder for a block's commands, with the source tree's examples/ in it.
std::string BlockFolder() {
  const std::string dir = testsupport::MakeTempDir();
  std::filesystem::create_directory_symlink(kSource + "/examples", dir + "/examples");
  return dir;
}

// Runs one command in `dir` as the document shows it and checks what it did.
void RunCommand(const Command& shownCommand, const std::string& dir, const std::vector<std::string>& pictures) {
  std::string command = shownCommand.text;
  std::string shown = Joined(shownCommand.shown);
  testsupport::RunSpec spec = testsupport::Headless({});

  std::unique_ptr<testsupport::PtyPlotter> serial;
  if (command.find(kSerialDevice) != std::string::npos) {
    testsupport::PlotterSettings settings = testsupport::QuickPlotter();
    settings.answersBufferQuery = command.find(",Q") != std::string::npos;
    serial = std::make_unique<testsupport::PtyPlotter>(settings);
    command = Replaced(command, kSerialDevice, serial->Path());
    shown = Replaced(shown, kSerialDevice, serial->Path());
  }
  std::unique_ptr<testsupport::TcpPlotter> network;
  if (command.find(kNetworkPlotter) != std::string::npos) {
    network = std::make_unique<testsupport::TcpPlotter>();
    command = Replaced(command, kNetworkPlotter, network->Address());
    shown = Replaced(shown, kNetworkPlotter, network->Address());
  }
  std::unique_ptr<testsupport::CupsServer> cups;
  if (command.find(kCupsQueue) != std::string::npos) {
    cups = std::make_unique<testsupport::CupsServer>();
    if (const std::string why = cups->Start(); !why.empty()) {
      std::cout << "not run without a CUPS server of the test's own (" << why << "): " << command << "\n";
      return;
    }
    spec.env.emplace_back("CUPS_SERVER", cups->Socket());
  }

  int exitCode = -1;
  std::string output;
  if (WaitsForAKey(command)) {
    if (!platform::ScreenModulesBuilt()) {
      std::cout << "not run in a build without the window and terminal: " << command << "\n";
      return;
    }
    const testsupport::TerminalRun run = testsupport::RunExampleOnATerminal(command, dir, spec.env);
    ASSERT_TRUE(run.started) << "tmux did not start";
    ASSERT_TRUE(run.ended) << "it did not end with a key: " << command << "\n" << run.screen;
    EXPECT_TRUE(run.terminalGivenBack) << command;
    exitCode = run.exitCode;
    output = run.output;
  } else {
    const testsupport::RunResult r = testsupport::RunExample("exec 2>&1\n" + command, dir, spec);
    ASSERT_FALSE(r.timedOut) << command;
    exitCode = r.exitCode;
    output = r.out;
  }
  EXPECT_EQ(exitCode, 0) << command << "\n" << output;
  EXPECT_EQ(output, shown) << command;

  // A command shown with its output may show a failure; one shown without
  // makes what it names.
  for (const std::string& file : NamedFiles(command)) {
    const std::string path = file.front() == '/' ? file : dir + "/" + file;
    if (!shown.empty() && !MadeAFile(path)) continue;
    EXPECT_TRUE(MadeAFile(path)) << command << " made no " << file;
    for (const std::string& picture : pictures) {
      if (std::filesystem::path(picture).filename() != std::filesystem::path(file).filename()) continue;
      // The program's own glyphs draw other text pixels.
      if (CIRCLES_OWN_GLYPHS_BUILT) continue;
      EXPECT_TRUE(SamePicture(path, kSource + "/" + picture)) << picture << " is not what " << command << " draws";
    }
  }
  if (serial) {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return IsWholeJob(serial->Received()); }, 10))
        << "the plotter on the serial line has " << serial->ReceivedSize() << " bytes";
  }
  if (network) {
    ASSERT_TRUE(network->WaitForEnd(10)) << "the network plotter's connection did not end";
    EXPECT_TRUE(network->EndedCleanly());
    EXPECT_TRUE(IsWholeJob(network->Received())) << network->Received().size() << " bytes";
  }
  if (cups) {
    std::smatch id;
    ASSERT_TRUE(std::regex_search(output, id, std::regex("as job [^ ]+-([0-9]+)\n"))) << output;
    std::string job;
    ASSERT_TRUE(cups->WaitForJob(std::stoi(id[1].str()), 20, job)) << cups->JobFiles() << "\n" << cups->Log();
    EXPECT_TRUE(IsWholeJob(job)) << job.size() << " bytes";
  }
}

// The makefile's first rule's targets, made by one run of make.
void RunMakefile(const FencedBlock& block) {
  const std::string dir = BlockFolder();
  testsupport::WriteFile(dir + "/Makefile", block.text);
  const testsupport::RunResult r = testsupport::RunExample("make", dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string rule = SplitLines(block.text).front();
  for (std::string target : Words(rule.substr(0, rule.find(':')))) {
    if (target == "&") continue;
    EXPECT_TRUE(MadeAFile(dir + "/" + target)) << "make made no " << target;
  }
}

class DocExamples : public testing::TestWithParam<std::string> {};

TEST_P(DocExamples, RunAsShown) {
  const std::string document = GetParam();
  const std::string text = ReadFile(kSource + "/" + document);
  ASSERT_FALSE(text.empty()) << document << " cannot be read";
  const std::vector<std::string> pictures = Pictures(document, text);
  for (const std::string& picture : pictures) {
    EXPECT_TRUE(std::filesystem::exists(kSource + "/" + picture)) << document << " shows " << picture;
  }
  for (const FencedBlock& block : testsupport::FencedBlocks(text)) {
    SCOPED_TRACE(document + ":" + std::to_string(block.line));
    ASSERT_TRUE(block.closed) << "the code block is not closed";
    if (block.info == "console") {
      std::string fault;
      const std::vector<Command> commands = Commands(block, fault);
      ASSERT_EQ(fault, "");
      ASSERT_FALSE(commands.empty()) << "a console block without a command";
      const std::string dir = BlockFolder();
      for (const Command& command : commands) {
        SCOPED_TRACE(document + ":" + std::to_string(command.line));
        RunCommand(command, dir, pictures);
        if (HasFatalFailure()) return;
      }
    } else if (block.info == "make") {
      RunMakefile(block);
    } else {
      // A command shown outside a console block would be run by nobody.
      for (const std::string& line : SplitLines(block.text)) {
        EXPECT_NE(line.rfind("$ ", 0), 0u) << "a command outside a console block: " << line;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocExamples, testing::ValuesIn(kDocuments),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           name.erase(std::remove_if(name.begin(), name.end(),
                                                     [](unsigned char c) { return !std::isalnum(c); }),
                                      name.end());
                           return name;
                         });

// The README's picture is the demonstration as the program draws it.
TEST(DocPictures, TheReadmeShowsTheDemonstration) {
  if (CIRCLES_OWN_GLYPHS_BUILT) GTEST_SKIP() << "the program's own glyphs draw other text pixels";
  const std::string dir = testsupport::MakeTempDir();
  const testsupport::RunResult r = testsupport::RunProgram(
      testsupport::CirclesBinary(), testsupport::Headless({"--batch", "--screen=png:" + dir + "/demo.png"}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(SamePicture(dir + "/demo.png", kSource + "/docs/demo.png"));
  const std::vector<std::string> pictures = Pictures("README.md", ReadFile(kSource + "/README.md"));
  EXPECT_NE(std::find(pictures.begin(), pictures.end(), "docs/demo.png"), pictures.end());
}

}  // namespace
