// The key decoder's table and rules (see keys.h). Rows cover xterm, VT220, rxvt, the
// Linux console and tmux/screen; xterm's modifier forms (ESC [1;5A, ESC [17;2~) decode
// as the plain key, since the door has no use for the modifiers.
#include "platform/keys.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

struct KeyRow {
  const char *bytes;
  int key;
};

// An entry of key 0 is a key the door has no code for (keypad 5): swallowed.
const KeyRow kKeyTable[] = {
    {"\x1b[A", kKeyUp},    {"\x1b[B", kKeyDown},  {"\x1b[C", kKeyRight},
    {"\x1b[D", kKeyLeft},  {"\x1bOA", kKeyUp},    {"\x1bOB", kKeyDown},
    {"\x1bOC", kKeyRight}, {"\x1bOD", kKeyLeft},  {"\x1b[H", kKeyHome},
    {"\x1b[1~", kKeyHome}, {"\x1bOH", kKeyHome},  {"\x1b[7~", kKeyHome},
    {"\x1b[F", kKeyEnd},   {"\x1b[4~", kKeyEnd},  {"\x1bOF", kKeyEnd},
    {"\x1b[8~", kKeyEnd},  {"\x1b[2~", kKeyIns},  {"\x1b[3~", kKeyDel},
    {"\x1b[5~", kKeyPgUp}, {"\x1b[6~", kKeyPgDn}, {"\x1b[Z", kKeyShiftTab},
    {"\x1bOP", kKeyF1},    {"\x1bOQ", kKeyF2},    {"\x1bOR", kKeyF3},
    {"\x1bOS", kKeyF4},    {"\x1b[11~", kKeyF1},  {"\x1b[12~", kKeyF2},
    {"\x1b[13~", kKeyF3},  {"\x1b[14~", kKeyF4},  {"\x1b[15~", kKeyF5},
    {"\x1b[[A", kKeyF1},   {"\x1b[[B", kKeyF2},   {"\x1b[[C", kKeyF3},
    {"\x1b[[D", kKeyF4},   {"\x1b[[E", kKeyF5},   {"\x1b[17~", kKeyF6},
    {"\x1b[18~", kKeyF7},  {"\x1b[19~", kKeyF8},  {"\x1b[20~", kKeyF9},
    {"\x1b[21~", kKeyF10}, {"\x1b[23~", kKeyF11}, {"\x1b[24~", kKeyF12},
    {"\x1b[E", 0},         {"\x1b[G", 0},         {"\x1bOE", 0},
};

// The PC scan codes of the letter keys, for Alt+letter.
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Longer unknown sequences than this are not a terminal's: the ESC is taken as a key.
constexpr size_t kLongestSequence = 32;

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One plain byte (not ESC, below 128) as the PC keyboard gives it.
int PlainKey(uint8_t c) {
  if (c == 127) return 8;              // the terminal's Backspace
  if (c == 0) return kKeyScan + 0x03;  // Ctrl+@ has no character on the PC either
  return c;
}

// A CSI sequence with xterm's modifier parameter, rewritten without it; false if the
// sequence has none.
bool WithoutModifier(const uint8_t *bytes, size_t length, uint8_t *out, size_t &out_length) {
  const uint8_t *semicolon = static_cast<const uint8_t *>(memchr(bytes, ';', length));
  if (!semicolon || length < 4) return false;
  size_t head = static_cast<size_t>(semicolon - bytes);  // ESC [ and the first parameter
  uint8_t final_byte = bytes[length - 1];
  if (final_byte == '~') {
    memcpy(out, bytes, head);
    out[head] = '~';
    out_length = head + 1;
  } else {
    // ESC [ 1 ; m X: the key is ESC [ X.
    if (head != 3 || bytes[2] != '1') return false;
    out[0] = 0x1b;
    out[1] = '[';
    out[2] = final_byte;
    out_length = 3;
  }
  return true;
}

// The length of a complete CSI sequence at the front (ESC [ parameters final), 0 when
// the bytes end before its final byte, or -1 when they cannot be one.
long CsiLength(const uint8_t *bytes, size_t length) {
  size_t i = 2;
  while (i < length && i < kLongestSequence && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
  if (i >= kLongestSequence) return -1;
  if (i >= length) return 0;
  if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return static_cast<long>(i + 1);
  return -1;
}

size_t DecodeUtf8(const uint8_t *bytes, size_t length, bool expired, int &key) {
  uint8_t lead = bytes[0];
  auto need = static_cast<size_t>(Utf8Length(lead));
  size_t have = length < need ? length : need;
  bool valid = need != 0;
  for (size_t i = 1; valid && i < have; ++i) valid = (bytes[i] & 0xC0) == 0x80;
  if (!valid || (have < need && expired)) {
    key = lead;  // a terminal sending 8-bit characters: taken as they are
    return 1;
  }
  if (have < need) return 0;
  uint32_t code_point = Utf8LeadBits(lead, static_cast<int>(need));
  for (size_t i = 1; i < need; ++i) code_point = code_point << 6 | (bytes[i] & 0x3F);
  key = UnicodeToCp437(code_point);  // 0: a character the PC cannot type, swallowed
  return need;
}

}  // namespace

KeyMatch KeyTableLookup(const uint8_t *bytes, size_t length, int &key, size_t &used) {
  bool partial = false;
  for (const KeyRow &row : kKeyTable) {
    size_t row_length = strlen(row.bytes);
    if (length >= row_length) {
      if (memcmp(bytes, row.bytes, row_length) == 0) {
        key = row.key;
        used = row_length;
        return KeyMatch::Found;
      }
    } else if (memcmp(bytes, row.bytes, length) == 0) {
      partial = true;
    }
  }
  return partial ? KeyMatch::Partial : KeyMatch::None;
}

size_t DecodeKey(const uint8_t *bytes, size_t length, bool expired, int &key) {
  key = 0;
  if (length == 0) return 0;
  if (bytes[0] != 0x1b) {
    if (bytes[0] >= 0x80) return DecodeUtf8(bytes, length, expired, key);
    key = PlainKey(bytes[0]);
    return 1;
  }
  size_t used = 0;
  KeyMatch match = KeyTableLookup(bytes, length, key, used);
  if (match == KeyMatch::Found) return used;
  if (length == 1 || match == KeyMatch::Partial) {
    if (!expired) return 0;
    key = 27;
    return 1;
  }
  if (bytes[1] == '[') {
    long csi = CsiLength(bytes, length);
    if (csi == 0 && !expired) return 0;
    if (csi > 0) {
      // Known with a modifier: the plain key; otherwise a key the door has no code for.
      uint8_t plain[kLongestSequence];
      size_t plain_length = 0, plain_used = 0;
      key = 0;
      if (WithoutModifier(bytes, static_cast<size_t>(csi), plain, plain_length) &&
          KeyTableLookup(plain, plain_length, key, plain_used) != KeyMatch::Found) {
        key = 0;
      }
      return static_cast<size_t>(csi);
    }
  } else if (bytes[1] == 'O') {
    if (length == 2 && !expired) return 0;
    if (length >= 3) return 3;  // an SS3 key the table does not know
  } else if (IsLetter(bytes[1])) {
    key = kKeyScan + kLetterScan[(bytes[1] | 0x20) - 'a'];
    return 2;
  } else if (bytes[1] >= '0' && bytes[1] <= '9') {
    key = kKeyScan + (bytes[1] == '0' ? 0x81 : 0x78 + bytes[1] - '1');
    return 2;
  }
  key = 27;  // ESC followed by something else: the ESC, then that on its own
  return 1;
}
