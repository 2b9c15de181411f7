// Alt+D, the drop to the sysop's command shell (see DropToShell in input.h): the local
// screen saved in videobuffer, the shell run (platform/shell.h), then the local screen
// put back and the caller's screen repainted from the copy.
#include <cstdint>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/shell.h"
#include "platform/stdout.h"

namespace {
// The whole local screen, saved while the sysop is in the command shell.
uint8_t videobuffer[4000];

const char Banner[] = "Type EXIT to return to the door.....\n";

void RepaintCallerScreen() {
  int16_t last_attribute = 0;
  for (int row = 1; row <= 23; ++row) {
    // Row 23 stops short of the corner, where one more character would scroll.
    int last_column = row == 23 ? 78 : 80;
    for (int column = 1; column <= last_column; ++column) {
      const uint8_t *cell = videobuffer + ((row - 1) * 80 + (column - 1)) * 2;
      if (TDAnsiColor && cell[1] != last_attribute) {
        char sgr[16];
        TDPrintf("%s", ibmtoansi(cell[1], sgr));
        last_attribute = cell[1];
      }
      TDPutch(RepaintableCharacter(cell[0]));
    }
  }
}

}  // namespace

void DropToShell() {
  int16_t foreground = UIFore, background = UIBack;
  int16_t column = UICursorColumn(), row = UICursorRow();
  UISave(1, 1, 25, 80, videobuffer);
  TDSetColor(14, 0);
  TDPrintf("\nYour sysop has dropped to DOS.....\n");
  int directory = PlatformHoldCurrentDirectory();
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  StdOut(Banner);
  FlushLocalScreen();
  SendCallerOutput();  // the shell is a pause the clock does not see
  // The serial port stays open meanwhile; the carrier is not watched.
  if (TDDropToDOS) {
    TDDropToDOS();
  } else {
    PlatformRunShell(Banner);
  }
  PlatformReturnToDirectory(directory);
  UIRestore(1, 1, 25, 80, videobuffer);
  UICursorMove(row, column);
  TDClrScr();
  // The PC's ANSI driver homes the cursor on a clear; terminals of the VT100 line leave
  // it where it was, so the repaint would start below the dropped-to-DOS message.
  TDGotoXY(1, 1);
  RepaintCallerScreen();
  TDSetColor(foreground, background);
  TDPrintf(" \b");
  TDGotoXY(column, row);
}
