// The screen loop and the dump step (see driver.h).
#include "app/driver.h"

#include "app/editor.h"
#include "app/match.h"
#include "app/menu.h"
#include "app/report.h"
#include "app/state.h"
#include "bbsdata/users.h"

uint8_t DumpUser() {
  // After a scan's match the buffer holds the record as it matched, read a moment ago:
  // reading it again would cost a locked transfer per dumped user and could only catch
  // a change another node made in that moment, which it could as well make just after
  // the second read. The line then shows the record that matched. A user chosen by
  // number is read here.
  if (MatchedForDump != CurrentUser || CurrentUser == 0) TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  MatchedForDump = 0;
  return WriteReportLine(ReportFile, false);
}

void RunScreenLoop() {
  while (ScreenState != ScreenQuit) {
    switch (ScreenState) {
      case ScreenSearchMenu:
        ScreenState = SearchMenu();
        break;
      case ScreenDumpUser:
        ScreenState = DumpUser();
        break;
      case ScreenEditUser:
        ScreenState = EditUser();
        break;
      case ScreenSearchBackward:
        ScreenState = SearchBackward();
        break;
      case ScreenSearchForward:
        ScreenState = SearchForward();
        break;
      default:
        ScreenState = ScreenQuit;
        break;
    }
  }
}
