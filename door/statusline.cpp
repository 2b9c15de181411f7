// The sysop's status line on rows 24-25 (see DrawStatusLine in input.h): black on light
// grey, the caller's data or the function-key help. Never sent to the caller.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "door/globals.h"
#include "door/input.h"
#include "door/screen_text.h"
#include "door/ui.h"

namespace {

// Repaints both rows whole while statusline is set, with the help flag choosing between key help
// and the caller's data. The data's numeric fields share gline, so each is drawn before the next
// is formatted, and what gline held before is lost.
constexpr int16_t kStatusAttribute = 0x70;

void Help() {
  UIOutStr(24, 2, "[F6] Take 5 Minutes");
  UIOutStr(24, 30, "[ALT]+[D] Drop To DOS");
  UIOutStr(24, 65, "[F9] Quit Door");
  UIOutStr(25, 2, "[F7] Give 5 Minutes");
  UIOutStr(25, 30, "[F10] Chat Mode");
}

// The time texts start at column 66 and move left when a value is too wide to end by
// column 80 (a drop file's 32767 minutes shows whole).
void ShowAtRight(int16_t row, const char *text) {
  int16_t column = static_cast<int16_t>(std::min(66, 81 - static_cast<int>(strlen(text))));
  UIOutStr(row, column, text);
}

void CallerData() {
  char name[sizeof TDUserName];
  UIOutStr(24, 2, CopyForScreen(name, sizeof name, TDUserName, sizeof TDUserName));
  UIOutStr(24, static_cast<int16_t>(40 - static_cast<int>(strlen(TDDoorName)) / 2), TDDoorName);
  int16_t time_on = TDTimeOn();
  char text[kDoorLineSize];
  snprintf(text, sizeof text, "Time On  : %3d", time_on);
  ShowAtRight(24, text);
  // The role fits before the key help's column 33 beside a five-digit level.
  if (OperatorRoleText != nullptr) {
    snprintf(text, sizeof text, "Security Level: %d %s", TDSecurityLevel, OperatorRoleText);
  } else {
    snprintf(text, sizeof text, "Security Level: %d", TDSecurityLevel);
  }
  UIOutStr(25, 2, text);
  UIOutStr(25, 33, "[HOME] For Help");
  if (TDBaudRate != 0) {
    snprintf(text, sizeof text, "(%ld%s)", static_cast<long>(TDBaudRate), TDFOSSIL ? "F" : "");
  } else {
    snprintf(text, sizeof text, "(LOCAL)");
  }
  UIOutStr(25, static_cast<int16_t>(55 - static_cast<int>(strlen(text)) / 2), text);
  snprintf(text, sizeof text, "Time Left: %3d", TDMinutesLeft - TDTimeOn());
  ShowAtRight(25, text);
}

}  // namespace

void DrawStatusLine() {
  if (!StatusLineShown) return;
  UICursorOff();
  int16_t row = UICursorRow(), column = UICursorColumn();
  UIFill(24, 1, 25, 80, ' ', kStatusAttribute);
  if (StatusLineHelp) {
    Help();
  } else {
    CallerData();
  }
  UICursorMove(row, column);
  UICursorOn();
}
