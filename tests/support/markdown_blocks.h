#pragma once

// The fenced code blocks of a Markdown document, for the tests that hold
// the documents' code to what the tree builds and the program does.
//
// Header only: the guide's copy test links no test support library.

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct FencedBlock {
  std::size_t line = 0;  // where the opening fence stands, 1-based
  std::string info;      // what follows the opening fence: "console", "make", ""
  std::string above;     // the line right above the fence, without its indentation
  std::string text;      // the block's lines, each ended by a newline
  bool closed = false;   // a closing fence was found
};

// The blocks fenced by ``` in a document. A fence may be indented (inside a
// list item); the lines of its block then carry the same indentation, which
// is not part of the block's text.
inline std::vector<FencedBlock> FencedBlocks(const std::string& markdown) {
  constexpr std::string_view kFence = "```";
  std::vector<std::string> lines;
  std::istringstream in(markdown);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<FencedBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t indent = lines[i].find_first_not_of(' ');
    if (indent == std::string::npos || lines[i].compare(indent, kFence.size(), kFence) != 0) continue;
    const std::string margin(indent, ' ');
    FencedBlock block;
    block.line = i + 1;
    block.info = lines[i].substr(indent + kFence.size());
    if (i > 0 && lines[i - 1].rfind(margin, 0) == 0) block.above = lines[i - 1].substr(indent);
    for (++i; i < lines.size(); ++i) {
      if (lines[i] == margin + std::string(kFence)) {
        block.closed = true;
        break;
      }
      block.text += (lines[i].rfind(margin, 0) == 0 ? lines[i].substr(indent) : lines[i]) + "\n";
    }
    blocks.push_back(block);
  }
  return blocks;
}

}  // namespace testsupport
