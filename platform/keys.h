// The sysop's keyboard decoder: terminal bytes to PC key codes, a character 1-255 or
// 256 + the PC scan code for keys without one (F1-F10, the cursor block, Alt+letter).
// Escape sequences are rows of a table; a lone ESC is only told from the start of a
// sequence by a time-out, which the console (platform/console.cpp) keeps.
#pragma once
#include <cstddef>
#include <cstdint>

// The keys that are bytes, as terminals and the PC keyboard send them. A terminal's
// Backspace is often DEL (127).
constexpr int kKeyBackspace = 8, kKeyLineFeed = 10, kKeyEnter = 13, kKeyEsc = 27, kKeyRubout = 127;
constexpr int kKeyScan = 256;  // key code = kKeyScan + scan code
constexpr int kKeyF1 = kKeyScan + 0x3B, kKeyF2 = kKeyScan + 0x3C, kKeyF3 = kKeyScan + 0x3D, kKeyF4 = kKeyScan + 0x3E,
              kKeyF5 = kKeyScan + 0x3F, kKeyF6 = kKeyScan + 0x40, kKeyF7 = kKeyScan + 0x41, kKeyF8 = kKeyScan + 0x42,
              kKeyF9 = kKeyScan + 0x43, kKeyF10 = kKeyScan + 0x44, kKeyF11 = kKeyScan + 0x85, kKeyF12 = kKeyScan + 0x86;
constexpr int kKeyHome = kKeyScan + 0x47, kKeyUp = kKeyScan + 0x48, kKeyPgUp = kKeyScan + 0x49,
              kKeyLeft = kKeyScan + 0x4B, kKeyRight = kKeyScan + 0x4D, kKeyEnd = kKeyScan + 0x4F,
              kKeyDown = kKeyScan + 0x50, kKeyPgDn = kKeyScan + 0x51, kKeyIns = kKeyScan + 0x52,
              kKeyDel = kKeyScan + 0x53, kKeyShiftTab = kKeyScan + 0x0F;
constexpr int kKeyAltD = kKeyScan + 0x20;

enum class KeyMatch { Found, Partial, None };

// Looks the bytes up in the sequence table: Found (key and the bytes it used), Partial
// (the bytes so far begin a sequence), or None.
KeyMatch KeyTableLookup(const uint8_t *bytes, size_t length, int &key, size_t &used);

// Takes the next key from the front of the bytes and returns how many bytes it used:
// 0 when they may still be the start of a sequence (more bytes are awaited, unless
// expired: then the first byte stands on its own, ESC as 27). A recognised but unknown
// sequence is swallowed whole with key 0, so a terminal's other sequences never type text.
size_t DecodeKey(const uint8_t *bytes, size_t length, bool expired, int &key);
