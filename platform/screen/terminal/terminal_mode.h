#pragma once

// How the terminal driver draws the picture on this terminal, chosen from
// the environment (chafa's knowledge of terminals by TERM, TERM_PROGRAM and
// friends). Nothing is asked of the terminal itself: an unanswered query
// would hang the start, and a stray answer would arrive as keys.

namespace platform::modules {

enum class TerminalPicture { Symbols, Sixel, Kitty, Iterm2 };

struct TerminalChoice {
  bool usable = true;  // false: this terminal cannot show a picture at all (TERM=dumb)
  TerminalPicture picture = TerminalPicture::Symbols;
  bool unicode = true;  // symbols from Unicode's block and line characters, else ASCII
};

// `envp` is an environment as `environ` holds it. Sixel pictures are sized in
// pixels, so they need the terminal's pixel size (cellPixelsKnown).
TerminalChoice ChooseTerminalPicture(char** envp, bool cellPixelsKnown);

const char* PictureName(TerminalPicture picture);

}  // namespace platform::modules
