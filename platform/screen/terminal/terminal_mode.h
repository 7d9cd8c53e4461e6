#pragma once

// How the terminal driver draws the picture on this terminal. In order:
// CIRCLES_TERMINAL_GRAPHICS when it names a mode; characters inside tmux or
// screen (the outer terminal's protocols do not reach through them, while
// its variables often leak in); what the terminal said when it was asked
// (primary device attributes, the graphics query); and when it did not
// answer, what the environment promises (chafa's knowledge of terminals by
// TERM, TERM_PROGRAM and friends).

#include <string_view>

#include "platform/screen/terminal/terminal_keys.h"

namespace platform::modules {

enum class TerminalPicture { Symbols, Sixel, Kitty, Iterm2 };

struct TerminalChoice {
  bool usable = true;  // false: this terminal cannot show a picture at all (TERM=dumb)
  TerminalPicture picture = TerminalPicture::Symbols;
  bool unicode = true;  // symbols from Unicode's block and line characters, else ASCII
  bool forced = false;  // CIRCLES_TERMINAL_GRAPHICS chose the mode
};

// The mode CIRCLES_TERMINAL_GRAPHICS names: kitty, iterm (or iterm2), sixel,
// symbols. False when it is unset or empty; `unknown` is set when it holds
// something else, which then counts as unset.
bool PictureOverride(char** envp, TerminalPicture& picture, bool& unknown);

// Whether the terminal is worth asking: not inside tmux or screen, not a
// dumb terminal, no override.
bool ShouldAskTerminal(char** envp);

// `envp` is an environment as `environ` holds it; `answers` what the
// terminal said (nullptr: it was not asked, or said nothing at all).
// A sixel picture is sized in pixels, so it needs the cell's pixel size
// (cellPixelsKnown) unless the override asks for it.
TerminalChoice ChooseTerminalPicture(char** envp, const TerminalAnswers* answers, bool cellPixelsKnown);

}  // namespace platform::modules
