// ShowTitle and ShowBanner (see title.h).
#include "app/title.h"

#include <cstring>

#include "app/state.h"
#include "door/output.h"

void ShowTitle() {
  TDSetColor(15, 0);
  TDClrScr();
  TDGotoXY(static_cast<int>((80 - strlen(ProgramTitle)) / 2 + 1), 1);
  TDPuts(ProgramTitle);
}

void ShowBanner() {
  TDSetColor(15, 0);
  TDClrScr();
  TDPrintf("%s\n", ProgramTitle);
  TDSetColor(14, 0);
  // Shorter than the screen: a line of all 80 columns wraps on the local screen before
  // its line end and would leave a blank row there that the caller does not see.
  TDPrintf("A sysop's user-database door for TRIBBS: search, browse, report.\n");
  TDSetColor(3, 0);
}
