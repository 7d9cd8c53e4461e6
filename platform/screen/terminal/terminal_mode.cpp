// Which picture mode a terminal gets: the user's choice, the terminal's
// answers, then what its TERM and friends promise.

#include "platform/screen/terminal/terminal_mode.h"

#include <chafa.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/runtime/fp_mask.h"

namespace platform::modules {
namespace {

// Returns a view into the environment block itself, so it holds only while those strings stay
// unchanged. A variable that is unset and one set to nothing both come back empty, and callers
// treat them alike.
std::string_view EnvironmentValue(char** envp, std::string_view name) {
  if (envp == nullptr) return {};
  for (char** e = envp; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // The check for '=' right after the name keeps TERM from matching TERM_PROGRAM=x; the size
    // check comes first so that this index is in range.
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The character set the locale promises, by the variable that decides it.
bool LocaleIsUtf8(char** envp) {
  std::string_view value;
  // The first non-empty variable decides, even against a later one: LC_ALL=C with LANG=en_US.UTF-8
  // gives false. With none set the answer is false too.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    value = EnvironmentValue(envp, name);
    if (!value.empty()) break;
  }
  std::string lower(value);
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool InsideMultiplexer(char** envp) {
  const std::string_view term = EnvironmentValue(envp, "TERM");
  // The TERM prefixes catch a session where neither variable is set, such as TERM=screen-256color.
  return !EnvironmentValue(envp, "TMUX").empty() || !EnvironmentValue(envp, "STY").empty() ||
         StartsWith(term, "screen") || StartsWith(term, "tmux");
}

constexpr struct {
  std::string_view name;
  TerminalPicture picture;
} kOverrides[] = {
    {"kitty", TerminalPicture::Kitty}, {"iterm", TerminalPicture::Iterm2},    {"iterm2", TerminalPicture::Iterm2},
    {"sixel", TerminalPicture::Sixel}, {"symbols", TerminalPicture::Symbols},
};

// What the environment promises, by chafa's database of terminals.
TerminalPicture PromisedByEnvironment(char** envp, bool cellPixelsKnown) {
  // Lives until the function returns, so it spans each chafa call below.
  FpMaskGuard masked;
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  if (info == nullptr) return TerminalPicture::Symbols;
  TerminalPicture picture = TerminalPicture::Symbols;
  // The order ranks the protocols: a terminal listed with several gets the first that matches.
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    picture = TerminalPicture::Kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
    picture = TerminalPicture::Iterm2;
  } else if (cellPixelsKnown && chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    picture = TerminalPicture::Sixel;
  }
  // The detected info is a reference owned here; each path past the null check must reach this
  // release.
  chafa_term_info_unref(info);
  return picture;
}

}  // namespace

// Names match exactly, so "Kitty" counts as unknown. On false `picture` keeps the caller's value,
// which ChooseTerminalPicture relies on for its Symbols default.
bool PictureOverride(char** envp, TerminalPicture& picture, bool& unknown) {
  unknown = false;
  const std::string_view value = EnvironmentValue(envp, "CIRCLES_TERMINAL_GRAPHICS");
  if (value.empty()) return false;
  for (const auto& o : kOverrides) {
    if (o.name == value) {
      picture = o.picture;
      return true;
    }
  }
  unknown = true;
  return false;
}

bool ShouldAskTerminal(char** envp) {
  TerminalPicture picture{};
  bool unknown = false;
  // An unknown override value does not prevent asking, since PictureOverride returns false for it.
  return EnvironmentValue(envp, "TERM") != "dumb" && !InsideMultiplexer(envp) &&
         !PictureOverride(envp, picture, unknown);
}

TerminalChoice ChooseTerminalPicture(char** envp, const TerminalAnswers* answers, bool cellPixelsKnown) {
  TerminalChoice choice;
  if (EnvironmentValue(envp, "TERM") == "dumb") {
    choice.usable = false;
    return choice;
  }
  // Set before the early returns below, so that forced and multiplexer choices carry it as well.
  choice.unicode = LocaleIsUtf8(envp);
  bool unknown = false;
  if (PictureOverride(envp, choice.picture, unknown)) {
    choice.forced = true;
    return choice;
  }
  if (InsideMultiplexer(envp)) return choice;
  // Answers with neither flag set count as silence and fall through to the environment.
  if (answers != nullptr && (answers->deviceAttributes || answers->kittyGraphics)) {
    // The terminal has spoken for itself; only iTerm2's images have no
    // question of their own.
    if (answers->kittyGraphics) {
      choice.picture = TerminalPicture::Kitty;
    } else if (answers->sixel && cellPixelsKnown) {
      // Without the cell's pixel size even a terminal with sixel ends up with Symbols, unless the
      // environment promises iTerm2 images.
      choice.picture = TerminalPicture::Sixel;
    } else if (PromisedByEnvironment(envp, cellPixelsKnown) == TerminalPicture::Iterm2) {
      choice.picture = TerminalPicture::Iterm2;
    }
    return choice;
  }
  choice.picture = PromisedByEnvironment(envp, cellPixelsKnown);
  return choice;
}

}  // namespace platform::modules
