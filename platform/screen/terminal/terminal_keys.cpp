// The bytes typed on the terminal turned into the PC's key codes: plain
// bytes, and the escape sequences of arrows, function and navigation keys.

#include "platform/screen/terminal/terminal_keys.h"

#include <string_view>
#include <vector>

#include "platform/screen/scan_codes.h"

namespace platform::modules {
namespace {

constexpr unsigned char kEsc = 0x1B;

bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The numbers of a parameter list such as "4;480;640", an empty one as 0.
std::vector<int> Numbers(std::string_view list) {
  std::vector<int> numbers(1, 0);
  for (const char c : list) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (numbers.back() < 100000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return {};
    }
  }
  return numbers;
}

// Bytes a UTF-8 character takes by its first byte, 0 if it starts none.
std::size_t Utf8Length(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// ESC [ number ~ : the keys of the VT220 editing block and the function keys.
constexpr KeyCode<int> kNumberedKeys[] = {
    {1, kScanHome}, {7, kScanHome},   {2, kScanInsert},   {3, kScanDelete}, {4, kScanEnd},
    {8, kScanEnd},  {5, kScanPageUp}, {6, kScanPageDown}, {11, kScanF1},    {12, kScanF2},
    {13, kScanF3},  {14, kScanF4},    {15, kScanF5},      {17, kScanF6},    {18, kScanF7},
    {19, kScanF8},  {20, kScanF9},    {21, kScanF10},     {23, kScanF11},   {24, kScanF12},
};

// ESC [ letter or ESC O letter: arrows, Home and End, F1 to F4, Shift+Tab.
constexpr KeyCode<char> kLetterKeys[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft}, {'E', kScanCentre}, {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF2},    {'R', kScanF3},   {'S', kScanF4},     {'Z', kScanShiftTab},
};

// ESC [ [ letter: the Linux console's F1 to F5.
constexpr KeyCode<char> kLinuxConsoleKeys[] = {
    {'A', kScanF1}, {'B', kScanF2}, {'C', kScanF3}, {'D', kScanF4}, {'E', kScanF5},
};

}  // namespace

int ScanCodeOfSequence(const std::string& s) {
  if (s.size() < 3 || static_cast<unsigned char>(s[0]) != kEsc) return kScanNone;
  const char intro = s[1];
  const char final = s.back();
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (intro == '[' && s.size() == 4 && s[2] == '[') return LookUp(kLinuxConsoleKeys, final);
  if (intro != '[' && intro != 'O') return kScanNone;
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
      return kScanNone;
    }
  }
  if (final == '~') return intro == '[' ? LookUp(kNumberedKeys, first) : kScanNone;
  // Shift+Tab is ESC [ Z only.
  if (final == 'Z' && intro != '[') return kScanNone;
  return LookUp(kLetterKeys, final);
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
    if (intro == '_') {
      // An application program command (the graphics protocol's answer)
      // runs to the string terminator, ESC backslash.
      const std::size_t end = pending_.find("\x1b\\", 2);
      if (end != std::string::npos) return end + 2;
      return final ? 1 : 0;
    }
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
      if (TakeAnswer(unit)) continue;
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

bool TerminalKeys::TakeAnswer(const std::string& s) {
  const std::string_view seq = s;
  if (seq.substr(0, 2) == "\x1b_") {
    // ESC _ G <keys> ; <message> ESC \ from the graphics protocol; any other
    // command string is no key either.
    if (seq.substr(2, 1) == "G") {
      const std::string_view body = seq.substr(3, seq.size() - 5);
      const auto semicolon = body.find(';');
      if (semicolon != std::string_view::npos && body.substr(semicolon + 1, 2) == "OK") answers_.kittyGraphics = true;
    }
    return true;
  }
  if (seq.size() < 4 || seq.substr(0, 2) != "\x1b[") return false;
  const char final = seq.back();
  if (seq[2] == '?' && final == 'c') {
    // Primary device attributes: ESC [ ? class ; attribute ; ... c
    const std::vector<int> attributes = Numbers(seq.substr(3, seq.size() - 4));
    if (attributes.empty()) return false;
    answers_.deviceAttributes = true;
    for (std::size_t i = 1; i < attributes.size(); ++i) answers_.sixel = answers_.sixel || attributes[i] == 4;
    return true;
  }
  if (seq[2] == '?' && final == 'S') {
    // Graphics attributes: ESC [ ? 2 ; 0 ; width ; height S, the size a
    // sixel picture may have; another item or a failure says nothing.
    const std::vector<int> report = Numbers(seq.substr(3, seq.size() - 4));
    if (report.empty()) return false;
    if (report.size() == 4 && report[0] == 2 && report[1] == 0 && report[2] > 0 && report[3] > 0) {
      answers_.sixelWidth = report[2];
      answers_.sixelHeight = report[3];
    }
    return true;
  }
  if (final == 't') {
    // Window reports: ESC [ 4 ; height ; width t in pixels for the text
    // area, ESC [ 6 ; height ; width t for one cell.
    const std::vector<int> report = Numbers(seq.substr(2, seq.size() - 3));
    if (report.empty()) return false;
    if (report.size() == 3 && report[0] == 4) {
      answers_.windowHeight = report[1];
      answers_.windowWidth = report[2];
    } else if (report.size() == 3 && report[0] == 6) {
      answers_.cellHeight = report[1];
      answers_.cellWidth = report[2];
    }
    return true;
  }
  return false;
}

}  // namespace platform::modules
