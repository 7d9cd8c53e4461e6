/*
 * Turns SDL key symbols and text input into PC keyboard codes: one character byte, or a zero byte
 * followed by a scan code. WindowKeyCodes tries its cases in a fixed order, from modifiers and
 * extended keys through control keys and the keypad to letters and other Latin-1 characters, and
 * the first match wins. Results taken from a key's plain symbol carry textMayReplace, since the
 * symbol alone does not say what the keyboard layout types. TextInputCode separately reduces typed
 * UTF-8 to a single Latin-1 code. No state is kept between calls.
 */
#include "platform/modules/window_keys.h"

namespace platform::modules {
namespace {

WindowKey One(int code, bool textMayReplace = false) {
  WindowKey k;
  k.count = 1;
  k.codes[0] = static_cast<char>(code);
  k.textMayReplace = textMayReplace;
  return k;
}

// The leading zero byte sets these apart from characters: scan 71 alone would be the letter G.
WindowKey Extended(int scan) {
  WindowKey k;
  k.count = 2;
  k.codes[0] = 0;
  k.codes[1] = static_cast<char>(scan);
  return k;
}

// PC scan codes of the extended keys, 0 for keys that are not extended.
int ExtendedScan(SDL_Keycode sym, bool numLock) {
  switch (sym) {
    case SDLK_F1:
      return 59;
    case SDLK_F2:
      return 60;
    case SDLK_F3:
      return 61;
    case SDLK_F4:
      return 62;
    case SDLK_F5:
      return 63;
    case SDLK_F6:
      return 64;
    case SDLK_F7:
      return 65;
    case SDLK_F8:
      return 66;
    case SDLK_F9:
      return 67;
    case SDLK_F10:
      return 68;
    case SDLK_F11:
      return 133;
    case SDLK_F12:
      return 134;
    case SDLK_HOME:
      return 71;
    case SDLK_UP:
      return 72;
    case SDLK_PAGEUP:
      return 73;
    case SDLK_LEFT:
      return 75;
    case SDLK_RIGHT:
      return 77;
    case SDLK_END:
      return 79;
    case SDLK_DOWN:
      return 80;
    case SDLK_PAGEDOWN:
      return 81;
    case SDLK_INSERT:
      return 82;
    case SDLK_DELETE:
      return 83;
    default:
      break;
  }
  // The keys above give their codes whatever Num Lock says; with it on, the keypad is left to
  // KeypadCharacter.
  if (numLock) return 0;
  // The keypad's second meaning while Num Lock is off.
  switch (sym) {
    case SDLK_KP_7:
      return 71;
    case SDLK_KP_8:
      return 72;
    case SDLK_KP_9:
      return 73;
    case SDLK_KP_4:
      return 75;
    case SDLK_KP_5:
      return 76;
    case SDLK_KP_6:
      return 77;
    case SDLK_KP_1:
      return 79;
    case SDLK_KP_2:
      return 80;
    case SDLK_KP_3:
      return 81;
    case SDLK_KP_0:
      return 82;
    case SDLK_KP_PERIOD:
      return 83;
    default:
      return 0;
  }
}

// The character of a keypad key with Num Lock on, or 0.
int KeypadCharacter(SDL_Keycode sym) {
  // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 needs its own case. Keypad 5 gives '1'
  // + 4, which is '5'.
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return '1' + static_cast<int>(sym - SDLK_KP_1);
  switch (sym) {
    case SDLK_KP_0:
      return '0';
    case SDLK_KP_PERIOD:
      return '.';
    case SDLK_KP_DIVIDE:
      return '/';
    case SDLK_KP_MULTIPLY:
      return '*';
    case SDLK_KP_MINUS:
      return '-';
    case SDLK_KP_PLUS:
      return '+';
    default:
      return 0;
  }
}

bool IsModifierOrLock(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowKey WindowKeyCodes(SDL_Keycode sym, std::uint16_t mod) {
  // An empty result, not the two zeros at the end: pressing Shift alone must not count as a key.
  if (IsModifierOrLock(sym)) return {};
  if (const int scan = ExtendedScan(sym, (mod & KMOD_NUM) != 0)) return Extended(scan);
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return One(13);
    case SDLK_ESCAPE:
      return One(27);
    case SDLK_BACKSPACE:
      return One(8);
    case SDLK_TAB:
      return (mod & KMOD_SHIFT) != 0 ? Extended(15) : One(9);
    default:
      break;
  }
  if (const int c = KeypadCharacter(sym)) return One(c, true);
  if (sym >= SDLK_a && sym <= SDLK_z) {
    // Ctrl is looked at before case, so Ctrl+C is 3 with or without Shift, and text may not
    // replace it.
    if ((mod & KMOD_CTRL) != 0) return One(static_cast<int>(sym - SDLK_a) + 1);
    // Shift and Caps Lock cancel each other: both on give a small letter.
    const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
    return One(upper ? static_cast<int>(sym - SDLK_a) + 'A' : static_cast<int>(sym), true);
  }
  // Shift is not applied here: Shift with the 1 key still gives '1', which typed text may replace.
  // The gap from 127 to 159 leaves out control codes.
  if ((sym >= 32 && sym <= 126) || (sym >= 160 && sym <= 255)) return One(static_cast<int>(sym), true);
  // Any other key still ends a wait; it has no code of the PC keyboard.
  return Extended(0);
}

// Only the first character counts; -1 means none, or one beyond Latin-1. The bytes C3 A9 give (3
// << 6) | 41 = 233. A lead byte cut off by the end of the string fails the continuation test on
// the closing zero.
int TextInputCode(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  if (s == nullptr || s[0] == 0) return -1;
  if (s[0] < 0x80) return s[0];
  // Two-byte sequences reach up to U+07FF; Latin-1 ends at U+00FF.
  if ((s[0] == 0xC2 || s[0] == 0xC3) && (s[1] & 0xC0) == 0x80) return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  return -1;
}

}  // namespace platform::modules
