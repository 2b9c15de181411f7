// The screen loop and the dump step (see driver.h).
#include "app/driver.h"

#include "app/editor.h"
#include "app/match.h"
#include "app/menu.h"
#include "app/report.h"
#include "app/state.h"
#include "bbsdata/users.h"

uint8_t DumpUser() {
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  return WriteReportLine(ReportFile);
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
