// Comparing a run's output with its golden file, and what a failure leaves
// behind (the output made, a picture of the differences).

#include "support/golden.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/screen/drivers.h"
#include "platform/screen/framebuffer.h"
#include "support/png_decode.h"
#include "support/run_binary.h"

namespace testsupport {
namespace {

// Compares what a run made with its golden file and, when they differ, builds a message that shows
// where. MatchesGolden compares bytes; MatchesGoldenPicture decodes both PNGs and compares colour
// numbers, so pictures compressed differently still match. On a failure both save the output
// through Written and close the message with Footer, which names the two files and the command
// that makes new golden ones.
const char kRegenerate[] = "scripts/update-golden";

std::string Written(const std::string& name, const std::string& data) {
  // The result of mkdir is not looked at, since the folder may be there from an earlier failure.
  // Only the last level is made, so its parent has to exist.
  const std::string dir = GoldenActualDir();
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/" + name;
  WriteFile(path, data);
  return path;
}

// A byte as the message shows it.
std::string ByteText(const std::string& data, std::size_t at) {
  // When one file is the start of the other, the difference lies just past the end of the shorter
  // one, where there is no byte to show.
  if (at >= data.size()) return "(the end)";
  const auto c = static_cast<unsigned char>(data[at]);
  char buf[16];
  if (c >= 0x20 && c < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c'", c);
  } else {
    std::snprintf(buf, sizeof buf, "0x%02X", c);
  }
  return buf;
}

// What stands around a byte: its line in a text, some bytes either side in
// a stream without line ends; control bytes as ".".
std::string Around(const std::string& data, std::size_t at) {
  if (at > data.size()) at = data.size();
  // Up to 40 bytes either side, kept within the data: in a long stream, 100 gives 60 to 140 and 10
  // gives 0 to 50.
  std::size_t from = at > 40 ? at - 40 : 0;
  std::size_t to = std::min(data.size(), at + 40);
  // The search starts one byte before the difference, so that a differing line end is shown with
  // the line it closes. In "ab\ncd" at byte 4, the line end at 2 moves the start from 0 to 3, and
  // "cd" is shown.
  if (const std::size_t begin = data.rfind('\n', at == 0 ? 0 : at - 1); begin != std::string::npos && begin + 1 > from)
    from = at == 0 ? 0 : begin + 1;
  if (const std::size_t end = data.find('\n', at); end != std::string::npos && end < to) to = end;
  std::string text = data.substr(from, to - from);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) c = '.';
  }
  // Dots mark a cut inside a line; a cut at a line end or at the end of the data gets none.
  return (from > 0 && data[from - 1] != '\n' ? "..." : "") + text + (to < data.size() && data[to] != '\n' ? "..." : "");
}

std::string Footer(const std::string& name, const std::string& path) {
  std::ostringstream out;
  out << "\n  the golden file:   tests/golden/" << name << "\n  what the run made: " << path
      << "\n  if the change is meant, make the golden files anew from the built program with " << kRegenerate
      << " (and look at them before committing)";
  return out.str();
}

}  // namespace

std::string GoldenActualDir() { return CIRCLES_GOLDEN_ACTUAL_DIR; }

testing::AssertionResult MatchesGolden(const std::string& name, const std::string& actual) {
  const std::string golden = Golden(name);
  if (actual == golden) return testing::AssertionSuccess();
  // The comparison runs over the length both have. If no byte differs there, one file is the start
  // of the other and the result is the shorter length.
  const std::size_t at =
      static_cast<std::size_t>(std::mismatch(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                                     golden.size(), actual.size())),
                                             actual.begin())
                                   .first -
                               golden.begin());
  const std::size_t line = static_cast<std::size_t>(std::count(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  const std::string path = Written(name, actual);
  return testing::AssertionFailure() << name << " differs from its golden file: " << actual.size() << " bytes against "
                                     << golden.size() << "; the first difference at byte " << at << " (line " << line
                                     << "): " << ByteText(actual, at) << " where the golden file has "
                                     << ByteText(golden, at) << "\n  golden: " << Around(golden, at)
                                     << "\n  run:    " << Around(actual, at) << Footer(name, path);
}

testing::AssertionResult MatchesGoldenPicture(const std::string& name, const std::string& actualPng) {
  const std::vector<std::uint8_t> want = DecodePng(Golden(name));
  const std::vector<std::uint8_t> got = DecodePng(actualPng);
  const std::size_t pixels = static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight;
  // The sizes are asked for as well, because two pictures that both failed to decode come back
  // empty and would count as equal.
  if (got.size() == pixels && want.size() == pixels && got == want) return testing::AssertionSuccess();
  const std::string path = Written(name, actualPng);
  if (got.size() != pixels || want.size() != pixels) {
    return testing::AssertionFailure() << name << ": not a 640 x 480 picture (" << got.size() << " pixels read, "
                                       << want.size() << " in the golden one)" << Footer(name, path);
  }
  // The buffer is static and lives on between calls, but the loop sets each compared pixel anew,
  // differing or not, so no mark of an earlier comparison stays.
  static platform::Framebuffer differences;
  std::size_t differing = 0;
  // One past the last pixel stands for "none found yet".
  std::size_t first = pixels;
  for (std::size_t k = 0; k < pixels; ++k) {
    if (got[k] != want[k]) {
      differences.pixels[k] = static_cast<std::uint8_t>(platform::kBrightRed);
      if (first == pixels) first = k;
      ++differing;
    } else {
      differences.pixels[k] = static_cast<std::uint8_t>(want[k] == 0 ? platform::kBlack : platform::kDarkGrey);
    }
  }
  // The extension is cut off first: a.png gives a-differences.png. In a name without a dot rfind
  // returns npos, and substr then keeps the whole name.
  const std::string diffPath = GoldenActualDir() + "/" + name.substr(0, name.rfind('.')) + "-differences.png";
  const int fd = ::open(diffPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    platform::WritePng(fd, differences);
    ::close(fd);
  }
  // Pixels are stored row by row: at a width of 640, pixel 1300 is x 20, y 2.
  const int x = static_cast<int>(first % platform::kScreenWidth);
  const int y = static_cast<int>(first / platform::kScreenWidth);
  return testing::AssertionFailure() << name << " differs from its golden picture in " << differing
                                     << " pixels; the first at (" << x << ", " << y << "): colour "
                                     << int{got[first]} << " where the golden picture has " << int{want[first]}
                                     << "\n  the differences (bright red): " << diffPath << Footer(name, path);
}

}  // namespace testsupport
