// The key decoder as a table of terminal byte sequences and the PC key codes they give,
// with a sequence split over reads and the lone-ESC time-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

// Decodes everything; chunks of chunk bytes arrive one after another, and at the end the
// wait for more bytes expires, as the console's time-out does.
std::vector<int> Decode(const std::string &bytes, size_t chunk = 64) {
  std::vector<int> keys;
  std::string buffer;
  size_t fed = 0;
  while (fed < bytes.size() || !buffer.empty()) {
    // Once everything is fed, what is left in the buffer is decoded as after a time-out. The
    // decoder must then use at least one byte, or this loop would not end.
    bool expired = fed >= bytes.size();
    if (!expired) {
      buffer += bytes.substr(fed, chunk);
      fed += chunk;
    }
    for (;;) {
      int key = 0;
      size_t used = DecodeKey(reinterpret_cast<const uint8_t *>(buffer.data()), buffer.size(), expired, key);
      // Zero bytes used means the sequence may still grow, so the buffer is kept for the next
      // chunk. Fed one byte at a time, "\x1b[17~" gives zero four times and then 320 with five
      // bytes used.
      if (used == 0) break;
      // Bytes used with key 0 are a sequence that was recognised as such but has no key; it
      // disappears.
      if (key) keys.push_back(key);
      buffer.erase(0, used);
    }
  }
  return keys;
}

struct KeyCase {
  const char *name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, SequencesGiveTheirPcKeyCodes) {
  // Keys without a character are 256 plus the PC scan code: F6 is 256 + 64 = 320, Up is 256 + 72 =
  // 328. Shift and Ctrl on such keys are dropped, while Alt with a letter has its own code.
  const KeyCase cases[] = {
      {"F6", "\x1b[17~", {320}},
      {"F7", "\x1b[18~", {321}},
      {"F9", "\x1b[20~", {323}},
      {"F10", "\x1b[21~", {324}},
      {"F1 xterm", "\x1bOP", {kKeyF1}},
      {"F1 Linux console", "\x1b[[A", {kKeyF1}},
      {"F1 VT220", "\x1b[11~", {kKeyF1}},
      {"Home xterm", "\x1b[H", {327}},
      {"Home VT220 and tmux", "\x1b[1~", {327}},
      {"Home application mode", "\x1bOH", {327}},
      {"Alt+D",
       "\x1b"
       "d",
       {288}},
      {"Alt+D shifted",
       "\x1b"
       "D",
       {288}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {328, 336, 333, 331}},
      {"arrows application mode", "\x1bOA\x1bOD", {328, 331}},
      {"Ctrl+Up as Up", "\x1b[1;5A", {328}},
      {"Shift+F9 as F9", "\x1b[20;2~", {323}},
      {"Ins Del PgUp PgDn End", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[4~", {338, 339, 329, 337, 335}},
      {"lone Esc", "\x1b", {27}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Esc then a character", "\x1b,x", {27, ',', 'x'}},
      {"Esc then Enter", "\x1b\r", {27, 13}},
      {"Esc before a sequence", "\x1b\x1b[A", {27, 328}},
      {"unfinished CSI at the time-out", "\x1b[1", {27, '[', '1'}},
      {"unknown CSI swallowed", "\x1b[?25hA", {'A'}},
      {"unknown SS3 swallowed", "\x1bOxB", {'B'}},
      {"overlong CSI is not a sequence", "\x1b[" + std::string(40, '9') + "m",
       [] {
         // Too long to be a sequence, so each of its 43 bytes comes out as a key, unlike the
         // unknown but well-formed ones above.
         std::vector<int> k = {27, '['};
         k.insert(k.end(), 40, '9');
         k.push_back('m');
         return k;
       }()},
      {"text and controls", "ab\r\x01", {'a', 'b', 13, 1}},
      {"Backspace as the terminal sends it", "\x7f\x08", {8, 8}},
      {"Ctrl+@ has no character", std::string(1, '\0'), {256 + 3}},
      {"UTF-8 typed character", "\xc3\xa9", {0x82}},
      {"UTF-8 box drawing", "\xe2\x95\x94", {0xC9}},
      {"character without a PC code",
       "\xe2\x82\xac"
       "a",
       {'a'}},
      {"8-bit terminal byte",
       "\xe9"
       "a",
       {0xE9, 'a'}},
      {"stray continuation byte", "\x80", {0x80}},
  };
  for (const KeyCase &c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
    // The keys must not depend on how the reads cut the bytes.
    EXPECT_EQ(Decode(c.bytes, 1), c.keys) << c.name << ", one byte per read";
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilTheTimeOut) {
  for (std::string partial : {"\x1b", "\x1b[", "\x1b[2", "\x1b[20", "\x1bO", "\x1b[1;5", "\xe2\x95"}) {
    int key = -1;
    EXPECT_EQ(DecodeKey(reinterpret_cast<const uint8_t *>(partial.data()), partial.size(), false, key), 0u)
        << partial.substr(1);
    // After the time-out even an unfinished sequence must yield something, or its bytes would
    // block the keys behind them.
    EXPECT_GT(DecodeKey(reinterpret_cast<const uint8_t *>(partial.data()), partial.size(), true, key), 0u)
        << partial.substr(1);
  }
}

TEST(KeyDecoder, TableLookupTellsFoundPartialAndNone) {
  // A lone ESC is only Partial here, since longer entries begin with it; whether it is the Esc key
  // is settled by the time-out in DecodeKey.
  struct {
    std::string bytes;
    KeyMatch match;
  } cases[] = {{"\x1b[20~", KeyMatch::Found},
               {"\x1b[2", KeyMatch::Partial},
               {"\x1b", KeyMatch::Partial},
               {"\x1bx", KeyMatch::None},
               {"a", KeyMatch::None}};
  for (const auto &c : cases) {
    int key = 0;
    size_t used = 0;
    EXPECT_EQ(KeyTableLookup(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), key, used), c.match)
        << c.bytes.substr(1);
  }
}

}  // namespace
