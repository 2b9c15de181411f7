// Fuzz target: PromptMasked fed key streams. Byte 0 picks the mask: the phone and date
// masks in use, or (high bit) a mask of the next byte 0 & 15 bytes made printable; bit 6
// puts a caller on the line (fuzz_caller.h: what the caller is sent must draw the local
// window); the rest are keys, then Enter. The buffer is exactly the mask's length plus one (so a byte
// written past it is caught), and afterwards it holds a text the mask allows: literals
// where the mask has them, accepted characters at input positions, ending just before an
// input position or at the mask's end; the answer is true exactly when a typed character
// other than a blank is in it.
#include <cstring>
#include <memory>
#include <string>

#include "app/prompts.h"
#include "door/ui.h"
#include "fuzz/support/fuzz_caller.h"
#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/fuzz_keys.h"

namespace {

bool IsInput(char m) { return m == '0' || m == '9' || m == 'A' || m == 'a' || m == '?'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Allowed(char m, char c) {
  switch (m) {
    case '0':
    case '9':
      return c >= '0' && c <= '9';
    case 'A':
      return c >= 'A' && c <= 'Z';
    case 'a':
      return IsLetter(c);
    case '?':
      return c >= 0x20 && c <= 0x7E;
    default:
      return c == m;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  if (size < 1) return 0;
  std::string mask;
  size_t keys_from = 1;
  if (data[0] & 0x80) {
    size_t length = data[0] & 15;
    if (size < 1 + length) return 0;
    // A mask is the program's own text: printable characters.
    for (size_t i = 0; i < length; ++i) mask += static_cast<char>(0x20 + data[1 + i] % 95);
    keys_from += length;
  } else {
    mask = (data[0] & 1) ? "99/99/99" : "999-999-9999";
  }
  std::unique_ptr<char[]> buffer(new char[mask.size() + 1]);
  std::memset(buffer.get(), 0x7F, mask.size() + 1);

  bool caller = data[0] & 0x40;
  if (caller) FuzzCallerBegin();
  bool answer;
  {
    FuzzKeys keys(data + keys_from, size - keys_from, "\r", 1);
    answer = PromptMasked("Label", mask.c_str(), buffer.get());
  }
  if (caller) FuzzCallerCheck();
  size_t length = strnlen(buffer.get(), mask.size() + 1);
  FUZZ_CHECK(length <= mask.size(), "the text is not terminated inside the buffer");
  bool typed = false;
  for (size_t i = 0; i < length; ++i) {
    FUZZ_CHECK(Allowed(mask[i], buffer[i]), "position %zu holds %d under mask character '%c'", i,
               static_cast<uint8_t>(buffer[i]), mask[i]);
    typed = typed || (IsInput(mask[i]) && buffer[i] != ' ');
  }
  FUZZ_CHECK(length == mask.size() || IsInput(mask[length]), "the text ends at %zu, before a literal", length);
  FUZZ_CHECK(answer == typed, "answered %d with typed characters %d", answer, typed);
  FUZZ_CHECK(UICursorRow() == 22, "the cursor left the prompt row (row %d)", UICursorRow());
  return 0;
}
