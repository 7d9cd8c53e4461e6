// The code a user copies from the library's guide is the code the tests
// build: every code block of docs/library.md names the file it is copied
// from and is that file, byte for byte, and the minimal client in the
// library's manual (plot/plot.h) is examples/minimal/square.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/markdown_blocks.h"

namespace {

const std::string kSource = CIRCLES_SOURCE_DIR;
constexpr std::string_view kMarkerOpen = "<!-- file: ";
constexpr std::string_view kMarkerClose = " -->";

std::optional<std::string> ReadSource(const std::string& relative) {
  std::ifstream in(kSource + "/" + relative, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fenced code block: where it opens (1-based), the file its marker names
// ("" without one) and its text, each line ended by a newline.
struct CodeBlock {
  std::size_t line = 0;
  std::string file;
  std::string text;
  bool closed = false;
};

// The marker is the line right above the fence.
std::vector<CodeBlock> CodeBlocks(const std::string& markdown) {
  std::vector<CodeBlock> blocks;
  for (const testsupport::FencedBlock& fenced : testsupport::FencedBlocks(markdown)) {
    CodeBlock block{fenced.line, "", fenced.text, fenced.closed};
    const std::string& above = fenced.above;
    if (above.rfind(kMarkerOpen, 0) == 0 && above.size() > kMarkerOpen.size() + kMarkerClose.size() &&
        above.compare(above.size() - kMarkerClose.size(), kMarkerClose.size(), kMarkerClose) == 0) {
      block.file = above.substr(kMarkerOpen.size(), above.size() - kMarkerOpen.size() - kMarkerClose.size());
    }
    blocks.push_back(block);
  }
  return blocks;
}

// Where two texts part, for the failure message.
std::string FirstDifference(const std::string& shown, const std::string& file) {
  const std::vector<std::string> a = Lines(shown);
  const std::vector<std::string> b = Lines(file);
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string x = i < a.size() ? a[i] : "(nothing)";
    const std::string y = i < b.size() ? b[i] : "(nothing)";
    if (x != y) return "line " + std::to_string(i + 1) + ":\n  guide: " + x + "\n  file:  " + y;
  }
  return "the same lines, other line ends";
}

TEST(GuideCopies, EveryCodeBlockOfTheLibraryGuideIsTheFileItNames) {
  const std::optional<std::string> guide = ReadSource("docs/library.md");
  ASSERT_TRUE(guide) << kSource << "/docs/library.md cannot be read";
  const std::vector<CodeBlock> blocks = CodeBlocks(*guide);
  ASSERT_FALSE(blocks.empty());
  std::set<std::string> shown;
  for (const CodeBlock& block : blocks) {
    SCOPED_TRACE("docs/library.md:" + std::to_string(block.line));
    ASSERT_TRUE(block.closed) << "the code block is not closed";
    ASSERT_NE(block.file, "") << "no <!-- file: PATH --> line right above the code block";
    const std::optional<std::string> file = ReadSource(block.file);
    ASSERT_TRUE(file) << block.file << " cannot be read";
    EXPECT_TRUE(block.text == *file) << block.file << " and its copy in the guide differ at "
                                     << FirstDifference(block.text, *file);
    shown.insert(block.file);
  }
  // The minimal client's folder is shown whole: whoever copies the blocks
  // has every file the tests build.
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples/minimal")) {
    const std::string file = "examples/minimal/" + entry.path().filename().string();
    EXPECT_TRUE(shown.count(file) == 1) << file << " is not shown in docs/library.md";
  }
}

TEST(GuideCopies, TheManualsMinimalClientIsTheExamplesSquare) {
  const std::optional<std::string> manual = ReadSource("plot/plot.h");
  const std::optional<std::string> square = ReadSource("examples/minimal/square.cpp");
  ASSERT_TRUE(manual && square);
  // The client stands between its two marker lines, each line behind "// "
  // (an empty line behind "//").
  std::string client;
  bool inside = false;
  bool ended = false;
  for (const std::string& line : Lines(*manual)) {
    if (line == "// >>> minimal client") {
      inside = true;
    } else if (inside && line == "// <<<") {
      ended = true;
      break;
    } else if (inside) {
      ASSERT_EQ(line.rfind("//", 0), 0u) << "not a comment line in the manual's client: " << line;
      client += line.substr(line.size() > 2 && line[2] == ' ' ? 3 : 2) + "\n";
    }
  }
  ASSERT_TRUE(ended) << "plot/plot.h has no '// >>> minimal client' ... '// <<<'";
  EXPECT_TRUE(client == *square) << "plot/plot.h's minimal client and examples/minimal/square.cpp differ at "
                                 << FirstDifference(client, *square);
}

}  // namespace
