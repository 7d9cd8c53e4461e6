#pragma once

// The scan codes of the old PC keyboard for the keys that reach a program as
// two codes, 0 and then the scan code: function keys, arrows, the navigation
// block, Shift+Tab. The window and the terminal both translate their keys
// into these.

namespace platform {

enum ScanCode : int {
  kScanNone = 0,  // a key that ends a wait but has no PC code
  kScanShiftTab = 15,
  kScanF1 = 59,
  kScanF2 = 60,
  kScanF3 = 61,
  kScanF4 = 62,
  kScanF5 = 63,
  kScanF6 = 64,
  kScanF7 = 65,
  kScanF8 = 66,
  kScanF9 = 67,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanCentre = 76,  // the keypad's middle key, 5 without Num Lock
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

// One entry of a key table: what a driver's key is called there, and its code.
template <typename Key>
struct KeyCode {
  Key key;
  int code;
};

// The code of `key` in a table of pairs, or `otherwise`.
template <typename Key, typename Table>
constexpr int LookUp(const Table& table, Key key, int otherwise = kScanNone) {
  for (const auto& entry : table) {
    if (entry.key == key) return entry.code;
  }
  return otherwise;
}

}  // namespace platform
