#include "platform/modules/terminal_keys.h"

namespace platform::modules {
namespace {

constexpr unsigned char kEsc = 0x1B;

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes a UTF-8 character takes by its first byte, 0 if it starts none.
std::size_t Utf8Length(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

}  // namespace

int ScanCodeOfSequence(const std::string& s) {
  if (s.size() < 3 || static_cast<unsigned char>(s[0]) != kEsc) return 0;
  const char intro = s[1];
  const char final = s.back();
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (intro == '[' && s.size() == 4 && s[2] == '[') return final >= 'A' && final <= 'E' ? 59 + (final - 'A') : 0;
  if (intro != '[' && intro != 'O') return 0;
  // Parameters: the first number names the key, a second one its modifiers
  // (which the PC codes here leave out). Anything else is not a key.
  int first = 0;
  bool inFirst = true;
  for (std::size_t i = 2; i + 1 < s.size(); ++i) {
    const char c = s[i];
    if (c == ';') {
      inFirst = false;
    } else if (c >= '0' && c <= '9') {
      if (inFirst && first < 1000) first = first * 10 + (c - '0');
    } else {
      return 0;
    }
  }
  if (final == '~') {
    if (intro != '[') return 0;
    switch (first) {
      case 1:
      case 7:
        return 71;  // Home
      case 2:
        return 82;  // Insert
      case 3:
        return 83;  // Delete
      case 4:
      case 8:
        return 79;  // End
      case 5:
        return 73;  // Page Up
      case 6:
        return 81;  // Page Down
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
        return 59 + (first - 11);  // F1-F5
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
        return 64 + (first - 17);  // F6-F10
      case 23:
        return 133;  // F11
      case 24:
        return 134;  // F12
      default:
        return 0;
    }
  }
  switch (final) {
    case 'A':
      return 72;  // Up
    case 'B':
      return 80;  // Down
    case 'C':
      return 77;  // Right
    case 'D':
      return 75;  // Left
    case 'E':
      return 76;  // the keypad's middle key
    case 'H':
      return 71;  // Home
    case 'F':
      return 79;  // End
    case 'P':
      return 59;  // F1-F4
    case 'Q':
      return 60;
    case 'R':
      return 61;
    case 'S':
      return 62;
    case 'Z':
      return intro == '[' ? 15 : 0;  // Shift+Tab
    default:
      return 0;
  }
}

void TerminalKeys::Feed(const char* data, std::size_t size) {
  pending_.append(data, size);
  Decode(false);
}

void TerminalKeys::Flush() { Decode(true); }

char TerminalKeys::TakeKey() {
  if (keys_.empty()) return 0;
  const char key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalKeys::Clear() {
  pending_.clear();
  keys_.clear();
}

std::size_t TerminalKeys::KeyLength(bool final) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  const std::size_t size = pending_.size();
  const unsigned char first = at(0);
  if (first == kEsc) {
    if (size == 1) return final ? 1 : 0;
    const unsigned char intro = at(1);
    if (intro != '[' && intro != 'O') return 1;  // Escape, then a key of its own
    std::size_t i = 2;
    if (intro == '[' && i < size && at(i) == '[') {
      // The Linux console's function keys: one more letter follows.
      if (size < 4) return final ? 1 : 0;
      return IsFinal(at(3)) ? 4 : 1;
    }
    while (i < size && IsParameter(at(i))) ++i;
    while (i < size && IsIntermediate(at(i))) ++i;
    if (i == size) return final ? 1 : 0;
    return IsFinal(at(i)) ? i + 1 : 1;
  }
  if (const std::size_t n = Utf8Length(first)) {
    for (std::size_t i = 1; i < n && i < size; ++i) {
      if (!IsContinuation(at(i))) return 1;
    }
    if (size < n) return final ? 1 : 0;
    return n;
  }
  return 1;
}

void TerminalKeys::Decode(bool final) {
  while (!pending_.empty()) {
    const std::size_t n = KeyLength(final);
    if (n == 0) return;
    const std::string unit = pending_.substr(0, n);
    pending_.erase(0, n);
    const auto first = static_cast<unsigned char>(unit[0]);
    if (n == 1) {
      keys_.push_back(first == 0x7F ? '\b' : unit[0]);
    } else if (first == kEsc) {
      if (const int scan = ScanCodeOfSequence(unit)) {
        keys_.push_back(0);
        keys_.push_back(static_cast<char>(scan));
      } else {
        // Not a key we know: its bytes as they came, each still a key.
        keys_.insert(keys_.end(), unit.begin(), unit.end());
      }
    } else {
      // A whole UTF-8 character: its code point when Latin-1 has it.
      unsigned long cp = first & (0xFFu >> (n + 1));
      for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(unit[i]) & 0x3Fu);
      keys_.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    }
  }
}

}  // namespace platform::modules
