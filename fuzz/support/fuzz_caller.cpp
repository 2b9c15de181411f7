// The fuzz targets' caller on the recorded line (see fuzz_caller.h).
#include "fuzz/support/fuzz_caller.h"

#include <fcntl.h>
#include <stdlib.h>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "fuzz/support/fuzz_env.h"
#include "platform/clock.h"
#include "tests/support/fake_line.h"

namespace {

void BlankScreen() {
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  UIFore = 7;
  UIBack = 0;
  ansistate = 0;
  crow = ccol = 1;
}

FakeLine &Caller() {
  static FakeLine *line = [] {
    auto *made = new FakeLine;  // lives as long as the process
    // The port opens only on a device that looks like a terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) FuzzFail("no pseudo-terminal");
    TDFOSSIL = 1;
    TDSerialPort = 1;
    TDBaudRate = 38400;
    TDCommSetDevice(1, ptsname(master));
    TDCommOpen(1);
    if (!port_open) FuzzFail("the caller's port did not open");
    return made;
  }();
  return *line;
}

}  // namespace

void FuzzCallerBegin() {
  FakeLine &line = Caller();
  TDBaudRate = 38400;
  TDMinutesLeft = 60;
  PlatformDateTime now = Clock().Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  BlankScreen();
  // Everything the line records is dropped: kept across inputs, it grows for the whole run.
  line.sent.clear();
  line.sent_at.clear();
  line.incoming.clear();
}

void FuzzCallerCheck() {
  FakeLine &line = Caller();
  TDBaudRate = 0;
  Frame local = UIScreen();
  int16_t fore = UIFore, back = UIBack, state = ansistate, saved_row = crow, saved_column = ccol;
  BlankScreen();
  for (unsigned char c : line.sent) LocalAnsiPutch(c);
  const Frame &caller = UIScreen();
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= Frame::Columns; ++column) {
      FUZZ_CHECK(caller.Character(row, column) == local.Character(row, column) &&
                     caller.Attribute(row, column) == local.Attribute(row, column),
                 "the caller sees %02x/%02x at row %d column %d, the local screen %02x/%02x",
                 caller.Character(row, column), caller.Attribute(row, column), row, column,
                 local.Character(row, column), local.Attribute(row, column));
    }
  }
  FUZZ_CHECK(caller.cursor_row == local.cursor_row && caller.cursor_column == local.cursor_column,
             "the caller's cursor at row %d column %d, the local one at row %d column %d", caller.cursor_row,
             caller.cursor_column, local.cursor_row, local.cursor_column);
  FUZZ_CHECK(UIFore == fore && UIBack == back, "the caller's colours %d/%d, the local ones %d/%d", UIFore, UIBack,
             fore, back);
  FUZZ_CHECK(ansistate == state && crow == saved_row && ccol == saved_column,
             "the caller's escape state %d (saved cursor %d,%d), the local one %d (%d,%d)", ansistate, crow, ccol,
             state, saved_row, saved_column);
  UIScreen() = local;
  crow = saved_row;
  ccol = saved_column;
  UIFore = fore;
  UIBack = back;
  ansistate = state;
}
