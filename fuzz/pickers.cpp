// Fuzz target: PickConference and PickFileArea fed key streams over arbitrary MCONF.DAT
// and FAREA.DAT records. Byte 0: bit 0 picks the picker, bit 1 private entries only, bits
// 2-3 areas counted beyond the file's records, bit 4 a caller on the line (fuzz_caller.h:
// what the caller is sent must draw the local window); byte 1 the number of records; then per
// record a byte (bit 0 private, the rest the length of its name) and the name's bytes
// (any bytes, up to the whole field without a terminator); the rest are keys (the first
// kMostKeys of them), each mapped to what a picker's prompt takes (digits, Q, signs,
// blanks, Backspace, Enter), then Backspaces, Q and Enter until it quits. A picker that answers gives a number of
// the areas; no name reaches the screen with a control character in it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/pickers.h"
#include "app/text.h"
#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "door/output.h"
#include "door/ui.h"
#include "fuzz/support/fuzz_caller.h"
#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/fuzz_keys.h"
#include "tests/support/error_capture.h"

namespace {

constexpr char kKeys[] = "0123456789Qq \b\r-+x";
// Every Enter redraws a whole page; a picker holds no more than its page and a five-key
// answer between them, so longer streams only repeat what shorter ones reach, at the
// cost of a page drawn for each Enter.
constexpr size_t kMostKeys = 64;

template <typename T>
void WriteRecords(const std::string &name, const std::vector<T> &records) {
  FuzzWriteFile("MWORK/" + name, reinterpret_cast<const uint8_t *>(records.data()), records.size() * sizeof(T));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  static bool ready = [] {
    TBCheckForShareExe();
    std::string directory = FuzzDir() + "/";
    CopyBounded(TBNode1sMainDirectory, directory.c_str(), sizeof TBNode1sMainDirectory);
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  bool files = data[0] & 1;
  bool private_only = data[0] & 2;
  int beyond = data[0] >> 2 & 3;
  int records = data[1] % 80;
  size_t at = 2;

  std::vector<MCONFDATA> conferences;
  std::vector<FAREADATA> areas;
  for (int i = 0; i < records; ++i) {
    uint8_t head = at < size ? data[at++] : static_cast<uint8_t>(i);
    size_t length = std::min<size_t>(head >> 1, size - at);
    if (files) {
      FAREADATA area = {};
      std::memcpy(area.Name, data + at, std::min(length, sizeof area.Name));
      area.Flags = head & 1 ? kFareaPrivate : 0;
      areas.push_back(area);
    } else {
      MCONFDATA conference = {};
      std::memcpy(conference.Name, data + at, std::min(length, sizeof conference.Name));
      conference.Flags[0] = head & 1 ? kMconfPrivate : 0;
      conferences.push_back(conference);
    }
    at += length;
  }
  if (files) WriteRecords("FAREA.DAT", areas);
  else WriteRecords("MCONF.DAT", conferences);
  int16_t count = static_cast<int16_t>(records + beyond);
  TBNumberOfMessageAreas = TBNumberOfFileAreas = count;

  std::string keys;
  for (size_t i = at; i < size && keys.size() < kMostKeys; ++i) keys += kKeys[data[i] % (sizeof kKeys - 1)];
  ErrorCapture errors;
  int16_t number = -1234;
  bool answered;
  bool caller = data[0] & 0x10;
  if (caller) FuzzCallerBegin();
  {
    FuzzKeys typed(reinterpret_cast<const uint8_t *>(keys.data()), keys.size(), "\b\b\b\b\bQ\r", 3 * 7);
    answered = files ? PickFileArea("Private File Area", number, private_only)
                     : PickConference("Conference", number, private_only);
  }
  if (caller) FuzzCallerCheck();
  if (answered) FUZZ_CHECK(number >= 1 && number <= count, "picked %d of %d", number, count);
  FUZZ_CHECK(LocalAnsiHeld == 0, "an escape sequence is left open (%d bytes)", LocalAnsiHeld);
  for (int row = 2; row <= 21; ++row) {
    for (int column = 1; column <= 80; ++column) {
      uint8_t c = LocalScreen().Character(row, column);
      FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a control character %d at row %d column %d", c, row, column);
    }
  }
  FUZZ_CHECK(errors.messages.empty(), "reported: %s", errors.messages.empty() ? "" : errors.messages[0].c_str());
  return 0;
}
