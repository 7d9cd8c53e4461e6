#pragma once

// Turns the bytes typed on a terminal into the key codes of the old PC
// keyboard: arrow, navigation and function keys arrive as escape sequences
// and leave as two codes, 0 and the key's scan code; a lone Escape is 27;
// Backspace (DEL) is 8; a UTF-8 character of Latin-1 is its one byte.
//
// The terminal's answers to the driver's questions (device attributes, the
// graphics query, the window's size in pixels) arrive in the same stream as
// the keys. They are taken out here, whenever they come, and never become
// keys.

#include <cstddef>
#include <deque>
#include <string>

namespace platform::modules {

// What the terminal has said about itself.
struct TerminalAnswers {
  bool deviceAttributes = false;  // it answered the primary device attributes
  bool sixel = false;             // ... with attribute 4
  bool kittyGraphics = false;     // it answered the graphics query with OK
  int windowWidth = 0;            // the text area in pixels (0: not said)
  int windowHeight = 0;
  int cellWidth = 0;  // one character cell in pixels (0: not said)
  int cellHeight = 0;
  int sixelWidth = 0;  // the largest sixel picture it shows (0: not said)
  int sixelHeight = 0;
};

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

  const TerminalAnswers& answers() const { return answers_; }

 private:
  void Decode(bool final);
  // Length of the key at the start of pending_, 0 if it may be incomplete.
  std::size_t KeyLength(bool final);
  // True when the complete sequence is one of the terminal's answers; what
  // it says goes into answers_.
  bool TakeAnswer(const std::string& sequence);

  std::string pending_;
  std::deque<char> keys_;
  TerminalAnswers answers_;
};

// The scan code of the key that a complete escape sequence stands for, or 0
// when it is not one we know. The sequence starts with ESC.
int ScanCodeOfSequence(const std::string& sequence);

}  // namespace platform::modules
