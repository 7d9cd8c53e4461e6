// SDL's key events turned into the PC's key codes; modifier keys alone are
// no key.

#include "platform/screen/window/window_keys.h"

#include "platform/screen/scan_codes.h"

namespace platform::modules {
namespace {

WindowKey SingleKey(int code, bool textMayReplace = false) {
  WindowKey k;
  k.count = 1;
  k.codes[0] = static_cast<char>(code);
  k.textMayReplace = textMayReplace;
  return k;
}

WindowKey Extended(int scan) {
  WindowKey k;
  k.count = 2;
  k.codes[0] = 0;
  k.codes[1] = static_cast<char>(scan);
  return k;
}

using SdlKey = KeyCode<SDL_Keycode>;

// The extended keys, whatever Num Lock says.
constexpr SdlKey kExtendedKeys[] = {
    {SDLK_F1, kScanF1},         {SDLK_F2, kScanF2},       {SDLK_F3, kScanF3},         {SDLK_F4, kScanF4},
    {SDLK_F5, kScanF5},         {SDLK_F6, kScanF6},       {SDLK_F7, kScanF7},         {SDLK_F8, kScanF8},
    {SDLK_F9, kScanF9},         {SDLK_F10, kScanF10},     {SDLK_F11, kScanF11},       {SDLK_F12, kScanF12},
    {SDLK_HOME, kScanHome},     {SDLK_UP, kScanUp},       {SDLK_PAGEUP, kScanPageUp}, {SDLK_LEFT, kScanLeft},
    {SDLK_RIGHT, kScanRight},   {SDLK_END, kScanEnd},     {SDLK_DOWN, kScanDown},     {SDLK_PAGEDOWN, kScanPageDown},
    {SDLK_INSERT, kScanInsert}, {SDLK_DELETE, kScanDelete},
};

// The keypad's second meaning while Num Lock is off.
constexpr SdlKey kKeypadNavigation[] = {
    {SDLK_KP_7, kScanHome}, {SDLK_KP_8, kScanUp},       {SDLK_KP_9, kScanPageUp}, {SDLK_KP_4, kScanLeft},
    {SDLK_KP_5, kScanCentre}, {SDLK_KP_6, kScanRight},  {SDLK_KP_1, kScanEnd},    {SDLK_KP_2, kScanDown},
    {SDLK_KP_3, kScanPageDown}, {SDLK_KP_0, kScanInsert}, {SDLK_KP_PERIOD, kScanDelete},
};

// The keypad's characters while Num Lock is on.
constexpr SdlKey kKeypadCharacters[] = {
    {SDLK_KP_0, '0'}, {SDLK_KP_1, '1'},      {SDLK_KP_2, '2'},        {SDLK_KP_3, '3'},        {SDLK_KP_4, '4'},
    {SDLK_KP_5, '5'}, {SDLK_KP_6, '6'},      {SDLK_KP_7, '7'},        {SDLK_KP_8, '8'},        {SDLK_KP_9, '9'},
    {SDLK_KP_PERIOD, '.'}, {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'}, {SDLK_KP_PLUS, '+'},
};

// Keys with a control code of their own.
constexpr SdlKey kControlKeys[] = {
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_BACKSPACE, 8},
};

// Modifiers and locks: pressed alone they are no key.
constexpr SDL_Keycode kModifiers[] = {
    SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT,     SDLK_RALT,
    SDLK_LGUI,   SDLK_RGUI,   SDLK_MODE,  SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
};

bool IsModifierOrLock(SDL_Keycode sym) {
  for (SDL_Keycode m : kModifiers) {
    if (m == sym) return true;
  }
  return false;
}

}  // namespace

WindowKey WindowKeyCodes(SDL_Keycode sym, std::uint16_t mod) {
  if (IsModifierOrLock(sym)) return {};
  const bool numLock = (mod & KMOD_NUM) != 0;
  if (const int scan = LookUp(kExtendedKeys, sym)) return Extended(scan);
  if (!numLock) {
    if (const int scan = LookUp(kKeypadNavigation, sym)) return Extended(scan);
  }
  if (const int code = LookUp(kControlKeys, sym)) return SingleKey(code);
  if (sym == SDLK_TAB) return (mod & KMOD_SHIFT) != 0 ? Extended(kScanShiftTab) : SingleKey(9);
  if (const int c = LookUp(kKeypadCharacters, sym)) return SingleKey(c, true);
  if (sym >= SDLK_a && sym <= SDLK_z) {
    if ((mod & KMOD_CTRL) != 0) return SingleKey(static_cast<int>(sym - SDLK_a) + 1);
    const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
    return SingleKey(upper ? static_cast<int>(sym - SDLK_a) + 'A' : static_cast<int>(sym), true);
  }
  if ((sym >= 32 && sym <= 126) || (sym >= 160 && sym <= 255)) return SingleKey(static_cast<int>(sym), true);
  // Any other key still ends a wait; it has no code of the PC keyboard.
  return Extended(kScanNone);
}

int TextInputCode(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  if (s == nullptr || s[0] == 0) return -1;
  if (s[0] < 0x80) return s[0];
  // Two-byte sequences reach up to U+07FF; Latin-1 ends at U+00FF.
  if ((s[0] == 0xC2 || s[0] == 0xC3) && (s[1] & 0xC0) == 0x80) return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  return -1;
}

}  // namespace platform::modules
