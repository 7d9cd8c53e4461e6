// The parts of the window and terminal drivers that need no screen: which
// codes keys give, and which picture mode a terminal gets.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/shrink.h"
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

TEST(TerminalKeys, TheTerminalsAnswersAreTakenOutAndNeverBecomeKeys) {
  using platform::modules::TerminalAnswers;
  struct Case {
    std::string bytes;
    std::vector<int> keys;
    TerminalAnswers answers;
  };
  const auto answers = [](bool da, bool sixel, bool kitty, int ww, int wh, int cw, int ch, int sw = 0, int sh = 0) {
    TerminalAnswers a;
    a.deviceAttributes = da;
    a.sixel = sixel;
    a.kittyGraphics = kitty;
    a.windowWidth = ww;
    a.windowHeight = wh;
    a.cellWidth = cw;
    a.cellHeight = ch;
    a.sixelWidth = sw;
    a.sixelHeight = sh;
    return a;
  };
  const Case cases[] = {
      // A VT340: level 63 with sixel (4); keys around the answer stay keys.
      {"a\x1b[?63;1;2;4;6;9;15;22c"
       "b",
       {'a', 'b'},
       answers(true, true, false, 0, 0, 0, 0)},
      // Level 1 with attribute 4 is not sixel: only attributes after the first count.
      {"\x1b[?4;2c", {}, answers(true, false, false, 0, 0, 0, 0)},
      {"\x1b[?62;22;52c", {}, answers(true, false, false, 0, 0, 0, 0)},
      // The graphics protocol's answer: OK, or an error, which is no key either.
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", {}, answers(true, false, true, 0, 0, 0, 0)},
      {"\x1b_Gi=31;ENOENT:bad\x1b\\x", {'x'}, answers(false, false, false, 0, 0, 0, 0)},
      // Window reports: the text area, then one cell, each height before width.
      {"\x1b[4;600;1000t\x1b[6;20;10tq", {'q'}, answers(false, false, false, 1000, 600, 10, 20)},
      {"\x1b[8;24;80t", {}, answers(false, false, false, 0, 0, 0, 0)},
      // The largest sixel picture: item 2, status 0, width and height; a
      // failure or another item says nothing, and is no key either.
      {"\x1b[?2;0;1000;1000Sz", {'z'}, answers(false, false, false, 0, 0, 0, 0, 1000, 1000)},
      {"\x1b[?2;3;0S\x1b[?1;0;256S", {}, answers(false, false, false, 0, 0, 0, 0)},
      // Look-alikes that are keys: a mouse report, an unknown final.
      {"\x1b[?1;2x", {27, '[', '?', '1', ';', '2', 'x'}, answers(false, false, false, 0, 0, 0, 0)},
      // Alt+_ typed: Escape, then the key, once nothing more comes.
      {"\x1b_", {27, '_'}, answers(false, false, false, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    TerminalKeys keys;
    keys.Feed(c.bytes.data(), c.bytes.size());
    keys.Flush();
    std::vector<int> codes;
    while (keys.HasKey()) codes.push_back(static_cast<unsigned char>(keys.TakeKey()));
    const TerminalAnswers& a = keys.answers();
    const std::string name = testing::PrintToString(c.bytes);
    EXPECT_EQ(codes, c.keys) << name;
    EXPECT_EQ(a.deviceAttributes, c.answers.deviceAttributes) << name;
    EXPECT_EQ(a.sixel, c.answers.sixel) << name;
    EXPECT_EQ(a.kittyGraphics, c.answers.kittyGraphics) << name;
    EXPECT_EQ(
        std::vector<int>({a.windowWidth, a.windowHeight, a.cellWidth, a.cellHeight, a.sixelWidth, a.sixelHeight}),
        std::vector<int>({c.answers.windowWidth, c.answers.windowHeight, c.answers.cellWidth, c.answers.cellHeight,
                          c.answers.sixelWidth, c.answers.sixelHeight}))
        << name;
  }
}

TEST(TerminalKeys, AnAnswerSplitAcrossReadsIsStillAnAnswer) {
  const std::string answer = "\x1b_Gi=31;OK\x1b\\x\x1b[?62;4c";
  for (std::size_t cut = 1; cut < answer.size(); ++cut) {
    TerminalKeys keys;
    keys.Feed(answer.data(), cut);
    keys.Feed(answer.data() + cut, answer.size() - cut);
    keys.Flush();
    ASSERT_TRUE(keys.HasKey()) << cut;
    EXPECT_EQ(keys.TakeKey(), 'x') << cut;
    EXPECT_FALSE(keys.HasKey()) << cut;
    EXPECT_TRUE(keys.answers().kittyGraphics) << cut;
    EXPECT_TRUE(keys.answers().sixel) << cut;
  }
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

TEST(TerminalPicture, TheOverrideWinsThenWhatTheTerminalSaidThenTheEnvironment) {
  using platform::modules::TerminalAnswers;
  TerminalAnswers none;
  TerminalAnswers sixel;
  sixel.deviceAttributes = sixel.sixel = true;
  TerminalAnswers kitty;
  kitty.deviceAttributes = kitty.kittyGraphics = true;
  TerminalAnswers both = kitty;
  both.sixel = true;
  TerminalAnswers plain;
  plain.deviceAttributes = true;
  struct Case {
    std::vector<std::string> env;
    const TerminalAnswers* answers;
    bool pixelsKnown;
    TerminalPicture expected;
    bool forced;
  };
  const Case cases[] = {
      // What the terminal said beats what its variables promise.
      {{"TERM=xterm-256color"}, &sixel, true, TerminalPicture::Sixel, false},
      {{"TERM=xterm-256color"}, &kitty, false, TerminalPicture::Kitty, false},
      {{"TERM=xterm-256color"}, &both, true, TerminalPicture::Kitty, false},
      {{"TERM=xterm-kitty"}, &plain, true, TerminalPicture::Symbols, false},
      {{"TERM=foot"}, &plain, true, TerminalPicture::Symbols, false},
      // Sixel without a cell size: characters.
      {{"TERM=xterm-256color"}, &sixel, false, TerminalPicture::Symbols, false},
      // iTerm2 has no question of its own: its variables still count.
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, &plain, false, TerminalPicture::Iterm2, false},
      // No answer: the environment, as without asking.
      {{"TERM=xterm-kitty"}, &none, false, TerminalPicture::Kitty, false},
      {{"TERM=foot"}, &none, true, TerminalPicture::Sixel, false},
      // Inside tmux or screen what leaks in does not count.
      {{"TERM=screen-256color", "TMUX=/tmp/t,1,0"}, &kitty, true, TerminalPicture::Symbols, false},
      // The override wins over everything, multiplexers included.
      {{"TERM=xterm-kitty", "CIRCLES_TERMINAL_GRAPHICS=symbols"}, &kitty, true, TerminalPicture::Symbols, true},
      {{"TERM=xterm", "CIRCLES_TERMINAL_GRAPHICS=sixel"}, &plain, false, TerminalPicture::Sixel, true},
      {{"TERM=xterm", "CIRCLES_TERMINAL_GRAPHICS=kitty"}, nullptr, false, TerminalPicture::Kitty, true},
      {{"TERM=xterm", "CIRCLES_TERMINAL_GRAPHICS=iterm"}, nullptr, false, TerminalPicture::Iterm2, true},
      {{"TERM=screen", "STY=1.x", "CIRCLES_TERMINAL_GRAPHICS=sixel"}, nullptr, false, TerminalPicture::Sixel, true},
      // A value it does not know counts as none.
      {{"TERM=xterm-kitty", "CIRCLES_TERMINAL_GRAPHICS=Sixel"}, nullptr, false, TerminalPicture::Kitty, false},
      {{"TERM=xterm", "CIRCLES_TERMINAL_GRAPHICS="}, &sixel, true, TerminalPicture::Sixel, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    const auto choice = platform::modules::ChooseTerminalPicture(Env(env).data(), c.answers, c.pixelsKnown);
    EXPECT_EQ(choice.picture, c.expected) << testing::PrintToString(c.env);
    EXPECT_EQ(choice.forced, c.forced) << testing::PrintToString(c.env);
  }
}

TEST(TerminalPicture, OnlyAPlainTerminalIsAsked) {
  struct Case {
    std::vector<std::string> env;
    bool ask;
  };
  const Case cases[] = {
      {{"TERM=xterm-256color"}, true},
      {{"TERM=vt340"}, true},
      {{}, true},
      {{"TERM=dumb"}, false},
      {{"TERM=tmux-256color"}, false},
      {{"TERM=xterm", "TMUX=/tmp/t,1,0"}, false},
      {{"TERM=screen"}, false},
      {{"TERM=xterm", "STY=1.x"}, false},
      {{"TERM=xterm", "CIRCLES_TERMINAL_GRAPHICS=symbols"}, false},
      {{"TERM=xterm", "CIRCLES_TERMINAL_GRAPHICS=nonsense"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    EXPECT_EQ(platform::modules::ShouldAskTerminal(Env(env).data()), c.ask) << testing::PrintToString(c.env);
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

// ------------------------------------------------------------ shrinking

// A screen of colour 0 with the given pixels set.
std::vector<std::uint8_t> Screen(const std::vector<std::array<int, 3>>& pixels) {
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight, 0);
  for (const auto& p : pixels) screen[static_cast<std::size_t>(p[1]) * platform::kScreenWidth + p[0]] = p[2];
  return screen;
}

TEST(Shrink, BoxesCoverTheScreenWithoutGapsOrOverlaps) {
  for (const int size : {1, 2, 3, 7, 100, 213, 320, 479, 480, 639, 640}) {
    for (const int screen : {platform::kScreenWidth, platform::kScreenHeight}) {
      if (size > screen) continue;
      int expectedStart = 0;
      for (int i = 0; i < size; ++i) {
        ASSERT_EQ(platform::ShrinkBoxStart(i, size, screen), expectedStart) << size << " of " << screen;
        const int end = platform::ShrinkBoxEnd(i, size, screen);
        ASSERT_GT(end, expectedStart);
        expectedStart = end;
      }
      EXPECT_EQ(expectedStart, screen) << size << " of " << screen;
    }
  }
}

TEST(Shrink, EveryLineStaysVisibleInTheColourThatCoversMostOfItsBox) {
  using platform::ShrunkPixel;
  // Halved: each picture pixel stands for a 2 x 2 box.
  struct Case {
    std::vector<std::array<int, 3>> pixels;  // x, y, colour
    int x, y;
    int expected;
  };
  const Case cases[] = {
      {{}, 0, 0, 0},
      // One pixel of a one-pixel line is enough, in any corner of the box.
      {{{0, 0, 8}}, 0, 0, 8},
      {{{1, 1, 8}}, 0, 0, 8},
      {{{3, 2, 2}}, 1, 1, 2},
      // The colour that covers most of the box wins over the background.
      {{{0, 0, 8}, {1, 0, 15}, {1, 1, 15}}, 0, 0, 15},
      // A tie goes to the higher number.
      {{{0, 0, 15}, {1, 1, 7}}, 0, 0, 15},
      {{{0, 0, 1}, {1, 1, 9}}, 0, 0, 9},
      // The last box reaches the screen's edge.
      {{{639, 479, 14}}, 319, 239, 14},
      // A neighbour's pixel is not in the box.
      {{{2, 0, 15}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto screen = Screen(c.pixels);
    EXPECT_EQ(ShrunkPixel(screen.data(), 320, 240, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  // Shrunk to 400 x 300 (the window of 700 x 300): a frame of one-pixel
  // lines keeps all four sides.
  std::vector<std::array<int, 3>> frame;
  for (int x = 10; x <= 629; ++x) frame.push_back({x, 10, 8}), frame.push_back({x, 469, 8});
  for (int y = 10; y <= 469; ++y) frame.push_back({10, y, 8}), frame.push_back({629, y, 8});
  const auto screen = Screen(frame);
  const int top = 10 * 300 / 480, bottom = 469 * 300 / 480, left = 10 * 400 / 640, right = 629 * 400 / 640;
  for (int x = left; x <= right; ++x) {
    EXPECT_EQ(ShrunkPixel(screen.data(), 400, 300, x, top), 8) << x;
    EXPECT_EQ(ShrunkPixel(screen.data(), 400, 300, x, bottom), 8) << x;
    EXPECT_EQ(ShrunkPixel(screen.data(), 400, 300, x, top + 1), x == left || x == right ? 8 : 0) << x;
  }
  for (int y = top; y <= bottom; ++y) {
    EXPECT_EQ(ShrunkPixel(screen.data(), 400, 300, left, y), 8) << y;
    EXPECT_EQ(ShrunkPixel(screen.data(), 400, 300, right, y), 8) << y;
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
