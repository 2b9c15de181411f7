// What each output call puts on the local screen and sends to the caller, with ANSI on
// and off, in local mode and after the carrier has gone; and the caller's bytes replayed
// into a fresh interpreter, which must draw the same window.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/globals.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

struct OutputTest : ::testing::Test {
  void SetUp() override {
    ResetDoorGlobals();
    TDBaudRate = 2400;
    TDSerialPort = 1;
    TDFOSSIL = 1;
    // The recorded line answers that COM1 is a terminal, and stands in for it.
    SetCommDevice(1, "/dev/ttyS0");
    TDCommOpen(1);
    ASSERT_EQ(CallerPortOpen, 1);
    ResetScreen();
    line.Sent().clear();
  }
  void TearDown() override {
    TDCommClose();
    ResetDoorGlobals();
  }
  // The local side as at start: blank window, status rows, colours and interpreter reset.
  static void ResetScreen() {
    UIFill(1, 1, 23, 80, ' ', 7);
    UIFill(24, 1, 25, 80, ' ', 0x70);
    UICursorMove(1, 1);
    UIFore = 7;
    UIBack = 0;
    LocalAnsiHeld = 0;
    LocalAnsiSavedRow = LocalAnsiSavedColumn = 1;
  }

  FakeClock clock;
  FakeConsole console;
  FakeLine line;
};

// One table entry: a call to run, and what it should leave on the line and on the local side.
struct Call {
  const char *name;
  std::function<void()> run;
  std::string caller;       // bytes the caller gets
  std::string window_text;  // row 1 from column 1 afterwards
  int row, column;          // local cursor afterwards
  int fore, back;           // local colours afterwards
};

void CheckCalls(OutputTest &test, const Call *calls, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Call &c = calls[i];
    OutputTest::ResetScreen();
    test.line.Sent().clear();
    // Starting at 3,3 makes moves to column 1 or to the home position visible, and the x's in row
    // 1 show whether the window was cleared.
    UICursorMove(3, 3);
    UIOutStr(1, 1, "xxxx");
    c.run();
    EXPECT_EQ(test.line.Sent(), c.caller) << c.name;
    EXPECT_EQ(LocalScreen().RowText(1, 1, static_cast<int>(c.window_text.size())), c.window_text) << c.name;
    EXPECT_EQ(UICursorRow(), c.row) << c.name;
    EXPECT_EQ(UICursorColumn(), c.column) << c.name;
    EXPECT_EQ(TDGetForeground(), c.fore) << c.name;
    EXPECT_EQ(TDGetBackground(), c.back) << c.name;
  }
}

TEST_F(OutputTest, EachCallWithAnsi) {
  // TDGotoXY takes the column first, while the sequence has the row first. Only the local cursor
  // is clamped: for 99,30 the caller gets 30;99 unchanged and the local cursor stops at 23,80. A
  // newline goes out as LF and CR. A code above 255 is cut to its low byte, so 256 + 'A' sends A.
  const Call calls[] = {
      {"putch", [] { TDPutch('a'); }, "a", "xxxx", 3, 4, 7, 0},
      {"newline", [] { TDPutch('\n'); }, "\n\r", "xxxx", 4, 1, 7, 0},
      {"return", [] { TDPutch('\r'); }, "\r", "xxxx", 3, 1, 7, 0},
      {"high code", [] { TDPutch(256 + 'A'); }, "A", "xxxx", 3, 4, 7, 0},
      {"byte 0xB3", [] { TDPuts("\xB3"); }, "\xB3", "xxxx", 3, 4, 7, 0},
      {"puts", [] { TDPuts("hi\nyo"); }, "hi\n\ryo", "xxxx", 4, 3, 7, 0},
      {"printf", [] { EXPECT_EQ(TDPrintf("%d-%s", 5, "x"), 3); }, "5-x", "xxxx", 3, 6, 7, 0},
      {"colour 14,1", [] { TDSetColor(14, 1); }, "\033[0;1;33;44m", "xxxx", 3, 3, 14, 1},
      {"colour 15,12", [] { TDSetColor(15, 12); }, "\033[0;5;1;37;41m", "xxxx", 3, 3, 15, 12},
      {"clear", [] { TDClrScr(); }, "\033[2J", "    ", 1, 1, 7, 0},
      {"goto", [] { TDGotoXY(10, 5); }, "\033[5;10H", "xxxx", 5, 10, 7, 0},
      {"goto clamped", [] { TDGotoXY(99, 30); }, "\033[30;99H", "xxxx", 23, 80, 7, 0},
      {"beep", [] { TDBeepRemote(); }, "\a", "xxxx", 3, 3, 7, 0},
  };
  CheckCalls(*this, calls, std::size(calls));
  EXPECT_EQ(console.beeps, 0);  // the remote bell is the caller's only
}

TEST_F(OutputTest, WithoutAnsiColourAndCursorDoNothing) {
  // Colour and cursor calls then leave the local side alone too, so it keeps matching what the
  // caller sees. Clearing still works, with a form feed in place of the sequence.
  TDAnsiColor = 0;
  const Call calls[] = {
      {"colour", [] { TDSetColor(14, 1); }, "", "xxxx", 3, 3, 7, 0},
      {"goto", [] { TDGotoXY(10, 5); }, "", "xxxx", 3, 3, 7, 0},
      {"clear", [] { TDClrScr(); }, "\f", "    ", 1, 1, 7, 0},
      {"text", [] { TDPuts("ab\n"); }, "ab\n\r", "xxxx", 4, 1, 7, 0},
  };
  CheckCalls(*this, calls, std::size(calls));
}

