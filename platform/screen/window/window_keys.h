#pragma once

// Which codes a key press in the window gives the program: the codes of the
// old PC keyboard, so that a program reads the same keys from the window as
// from a console. Extended keys (arrows, function keys, the navigation
// block) come as two codes, 0 and then the key's scan code.

#include <SDL_keycode.h>

#include <cstdint>

namespace platform::modules {

struct WindowKey {
  int count = 0;       // 0: not a key of its own (a modifier or a lock alone)
  char codes[2] = {};  // the codes in the order ReadKey returns them
  // A character key: SDL's text input for the same press, when it comes,
  // knows the layout's character better (shifted digits and punctuation).
  bool textMayReplace = false;
};

WindowKey WindowKeyCodes(SDL_Keycode sym, std::uint16_t mod);

// The code for SDL text input (UTF-8): its first character when that is in
// Latin-1 (the screen font's character set), else -1.
int TextInputCode(const char* utf8);

}  // namespace platform::modules
