// The line, number and single-key prompts (see prompts.h); the masked prompt is in
// app/masked.cpp.
#include "app/prompts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/state.h"
#include "app/text.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/ascii.h"
#include "platform/keys.h"

// The empty string padded to the given width makes the blanks. Writing them moves the cursor along
// the row, hence the second positioning.
void ClearPromptRow(int blanks) {
  TDGotoXY(1, 22);
  TDPrintf("%*s", blanks, "");
  TDGotoXY(1, 22);
}

void BeginPrompt(int blanks) {
  TDSetColor(3, 0);
  ClearPromptRow(blanks);
}

// The message is cut at 255 characters. The colour is set before the row is cleared because the
// blanks take the colour in force.
void TellOnPromptRow(const char *format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  TDSetColor(4, 0);
  ClearPromptRow();
  TDPuts(message);
  ReadKey();
}

// Steps over blanks, one sign and the digits, then requires only blanks up to the NUL. " -12 "
// passes; "12a", "-" and "- 5" fail, the last because no digit follows the sign directly. A
// failure waits for a key before returning.
bool NumberTyped(const char *text) {
  const char *p = text + strspn(text, " ");
  if (*p == '-' || *p == '+') ++p;
  size_t digits = strspn(p, "0123456789");
  if (digits > 0 && p[digits + strspn(p + digits, " ")] == '\0') return true;
  TellOnPromptRow("Not a number");
  return false;
}

namespace {

// Single-key choice: keys[i] gives values[i]; Enter cancels; other keys are ignored.
bool PromptChoice(const char *format, const char *label, const char *keys, const int16_t *values, int16_t &out) {
  // The format must take exactly one string, the label. Keys must be listed in upper case, since
  // the key read is raised before comparing, and values needs an entry for each of them. Enter
  // leaves out untouched.
  BeginPrompt();
  TDPrintf(format, label);
  for (;;) {
    int key = UpperCaseAscii(ReadKey());
    if (key == kKeyEnter) return false;
    for (int i = 0; keys[i] != '\0'; ++i) {
      if (key == keys[i]) {
        out = values[i];
        return true;
      }
    }
  }
}
}  // namespace

namespace {
// A line of blanks is no answer either: it would empty the field it was typed for.
bool PromptLine(const char *label, int size, char *buffer, char echo) {
  // The size counts the NUL. When the result is false the buffer holds the empty string, even if
  // blanks were typed.
  BeginPrompt();
  TDPrintf("Enter %s: ", label);
  TDSetColor(15, 0);
  ReadLine(buffer, static_cast<int16_t>(size), echo);
  if (buffer[strspn(buffer, " ")] != '\0') return true;
  buffer[0] = '\0';
  return false;
}
}  // namespace

bool PromptString(const char *label, int size, char *buffer) { return PromptLine(label, size, buffer, 0); }

bool PromptHidden(const char *label, int size, char *buffer) { return PromptLine(label, size, buffer, '*'); }

bool PromptInt(const char *label, int16_t &value) {
  char typed[6];
  if (!PromptString(label, sizeof typed, typed) || !NumberTyped(typed)) return false;
  // Five characters can exceed 16 bits: 40000 is stored as -25536, which SelectUser in the menu
  // turns away as below 1.
  value = static_cast<int16_t>(DecimalValue(typed));
  return true;
}

bool PromptLong(const char *label, int32_t &value) {
  char typed[18];
  if (!PromptString(label, sizeof typed, typed) || !NumberTyped(typed)) return false;
  value = DecimalValue(typed);
  return true;
}

// The comparison sign is overwritten with a blank, which NumberTyped then skips: ">50" becomes "
// 50" and gives level 50 with compare 1. A leading minus therefore means "below", not a negative
// level.
bool PromptLevel(const char *label, int16_t &level, int16_t &compare) {
  char typed[7];
  if (!PromptString(label, sizeof typed, typed)) return false;
  // Held locally until the number has passed, so a mistyped level changes neither of the caller's
  // values.
  int16_t comparison = 0;
  if (typed[0] == '>' || typed[0] == '+') {
    comparison = 1;
    typed[0] = ' ';
  }
  if (typed[0] == '<' || typed[0] == '-') {
    comparison = -1;
    typed[0] = ' ';
  }
  if (!NumberTyped(typed)) return false;
  compare = comparison;
  level = static_cast<int16_t>(DecimalValue(typed));
  return true;
}

bool PromptYesNo(const char *label, uint8_t &flag) {
  static const int16_t values[] = {0, 1};
  // PromptChoice writes a 16-bit value, so the answer passes through a local before it is narrowed
  // into the flag.
  int16_t answer = 0;
  if (!PromptChoice("%s (Y/N): ", label, "NY", values, answer)) return false;
  flag = static_cast<uint8_t>(answer);
  return true;
}

bool PromptEditor(const char *label, int16_t &code) {
  static const int16_t values[] = {0, 1, 2};
  // Keys and values pair by position, so F gives 2; reordering one list means reordering the
  // other.
  return PromptChoice("%s (N=None, L=Line, F=Full Screen): ", label, "NLF", values, code);
}

bool PromptExpertLevel(const char *label, int16_t &mode) {
  static const int16_t values[] = {0, 1, 2};
  return PromptChoice("%s (N=Novice, X=Expert, S=Super Expert): ", label, "NXS", values, mode);
}

// Reads keys itself because nearly any printable key is an answer, not a fixed list. S is taken
// first and stored as 0, so the letter S itself is never returned.
bool PromptProtocol(const char *label, int16_t &letter) {
  BeginPrompt();
  TDPrintf("%s (S=Select at transfer, otherwise the actual letter): ", label);
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEnter) return false;
    if (key == 'S' || key == 's') {
      letter = 0;
      return true;
    }
    // Control keys and codes above 0x7E are ignored and the wait goes on; a space counts as an
    // answer.
    if (key >= 0x20 && key <= 0x7E) {
      letter = static_cast<int16_t>(UpperCaseAscii(key));
      return true;
    }
  }
}
