// A door with a remote ANSI caller that only waits for keys, for the chat's end-to-end
// test: the caller on COM1 at DEVICE, a screen painted in several colours, then a TDGetch
// loop until the sysop's F9, so F10 opens the chat over a screen that both sides can
// compare afterwards. Its exit routine resets the caller's colour and closes the port.
//   chat_door DEVICE
#include <cstdio>
#include <cstdlib>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/clock.h"

namespace {

void ExitRoutine() {
  TDSetColor(7, 0);
  TDCommClose();
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  UIFlush();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  UIInitialize();
  snprintf(TDUserName, sizeof TDUserName, "%s", "Joe Caller");
  snprintf(TDDoorName, sizeof TDDoorName, "%s", "Fernwick-11.0");
  TDAnsiColor = 1;
  TDMinutesLeft = 60;
  TDSecurityLevel = 20;
  TDCommSetDevice(1, argv[1]);
  TDSerialPort = 1;
  TDBaudRate = 38400;
  TDDetectFOSSIL();
  TDCommOpen(1);
  TDCommSetPort(38400, 8, 0, 1);
  atexit(ExitRoutine);
  PlatformDateTime now = Clock().Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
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
