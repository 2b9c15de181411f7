// PromptMasked: input shaped by a picture mask (see prompts.h). Literals of the mask are
// written and stored by themselves, and Backspace takes them back together with the
// typed character before them.
#include <cstring>

#include "app/prompts.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/ascii.h"
#include "platform/keys.h"

namespace {
bool IsInputPosition(char m) { return m == '0' || m == '9' || m == 'A' || m == 'a' || m == '?'; }

bool IsLetter(int key) { return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z'); }

// The key as stored at a position of mask character m, or 0 when m refuses it.
int Accept(char m, int key) {
  switch (m) {
    case '0':
    case '9':
      return key >= '0' && key <= '9' ? key : 0;
    case 'A':
      return IsLetter(key) ? UpperCaseAscii(key) : 0;
    case 'a':
      return IsLetter(key) ? key : 0;
    case '?':
      return key >= 0x20 && key <= 0x7E ? key : 0;
  }
  return 0;
}

void EraseOne() { TDPuts("\b \b"); }
}  // namespace

bool PromptMasked(const char *label, const char *mask, char *buffer) {
  const int length = static_cast<int>(strlen(mask));
  BeginPrompt(81);  // one blank more than the other prompts
  TDPuts(label);
  TDPutch(' ');
  for (int i = 0; i < length; ++i) TDPutch(IsInputPosition(mask[i]) ? '_' : mask[i]);
  TDPuts(": ");
  TDSetColor(15, 0);

  int position = 0;  // index into mask and buffer
  int typed = 0;
  auto write_literals = [&] {
    while (position < length && !IsInputPosition(mask[position])) {
      buffer[position] = mask[position];
      TDPutch(mask[position]);
      ++position;
    }
  };
  write_literals();
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEnter || key == kKeyLineFeed) break;
    if (IsEraseKey(key)) {
      if (typed == 0) continue;
      while (!IsInputPosition(mask[position - 1])) {
        EraseOne();
        --position;
      }
      EraseOne();
      --position;
      --typed;
      continue;
    }
    if (position >= length) continue;
    int stored = Accept(mask[position], key);
    if (stored == 0) continue;
    buffer[position] = static_cast<char>(stored);
    TDPutch(static_cast<int16_t>(stored));
    ++position;
    ++typed;
    write_literals();
  }
  buffer[position] = '\0';
  // Blanks alone (a '?' position) are no answer, as at the line prompt.
  for (int i = 0; i < position; ++i) {
    if (IsInputPosition(mask[i]) && buffer[i] != ' ') return true;
  }
  return false;
}
