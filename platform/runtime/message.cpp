#include "platform/runtime/message.h"

#include <unistd.h>

namespace platform {
namespace {

// Length of the well-formed UTF-8 character at the start of s (2 to 4), or 0.
std::size_t Utf8Character(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char first = at(0);
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    n = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    n = 3;
    if (first == 0xE0) low = 0xA0;   // no overlong forms
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    n = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
  }
  // U+0080 to U+009F, the C1 controls, are control bytes all the same.
  if (first == 0xC2 && at(1) <= 0x9F) return 0;
  return n;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15u];
}

}  // namespace

void Say(std::string_view text) noexcept {
  try {
    std::string line = "circles: ";
    line.append(text);
    line += '\n';
    WriteAll(STDERR_FILENO, line);
  } catch (...) {
    // No memory for the line: it is lost, as on a closed standard error.
  }
}

std::string Shown(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const auto c = static_cast<unsigned char>(name[0]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      name.remove_prefix(1);
    } else if (const std::size_t n = c >= 0x80 ? Utf8Character(name) : 0; n > 0) {
      out.append(name.substr(0, n));
      name.remove_prefix(n);
    } else {
      AppendEscaped(out, c);
      name.remove_prefix(1);
    }
  }
  return out;
}

std::size_t WriteDecimal(char* out, unsigned long long value) noexcept {
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace platform
