// The parts of the window and terminal drivers that need no screen: which
// codes keys give, and which picture mode a terminal gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/terminal/terminal_keys.h"
#include "platform/screen/terminal/terminal_mode.h"
#include "platform/screen/window/window_keys.h"

namespace {

using platform::modules::TerminalKeys;
using platform::modules::TerminalPicture;

std::vector<int> Decode(const std::string& bytes, bool flush = true) {
  TerminalKeys keys;
  keys.Feed(bytes.data(), bytes.size());
  if (flush) keys.Flush();
  std::vector<int> codes;
  while (keys.HasKey()) codes.push_back(static_cast<unsigned char>(keys.TakeKey()));
  return codes;
}

TEST(TerminalKeys, SequencesOfTheExtendedKeysGiveZeroAndTheScanCode) {
  struct Case {
    const char* bytes;
    int scan;
  };
  // clang-format off
  const Case cases[] = {
      {"\x1b[A", 72},   {"\x1b[B", 80},   {"\x1b[C", 77},   {"\x1b[D", 75},   {"\x1bOA", 72},   {"\x1bOD", 75},
      {"\x1b[H", 71},   {"\x1b[F", 79},   {"\x1b[1~", 71},  {"\x1b[4~", 79},  {"\x1b[7~", 71},  {"\x1b[8~", 79},
      {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},  {"\x1bOP", 59},   {"\x1bOS", 62},
      {"\x1b[11~", 59}, {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[21~", 68}, {"\x1b[23~", 133}, {"\x1b[24~", 134},
      {"\x1b[[A", 59},  {"\x1b[[E", 63},  {"\x1b[Z", 15},   {"\x1b[E", 76},
      // Modifiers are left out: Ctrl+Right is Right, Shift+F1 is F1.
      {"\x1b[1;5C", 77}, {"\x1b[1;2P", 59}, {"\x1b[15;2~", 63},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), (std::vector<int>{0, c.scan})) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalKeys, PlainBytesAreKeysAndBackspaceIsEight) {
  EXPECT_EQ(Decode("a\r\t"), (std::vector<int>{'a', 13, 9}));
  EXPECT_EQ(Decode("\x7f"), (std::vector<int>{8}));
  EXPECT_EQ(Decode("\x03"), (std::vector<int>{3}));
  // UTF-8: one key per character, Latin-1 as its byte, anything else '?'.
  EXPECT_EQ(Decode("\xc3\xa4\xc3\x9f"), (std::vector<int>{0xE4, 0xDF}));
  EXPECT_EQ(Decode("\xe2\x82\xac"), (std::vector<int>{'?'}));
  // A stray continuation byte or a broken character passes as it is.
  EXPECT_EQ(Decode("\xa4x"), (std::vector<int>{0xA4, 'x'}));
  EXPECT_EQ(Decode("\xc3x"), (std::vector<int>{0xC3, 'x'}));
}

TEST(TerminalKeys, EscapeAloneWaitsForTheRestThenIsTheEscapeKey) {
  TerminalKeys keys;
  keys.Feed("\x1b", 1);
  EXPECT_FALSE(keys.HasKey());
  EXPECT_TRUE(keys.Waiting());
  // The rest of the sequence in a later read.
  keys.Feed("[", 1);
  EXPECT_FALSE(keys.HasKey());
  keys.Feed("C", 1);
  EXPECT_FALSE(keys.Waiting());
  EXPECT_EQ(static_cast<unsigned char>(keys.TakeKey()), 0);
  EXPECT_EQ(static_cast<unsigned char>(keys.TakeKey()), 77);
  // Nothing more comes: Escape.
  keys.Feed("\x1b", 1);
  keys.Flush();
  ASSERT_TRUE(keys.HasKey());
  EXPECT_EQ(keys.TakeKey(), 27);
  EXPECT_FALSE(keys.HasKey());
  // A half UTF-8 character waits the same way.
  EXPECT_EQ(Decode("\xc3", false), std::vector<int>{});
  EXPECT_EQ(Decode("\xc3"), std::vector<int>{0xC3});
}

TEST(TerminalKeys, EscapeBeforeAnotherKeyAndUnknownSequences) {
  // Alt+x and Escape typed just before Enter: Escape, then the key.
  EXPECT_EQ(Decode("\x1bx"), (std::vector<int>{27, 'x'}));
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<int>{27, 13}));
  EXPECT_EQ(Decode("\x1b\x1b[A"), (std::vector<int>{27, 0, 72}));
  // A complete sequence we do not know: its bytes, each a key.
  EXPECT_EQ(Decode("\x1b[99~"), (std::vector<int>{27, '[', '9', '9', '~'}));
  EXPECT_EQ(Decode("\x1b[<0;1;2M"), (std::vector<int>{27, '[', '<', '0', ';', '1', ';', '2', 'M'}));
  // A sequence cut short by a control byte: Escape, then the rest as keys.
  EXPECT_EQ(Decode("\x1b[1\r"), (std::vector<int>{27, '[', '1', 13}));
  // Two keys in one read.
  EXPECT_EQ(Decode("\x1b[Aq"), (std::vector<int>{0, 72, 'q'}));
}

std::vector<char*> Env(std::vector<std::string>& entries) {
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  return envp;
}

TEST(TerminalPicture, BestModeTheEnvironmentPromisesAndSymbolsInsideMultiplexers) {
  struct Case {
    std::vector<std::string> env;
    bool pixelsKnown;
    TerminalPicture expected;
  };
  const Case cases[] = {
      {{"TERM=xterm-256color"}, true, TerminalPicture::Symbols},
      {{"TERM=xterm-kitty"}, false, TerminalPicture::Kitty},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, false, TerminalPicture::Iterm2},
      {{"TERM=foot"}, true, TerminalPicture::Sixel},
      {{"TERM=mlterm"}, true, TerminalPicture::Sixel},
      // Sixel pictures are sized in pixels: without the pixel size, symbols.
      {{"TERM=foot"}, false, TerminalPicture::Symbols},
      // Inside tmux or screen the outer terminal's variables do not count.
      {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, false, TerminalPicture::Symbols},
      {{"TERM=screen", "TERM_PROGRAM=iTerm.app"}, false, TerminalPicture::Symbols},
      {{"TERM=tmux-256color", "KITTY_WINDOW_ID=1"}, false, TerminalPicture::Symbols},
      {{"TERM=xterm-kitty", "STY=1234.pts-0.host"}, false, TerminalPicture::Symbols},
      {{}, false, TerminalPicture::Symbols},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    const auto choice = platform::modules::ChooseTerminalPicture(Env(env).data(), nullptr, c.pixelsKnown);
    EXPECT_TRUE(choice.usable);
    EXPECT_EQ(choice.picture, c.expected) << testing::PrintToString(c.env);
  }
}

TEST(TerminalPicture, DumbTerminalsAndTheLocaleDecideWhatCanBeShown) {
  std::vector<std::string> dumb = {"TERM=dumb"};
  EXPECT_FALSE(platform::modules::ChooseTerminalPicture(Env(dumb).data(), nullptr, false).usable);
  struct Case {
    std::vector<std::string> env;
    bool unicode;
  };
  const Case cases[] = {
      {{"TERM=xterm", "LANG=de_DE.UTF-8"}, true},
      {{"TERM=xterm", "LANG=C.utf8"}, true},
      {{"TERM=xterm", "LANG=C"}, false},
      {{"TERM=xterm"}, false},
      // LC_ALL decides before LC_CTYPE, which decides before LANG.
      {{"TERM=xterm", "LANG=C", "LC_CTYPE=en_US.UTF-8"}, true},
      {{"TERM=xterm", "LC_ALL=C", "LC_CTYPE=en_US.UTF-8"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    EXPECT_EQ(platform::modules::ChooseTerminalPicture(Env(env).data(), nullptr, false).unicode, c.unicode)
        << testing::PrintToString(c.env);
  }
}

std::vector<int> Codes(const platform::modules::WindowKey& k) {
  std::vector<int> codes;
  for (int i = 0; i < k.count; ++i) codes.push_back(static_cast<unsigned char>(k.codes[i]));
  return codes;
}

TEST(WindowKeys, PcCodesForEveryKindOfKey) {
  using platform::modules::WindowKeyCodes;
  struct Case {
    SDL_Keycode sym;
    std::uint16_t mod;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {SDLK_a, KMOD_NONE, {'a'}},
      {SDLK_a, KMOD_LSHIFT, {'A'}},
      {SDLK_a, KMOD_CAPS, {'A'}},
      {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, {'a'}},
      {SDLK_c, KMOD_LCTRL, {3}},
      {SDLK_1, KMOD_NONE, {'1'}},
      {SDLK_SPACE, KMOD_NONE, {' '}},
      {static_cast<SDL_Keycode>(0xE4), KMOD_NONE, {0xE4}},
      {SDLK_RETURN, KMOD_NONE, {13}},
      {SDLK_KP_ENTER, KMOD_NONE, {13}},
      {SDLK_ESCAPE, KMOD_NONE, {27}},
      {SDLK_BACKSPACE, KMOD_NONE, {8}},
      {SDLK_TAB, KMOD_NONE, {9}},
      {SDLK_TAB, KMOD_LSHIFT, {0, 15}},
      {SDLK_UP, KMOD_NONE, {0, 72}},
      {SDLK_DOWN, KMOD_NONE, {0, 80}},
      {SDLK_LEFT, KMOD_NONE, {0, 75}},
      {SDLK_RIGHT, KMOD_LCTRL, {0, 77}},
      {SDLK_HOME, KMOD_NONE, {0, 71}},
      {SDLK_END, KMOD_NONE, {0, 79}},
      {SDLK_PAGEUP, KMOD_NONE, {0, 73}},
      {SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
      {SDLK_INSERT, KMOD_NONE, {0, 82}},
      {SDLK_DELETE, KMOD_NONE, {0, 83}},
      {SDLK_F1, KMOD_NONE, {0, 59}},
      {SDLK_F10, KMOD_NONE, {0, 68}},
      {SDLK_F11, KMOD_NONE, {0, 133}},
      {SDLK_F12, KMOD_NONE, {0, 134}},
      // The keypad: digits with Num Lock, the navigation keys without.
      {SDLK_KP_7, KMOD_NUM, {'7'}},
      {SDLK_KP_7, KMOD_NONE, {0, 71}},
      {SDLK_KP_0, KMOD_NONE, {0, 82}},
      {SDLK_KP_PERIOD, KMOD_NUM, {'.'}},
      {SDLK_KP_PLUS, KMOD_NONE, {'+'}},
      // Keys the PC keyboard had no code for still end a wait.
      {SDLK_PAUSE, KMOD_NONE, {0, 0}},
      {SDLK_MENU, KMOD_NONE, {0, 0}},
      // Modifiers and locks alone are no key presses.
      {SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {SDLK_RCTRL, KMOD_NONE, {}},
      {SDLK_LALT, KMOD_NONE, {}},
      {SDLK_RGUI, KMOD_NONE, {}},
      {SDLK_MODE, KMOD_NONE, {}},
      {SDLK_CAPSLOCK, KMOD_NONE, {}},
      {SDLK_NUMLOCKCLEAR, KMOD_NONE, {}},
      {SDLK_SCROLLLOCK, KMOD_NONE, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Codes(WindowKeyCodes(c.sym, c.mod)), c.codes) << "key " << c.sym << " mod " << c.mod;
  }
}

TEST(WindowKeys, TextInputRefinesCharacterKeysOnly) {
  using platform::modules::TextInputCode;
  using platform::modules::WindowKeyCodes;
  EXPECT_TRUE(WindowKeyCodes(SDLK_1, KMOD_LSHIFT).textMayReplace);
  EXPECT_FALSE(WindowKeyCodes(SDLK_RETURN, KMOD_NONE).textMayReplace);
  EXPECT_FALSE(WindowKeyCodes(SDLK_c, KMOD_LCTRL).textMayReplace);
  EXPECT_FALSE(WindowKeyCodes(SDLK_F1, KMOD_NONE).textMayReplace);
  EXPECT_EQ(TextInputCode("!"), '!');
  EXPECT_EQ(TextInputCode("\xc3\x84"), 0xC4);    // Ä
  EXPECT_EQ(TextInputCode("\xc2\xa7"), 0xA7);    // §
  EXPECT_EQ(TextInputCode("\xe2\x82\xac"), -1);  // € is not Latin-1
  EXPECT_EQ(TextInputCode(""), -1);
}

}  // namespace
