// A small program on the door runtime for the end-to-end test of the local console: a
// local logon's globals, coloured text and frames drawn through the door's output, the
// status line, and a TDGetch loop that reports each key. Before every wait it saves the
// screen model to DIR/frame (tests/e2e/frame_file.h), so the test can hold the terminal
// against it. F9 ends it; '!' ends it as a fatal error does; its exit routine clears
// the screen as the door's does.
//   door_console DIR
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "platform/stdout.h"
#include "tests/e2e/frame_file.h"

namespace {

std::string dir;

void ExitRoutine() {
  TDSetColor(7, 0);
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  FlushLocalScreen();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  dir = argv[1];
  UIInitialize();
  strcpy(TDUserName, "Sysop Tester");
  strcpy(TDDoorName, "Fernwick-11.0");
  TDAnsiColor = 1;
  TDMinutesLeft = 60;
  TDSecurityLevel = 100;
  PlatformDateTime now = Clock().Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  atexit(ExitRoutine);
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  DrawStatusLine();

  TDSetColor(14, 1);
  TDPrintf("Door console test\n");
  TDSetColor(11, 0);
  TDPrintf("Plain \x01 glyphs \xB0\xB1\xB2 and \x9B\xE1\xFE\n");
  UIDrawBox(4, 5, 9, 40, 0, 0x1E);
  UIDrawBox(4, 45, 9, 75, 1, 0x4F);
  TDGotoXY(8, 6);
  TDSetColor(15, 12);  // blinking on the caller's side and here
  TDPrintf("blinking");
  TDSetColor(10, 0);
  for (int count = 1;; ++count) {
    WriteFrameFile(dir + "/frame", LocalScreen());
    int key = TDGetch();
    if (key == '!') {
      // A fatal error as the data layer reports one: standard output, then the end.
      StdOut("\xFE Fatal: the data files are gone!\n");
      exit(1);
    }
    TDGotoXY(1, 15);
    TDPrintf("Key %d, count %d   ", key, count);
  }
}
