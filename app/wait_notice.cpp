// Row 23 as the data layer's wait notices use it (see wait_notice.h): the row saved
// before the first notice of a wait and painted back when it ends, on both screens. A
// caller without ANSI gets the notice on a line of its own instead. The wait's pauses
// end the door at a request to end or a hang-up.
#include "app/wait_notice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/screen_rows.h"
#include "bbsdata/fileio.h"
#include "door/globals.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

constexpr int16_t kRow = 23;
constexpr int16_t kAttribute = 0x0E;  // yellow on black, apart from the prompts' colours
SavedRows saved;
bool showing = false;

void ShowWithAnsi(const char *waiting_for) {
  int16_t column = UICursorColumn(), row = UICursorRow();
  int16_t foreground = TDGetForeground(), background = TDGetBackground();
  TDGotoXY(1, kRow);
  TDSetColor(kAttribute & 0x0F, kAttribute >> 4);
  // Short of the window's corner, where one more character would scroll.
  TDPrintf("%-*.*s", Frame::Columns - 1, Frame::Columns - 1, waiting_for);
  TDSetColor(foreground, background);
  TDGotoXY(column, row);
}

void ShowPlain(const char *waiting_for) {
  char text[Frame::Columns + 1];
  std::snprintf(text, sizeof text, "%s", waiting_for);
  UIFill(kRow, 1, kRow, Frame::Columns, ' ', kAttribute);
  UIOutStr(kRow, 1, text);
  if (TDBaudRate != 0 && TDCommIsCarrier()) {
    TDCommPuts("\r\n");
    TDCommPuts(text);
    TDCommPuts("\r\n");
  }
}

void ShowWaitNotice(const char *waiting_for) {
  OutputWaitsBarred barred;  // the waiting operation may hold a lock already
  if (waiting_for) {
    if (!showing) saved.Save(kRow, kRow);
    showing = true;
    if (TDAnsiColor) {
      ShowWithAnsi(waiting_for);
    } else {
      ShowPlain(waiting_for);
    }
  } else if (showing) {
    saved.Restore();
    showing = false;
  }
  FlushLocalScreen();
}

// A request to end or the caller's hang-up is seen within this much of a pause.
constexpr int32_t kEndCheckMs = 20;

// The wait is given up by ending the door, as TDGetch would: the operation that waited
// (a save, a post) has written nothing past what a kill at this point leaves
// (docs/kill-states.md), and no lock of another program outlasts the caller.
void PauseUnlessEnding(int32_t ms) {
  OutputWaitsBarred barred;
  for (;;) {
    ConsoleEndIfAsked();
    if (TDBaudRate != 0 && !TDCommIsCarrier()) exit(0);
    if (ms <= 0) return;
    int32_t slice = std::min(ms, kEndCheckMs);
    Clock().DelayMs(slice);
    ms -= slice;
  }
}

}  // namespace

void InstallWaitNotice() {
  WaitNoticeRoutine = ShowWaitNotice;
  WaitPauseRoutine = PauseUnlessEnding;
}
