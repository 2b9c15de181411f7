// A door that only waits for keys, for the chat's end-to-end test: it starts as the BBS
// starts it (configuration, drop file, caller's line), paints a screen in several colours
// and then reads keys until the sysop's F9, so F10 opens the chat over a screen that both
// sides can compare afterwards.
//   chat_door CONFIG
#include <cstdio>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/startup.h"

int main(int argc, char **argv) {
  TDInitialize(argc, argv);
  snprintf(TDDoorName, sizeof TDDoorName, "%s", "Fernwick-11.0");
  DrawStatusLine();
  TDSetColor(14, 1);
  TDPuts(" Fernwick chat probe \n\n");
  TDSetColor(10, 0);
  TDPuts("  [N] Name/Alias     [P] Password\n");
  TDSetColor(15, 12);  // blinking on both sides
  TDPuts("  [Q] Quit\n");
  TDSetColor(3, 0);
  TDGotoXY(1, 20);
  for (int i = 0; i < 78; ++i) TDPutch(196);
  TDSetColor(14, 0);
  TDGotoXY(2, 22);
  TDPuts("Your choice: ");
  for (;;) TDGetch();
}
