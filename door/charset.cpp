// The UTF-8 conversions of the caller's line (see charset.h).
#include "door/charset.h"

#include "platform/cp437.h"

// The state outlives the call, so an escape sequence split between two calls is still passed
// through unconverted.
void Utf8Encoder::Send(const uint8_t *bytes, size_t size, std::string &out) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    switch (state) {
      case State::Text:
        if (b == 0x1B) state = State::Escape;
        if (b < 0x80) {
          out += static_cast<char>(b);
        } else {
          out += Cp437Utf8(b);
        }
        break;
      case State::Escape:
        out += static_cast<char>(b);
        // Only ESC followed by [ opens a longer sequence; after any other byte the text resumes.
        state = b == '[' ? State::Sequence : State::Text;
        break;
      case State::Sequence:
        out += static_cast<char>(b);
        if (b >= 0x40 && b <= 0x7E) state = State::Text;  // the final byte
        break;
    }
  }
}

// Both counts are cleared even when the bytes are dropped, so the next byte starts afresh.
void Utf8Decoder::GiveBack(std::string &out) {
  if (pc_bytes) out.append(reinterpret_cast<const char *>(begun), static_cast<size_t>(begun_count));
  begun_count = 0;
  missing = 0;
}

void Utf8Decoder::Receive(const uint8_t *bytes, size_t size, std::string &out) {
  // Indexed by length in bytes: a smaller code point was encoded too long, as E0 80 80 is for 0,
  // and is refused.
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (b >= 0x80 && b <= 0xBF) {
      if (missing == 0) {  // a stray continuation byte
        if (pc_bytes) out += static_cast<char>(b);
        continue;
      }
      begun[begun_count++] = b;
      // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      code_point = code_point << 6 | (b & 0x3F);
      if (--missing > 0) continue;
      bool valid =
          code_point >= kSmallest[length] && code_point <= 0x10FFFF && !(code_point >= 0xD800 && code_point <= 0xDFFF);
      if (valid) {
        uint8_t c = UnicodeToCp437(code_point);
        out += static_cast<char>(c != 0 ? c : '?');
        begun_count = 0;
      } else {
        GiveBack(out);
      }
      continue;
    }
    // This comes before b is handled, so the bytes given back keep their place ahead of it.
    if (missing > 0) GiveBack(out);  // whatever was begun is broken off
    begun_count = 0;
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (int need = Utf8Length(b); need != 0) {
      code_point = Utf8LeadBits(b, need);
      missing = need - 1;
    } else if (pc_bytes) {
      out += static_cast<char>(b);  // 0xC0, 0xC1 and 0xF5-0xFF begin nothing
    }
    if (missing > 0) begun[begun_count++] = b;
    // Unlike missing, length stays put while continuation bytes arrive, so the check at the last
    // one can still use it.
    length = missing + 1;
  }
}