TEST_F(OutputTest, LocalModeDrawsEverythingAndSendsNothing) {
  // SetUp has already opened the port, so it is the rate of 0 and not a closed port that keeps the
  // bytes back.
  TDBaudRate = 0;
  TDPuts("Hello\n");
  TDSetColor(14, 1);
  TDPrintf("%s", "World");
  TDGotoXY(1, 10);
  TDBeepRemote();
  TDPutch('!');
  EXPECT_EQ(line.Sent(), "");
  EXPECT_EQ(LocalScreen().RowText(1, 1, 5), "Hello");
  EXPECT_EQ(LocalScreen().RowText(2, 1, 5), "World");
  EXPECT_EQ(LocalScreen().Attribute(2, 1), 0x1E);
  EXPECT_EQ(LocalScreen().RowText(10, 1, 1), "!");
  TDClrScr();
  EXPECT_EQ(LocalScreen().RowText(2, 1, 5), "     ");
  EXPECT_EQ(line.Sent(), "");
}

// A text is drawn a character at a time, but the console is asked to show it (which
// reads the clock) once per text, when it is all drawn.
TEST_F(OutputTest, TheConsoleIsAskedOncePerTextWritten) {
  struct Text {
    const char *name;
    std::function<void()> write;
  } texts[] = {
      {"TDPuts", [] { TDPuts("Searching... a long line of text"); }},
      {"TDPrintf", [] { TDPrintf("%-60s|%d\n", "a report line", 12345); }},
      {"ANSI through TDPuts", [] { TDPuts("\033[2;1H\033[1;33mYellow"); }},
  };
  for (const Text &text : texts) {
    int before = console.soon_presents;
    text.write();
    EXPECT_EQ(console.soon_presents - before, 1) << text.name;
    EXPECT_EQ(console.held, &LocalScreen()) << text.name;
  }
  EXPECT_EQ(LocalScreen().RowText(2, 1, 6), "Yellow");
}

TEST_F(OutputTest, AfterTheCarrierDropsEverythingIsStillDrawnLocally) {
  line.carrier = false;
  TDPuts("text\n");
  TDSetColor(12, 0);
  TDBeepRemote();
  TDGotoXY(4, 4);
  TDPutch('!');
  EXPECT_EQ(line.Sent(), "");  // the line takes nothing without a carrier
  EXPECT_EQ(LocalScreen().RowText(1, 1, 4), "text");
  EXPECT_EQ(LocalScreen().Character(4, 4), '!');
  EXPECT_EQ(LocalScreen().Attribute(4, 4), 0x0C);
  TDClrScr();
  EXPECT_EQ(LocalScreen().RowText(1, 1, 4), "    ");
  EXPECT_EQ(line.Sent(), "");
}

TEST_F(OutputTest, ClearRedrawsTheStatusRows) {
  // Wrong characters and a wrong attribute in the status rows make it visible that the clear
  // writes them again.
  UIFill(24, 1, 25, 80, 'Q', 0x07);
  TDClrScr();
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(LocalScreen().Attribute(24, column), 0x70);
    EXPECT_EQ(LocalScreen().Attribute(25, column), 0x70);
  }
}

TEST_F(OutputTest, PrintfSendsEveryFormattedByteUpToItsBuffer) {
  // The formatted zero byte is sent like the others, so the length comes from formatting and not
  // from a terminator.
  EXPECT_EQ(TDPrintf("a%cb", 0), 3);
  EXPECT_EQ(line.Sent(), std::string("a\0b", 3));
  line.Sent().clear();
  std::string longer(1500, 'z');
  // The result is the full formatted length, 1500, although only the first 1023 bytes go out.
  EXPECT_EQ(TDPrintf("%s", longer.c_str()), 1500);
  EXPECT_EQ(line.Sent(), std::string(1023, 'z'));
}

TEST_F(OutputTest, CallerBytesReplayedGiveTheSameWindow) {
  TDClrScr();
  TDSetColor(14, 1);
  TDPuts("Fernwick\tuser scan\n");
  TDSetColor(15, 12);
  TDGotoXY(70, 5);
  TDPuts("wraps past the edge of the row\n");
  // The text saves the cursor after "save", draws 42 at 3,3 and comes back, so the ! follows
  // "save".
  TDPrintf("%s\033[s\033[3;3H%d\033[u!", "save", 42);
  TDPutch('\b');
  TDSetColor(7, 0);
  for (int i = 0; i < 30; ++i) TDPrintf("line %d\r\n", i);  // scrolls
  TDPuts("\033[?7h\033\033x\033[1;m\x7f\x01\xfe");
  TDGotoXY(40, 12);
  TDPuts("\033[K\033[2Bend");

  // The window is copied before ResetScreen wipes it, because the replay draws on the same screen.
  Frame local = LocalScreen();
  int16_t fore = UIFore, back = UIBack;
  std::string sent = line.Sent();
  ASSERT_GT(sent.size(), 100u);

  ResetScreen();
  LocalAnsiPuts(sent.c_str());
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(LocalScreen().RowText(row), local.RowText(row)) << "row " << row;
  // A row is 80 cells of two bytes, character and attribute, so this compares the colours as well.
  // Rows 24 and 25 are left out.
  EXPECT_TRUE(std::equal(local.video, local.video + 23 * 160, LocalScreen().video));
  EXPECT_EQ(LocalScreen().cursor_row, local.cursor_row);
  EXPECT_EQ(LocalScreen().cursor_column, local.cursor_column);
  EXPECT_EQ(UIFore, fore);
  EXPECT_EQ(UIBack, back);
}

}  // namespace
