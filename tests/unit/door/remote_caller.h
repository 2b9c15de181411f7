// A door with a remote ANSI caller on the fake platform, for the chat and file-display
// tests: the fake clock, the scripted sysop console, a recorded caller's line on an open
// COM1, a blank window, and the caller's screen as the bytes sent replayed into a fresh
// screen model.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

struct RemoteCaller : ::testing::Test {
  FakeClock clock;
  FakeConsole console;
  FakeLine line;
  void SetUp() override {
    ResetDoorGlobals();
    TDBaudRate = 38400;
    TDSerialPort = 1;
    TDFOSSIL = 1;
    PlatformDateTime now = clock.Now();
    timeonh = now.hour;
    timeonm = now.minute;
    timeons = now.second;
    ChatRunning = 0;
    // The fake line answers that COM1 is a terminal, and stands in for it.
    SetCommDevice(1, "/dev/ttyS0");
    TDCommOpen(1);
    ASSERT_EQ(CallerPortOpen, 1);

    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    UIFore = 7;
    UIBack = 0;
    LocalAnsiHeld = 0;
  }
  void TearDown() override {
    TDCommClose();
    ResetDoorGlobals();
  }

  // What the caller's terminal shows: every byte sent so far, replayed from a blank
  // screen through a fresh interpreter. The local screen is put back afterwards.
  Frame CallerScreen() {
    Frame local = LocalScreen();
    int16_t fore = UIFore, back = UIBack, state = LocalAnsiHeld;
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    UIFore = 7;
    UIBack = 0;
    LocalAnsiHeld = 0;
    for (unsigned char c : line.Sent()) LocalAnsiPutch(c);
    Frame caller = LocalScreen();
    LocalScreen() = local;
    UIFore = fore;
    UIBack = back;
    LocalAnsiHeld = state;
    return caller;
  }
};
