// Alt+D through the application's hook (so no shell runs here): the screen the hook
// sees, both screens repainted afterwards, colour and cursor put back, a control
// character on the screen repainted harmlessly, and the directory kept.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/keys.h"
#include "platform/stdout.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

std::string seen_by_hook;

struct DropShell : ::testing::Test {
  FakeClock clock;
  FakeConsole console;
  FakeLine line;
  void SetUp() override {
    UIInitialize();
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    UIFore = 7;
    UIBack = 0;
    ResetDoorGlobals();
    strcpy(TDUserName, "John Doe");
    timeonh = 12;
    timeonm = timeons = 0;
    StatusLineShown = 1;
    StatusLineHelp = 0;
    TDBaudRate = 2400;
    TDSerialPort = 1;
    SetCommDevice(1, "/dev/ttyS0");
    TDDetectFOSSIL();
    TDCommOpen(1);
    ASSERT_EQ(CallerPortOpen, 1);
    seen_by_hook.clear();
    TDDropToDOS = [] { seen_by_hook = LocalScreen().Text(); };
  }
  void TearDown() override {
    TDCommClose();
    ResetDoorGlobals();
    SetStdOutSink(nullptr);
  }
};

TEST_F(DropShell, BothScreensComeBackAsTheyWere) {
  TDSetColor(11, 1);
  TDPrintf("Line one\nLine two");
  TDSetColor(14, 4);
  TDGotoXY(30, 10);
  TDPrintf("here");
  TDGotoXY(5, 12);
  UIFillOne(3, 5, 27, 7);  // an ESC glyph on the screen
  UIFillOne(3, 6, 'Q', 7);
  DrawStatusLine();
  Frame before = LocalScreen();
  line.Sent().clear();
  console.Type({kKeyAltD, 'k'});

  EXPECT_EQ(TDGetch(), 'k');

  // The hook ran on a blank screen holding only the banner.
  EXPECT_EQ(seen_by_hook.substr(0, seen_by_hook.find('\n')),
            "Type EXIT to return to the door.....                                            ");
  EXPECT_EQ(seen_by_hook.find_first_not_of(" \n", seen_by_hook.find('\n')), std::string::npos);
  // The caller was told, then repainted in colour from a cleared screen, starting at
  // its top left even on a terminal that does not home the cursor on a clear.
  EXPECT_EQ(line.Sent().rfind("\x1b[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r\x1b[2J"
                              "\x1b[1;1H\x1b[0;1;36;44mLine one",
                              0),
            0u)
      << line.Sent().substr(0, 60);
  EXPECT_NE(line.Sent().find("\x1b[0;1;36;44mLine one"), std::string::npos);
  EXPECT_NE(line.Sent().find("\x1b[0;1;33;41mhere"), std::string::npos);
  // The last bytes: the colour of the time, " \b", and the cursor put back.
  const std::string tail = "\x1b[0;1;33;41m \b\x1b[12;5H";
  EXPECT_EQ(line.Sent().substr(line.Sent().size() - tail.size()), tail);
  // The local screen as before, except the two cells of row 23 the repaint leaves out.
  for (int row = 1; row <= 25; ++row) {
    int last = row == 23 ? 78 : 80;
    EXPECT_EQ(LocalScreen().RowText(row, 1, last), row == 3 ? "    "
                                                              " Q" +
                                                                  before.RowText(3, 7)
                                                            : before.RowText(row, 1, last))
        << row;
  }
  EXPECT_EQ(LocalScreen().Attribute(10, 30), 0x4E);
  EXPECT_EQ(UICursorRow(), 12);
  EXPECT_EQ(UICursorColumn(), 5);
  EXPECT_EQ(TDGetForeground(), 14);
  EXPECT_EQ(TDGetBackground(), 4);
  // Nothing but the SGR and cursor sequences carries an ESC to the caller.
  std::string stripped = line.Sent();
  for (size_t at; (at = stripped.find("\x1b[")) != std::string::npos;) stripped.erase(at, 1);
  EXPECT_EQ(stripped.find('\x1b'), std::string::npos);
}

TEST_F(DropShell, TheCurrentDirectoryIsKept) {
  std::string before = std::filesystem::current_path();
  TDDropToDOS = [] { ASSERT_EQ(chdir("/"), 0); };
  console.Type({kKeyAltD, 'k'});
  EXPECT_EQ(TDGetch(), 'k');
  EXPECT_EQ(std::filesystem::current_path().string(), before);
}

}  // namespace
