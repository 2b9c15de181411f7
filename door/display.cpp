// Paged file display (see display.h). The prompt keys come through ReadKey (TDGetch with
// a caller's ESC sequences whole), so time limits, the carrier and the sysop's keys stay
// in force while a prompt waits.
#include "door/display.h"

#include <cstdint>

#include "door/input.h"
#include "door/output.h"
#include "platform/ascii.h"
#include "platform/keys.h"
#include "platform/textfile.h"

namespace {
constexpr int16_t kLinesPerPage = 22;

enum class Prompted { More, Nonstop, Stop };

Prompted Prompt(bool breakable) {
  const char *prompt = breakable ? "<S>top, <N>onstop or <ENTER> for more? " : "<N>onstop or <ENTER> for more? ";
  const char *erase = breakable ? "\r                                       \r" : "\r                               \r";
  TDPuts(prompt);
  Prompted answer;
  for (;;) {
    int16_t key = UpperCaseAscii(ReadKey());
    if (key == kKeyEnter) {
      answer = Prompted::More;
    } else if (key == 'N') {
      answer = Prompted::Nonstop;
    } else if (key == 'S' && breakable) {
      answer = Prompted::Stop;
    } else {
      continue;
    }
    break;
  }
  TDPuts(erase);
  return answer;
}

void Display(const char *name, bool breakable) {
  PlatformTextFile file;
  if (!TextFileOpen(file, name)) return;
  int16_t lines = 0;
  bool nonstop = false;
  for (int c; (c = TextFileGetc(file)) != -1;) {
    TDPutch(static_cast<int16_t>(c));
    // TDKeyPressed comes first because TDGetch would wait for a key. A key other than space is
    // read here and dropped.
    if (breakable && TDKeyPressed() && TDGetch() == ' ') {
      TDPutch('\n');
      TDSetColor(7, 0);
      break;
    }
    // Only newlines count, so a long line that wraps on screen is still one of the 22.
    if (c != '\n' || nonstop) continue;
    if (++lines < kLinesPerPage) continue;
    lines = 0;
    Prompted answer = Prompt(breakable);
    if (answer == Prompted::Stop) break;
    // Ends the prompts for the rest of the file; space still stops a breakable display, being
    // tested earlier in the loop.
    if (answer == Prompted::Nonstop) nonstop = true;
  }
  TextFileClose(file);
}
}  // namespace

void TDDisplayFile(const char *name) { Display(name, false); }

void TDDisplayBreakableFile(const char *name) { Display(name, true); }
