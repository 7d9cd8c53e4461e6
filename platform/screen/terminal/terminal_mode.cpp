#include "platform/screen/terminal/terminal_mode.h"

#include <chafa.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/runtime/fp_mask.h"

namespace platform::modules {
namespace {

std::string_view Get(char** envp, std::string_view name) {
  if (envp == nullptr) return {};
  for (char** e = envp; *e != nullptr; ++e) {
    const std::string_view entry = *e;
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
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    value = Get(envp, name);
    if (!value.empty()) break;
  }
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

TerminalChoice ChooseTerminalPicture(char** envp, bool cellPixelsKnown) {
  TerminalChoice choice;
  const std::string_view term = Get(envp, "TERM");
  if (term == "dumb") {
    choice.usable = false;
    return choice;
  }
  choice.unicode = LocaleIsUtf8(envp);
  // Inside tmux or screen the outer terminal's graphics protocols do not
  // reach through (or do so only when configured to); the variables of the
  // outer terminal often leak in all the same. Symbols always work there.
  if (!Get(envp, "TMUX").empty() || !Get(envp, "STY").empty() || StartsWith(term, "screen") ||
      StartsWith(term, "tmux")) {
    return choice;
  }
  FpMaskGuard masked;
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  if (info == nullptr) return choice;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    choice.picture = TerminalPicture::Kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) {
    choice.picture = TerminalPicture::Iterm2;
  } else if (cellPixelsKnown && chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    choice.picture = TerminalPicture::Sixel;
  }
  chafa_term_info_unref(info);
  return choice;
}

const char* PictureName(TerminalPicture picture) {
  switch (picture) {
    case TerminalPicture::Sixel:
      return "sixel";
    case TerminalPicture::Kitty:
      return "kitty";
    case TerminalPicture::Iterm2:
      return "iterm2";
    case TerminalPicture::Symbols:
      break;
  }
  return "symbols";
}

}  // namespace platform::modules
