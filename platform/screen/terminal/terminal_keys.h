#pragma once

// Turns the bytes typed on a terminal into the key codes of the old PC
// keyboard: arrow, navigation and function keys arrive as escape sequences
// and leave as two codes, 0 and the key's scan code; a lone Escape is 27;
// Backspace (DEL) is 8; a UTF-8 character of Latin-1 is its one byte.

#include <cstddef>
#include <deque>
#include <string>

namespace platform::modules {

class TerminalKeys {
 public:
  // Bytes read from the terminal.
  void Feed(const char* data, std::size_t size);
  // True while the bytes end in the middle of what may be a sequence (an
  // Escape on its own, say): more may follow at once. When nothing has come
  // for a moment, Flush decides: a lone Escape is the Escape key.
  bool Waiting() const { return !pending_.empty(); }
  void Flush();

  bool HasKey() const { return !keys_.empty(); }
  char TakeKey();
  void Clear();

 private:
  void Decode(bool final);
  // Length of the key at the start of pending_, 0 if it may be incomplete.
  std::size_t KeyLength(bool final);

  std::string pending_;
  std::deque<char> keys_;
};

// The scan code of the key that a complete escape sequence stands for, or 0
// when it is not one we know. The sequence starts with ESC.
int ScanCodeOfSequence(const std::string& sequence);

}  // namespace platform::modules
