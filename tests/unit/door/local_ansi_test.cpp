// The local ANSI interpreter as tables of {bytes in, screen and cursor out}: cursor moves
// and their clamping, clears, save/restore, SGR colours, malformed and overlong
// sequences, tab and backspace at the edges, scrolling, the status-row recovery, and
// random bytes; then the SGR helpers it shares with the caller's side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "door/output.h"
#include "door/ui.h"
#include "platform/stdout.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"

namespace {

// Feeds byte strings to the local interpreter and checks what they leave on the screen model, in
// the cursor position, in the current colours and in LocalAnsiHeld. That state is global, so the
// fixture's constructor restores a blank window in rows 1 to 23, status rows 24 and 25 in
// attribute 0x70, a home cursor and an empty held sequence before each test. Table-driven tests
// loop inside one fixture, so they must put back between cases whatever the previous case may have
// changed. The SgrHelpers tests at the end need no fixture because they call the colour and string
// helpers directly.
struct LocalAnsiTest : ::testing::Test {
  LocalAnsiTest() {
    UIFill(1, 1, 23, 80, ' ', 7);
    UIFill(24, 1, 25, 80, ' ', 0x70);
    UICursorMove(1, 1);
    UIFore = 7;
    UIBack = 0;
    LocalAnsiHeld = 0;
    LocalAnsiSavedRow = LocalAnsiSavedColumn = 1;
  }
  // Tests that call UIInitialize route standard output into the screen; clearing the sink here
  // keeps that routing from outliving the test.
  ~LocalAnsiTest() override { SetStdOutSink(nullptr); }

  // Iterating as unsigned char passes bytes above 0x7F as 128 to 255 instead of negative codes,
  // and a std::string can carry a zero byte.
  static void Feed(const std::string &bytes) {
    for (unsigned char c : bytes) LocalAnsiPutch(c);
  }
  static const Frame &Screen() { return LocalScreen(); }

  // Members are constructed before the constructor body and destroyed after the destructor body,
  // so both fakes exist for the first UIFill and still exist when the sink is cleared.
  FakeClock clock;
  FakeConsole console;
};

// A missing count means one but an explicit 0 means no move: from row 3, ESC[A gives row 2, while
// ESC[0A stays put. Targets are clamped to rows 1 to 23 and columns 1 to 80, so 99;99 lands on
// 23,80 and never on a status row.
TEST_F(LocalAnsiTest, CursorSequencesStayInsideTheWindow) {
  struct Case {
    int row, column;
    std::string bytes;
    int row_after, column_after;
  } cases[] = {
      {3, 5, "\033[10A", 1, 5},
      {3, 5, "\033[A", 2, 5},
      {23, 5, "\033[B", 23, 5},
      {20, 5, "\033[2B", 22, 5},
      {10, 80, "\033[C", 10, 80},
      {10, 10, "\033[3C", 10, 13},
      {10, 1, "\033[D", 10, 1},
      {10, 10, "\033[4D", 10, 6},
      {10, 10, "\033[0A", 10, 10},
      {10, 10, "\033[99;99H", 23, 80},
      {10, 10, "\033[0;0H", 1, 1},
      {10, 10, "\033[5;12H", 5, 12},
      {10, 10, "\033[7;3F", 7, 3},
      {10, 10, "\033[5H", 5, 1},
      {10, 10, "\033[5;H", 10, 10},  // ';' without a column: dropped
      {10, 10, "\033[5;3;9H", 5, 3},
      {10, 10, "\033[H", 1, 1},
      {10, 10, "\033[F", 1, 1},
      {10, 10, "\033[7;3f", 10, 10},  // unknown final byte
      {10, 10, "\033[99999999999999999999;7H", 23, 7},
      {10, 10, "\033[65537A", 1, 10},  // no 16-bit wrap to a move of one
      {4, 9, "\033[s\033[20;70H\033[u", 4, 9},
      {4, 9, "\033[s\033[20;70H\033[6n", 4, 9},
      {4, 9, "\033[s\033[20;70H\033[5n", 20, 70},
  };
  for (const Case &c : cases) {
    UICursorMove(c.row, c.column);
    Feed(c.bytes);
    // Dropping the first byte keeps the raw ESC out of the failure message, where a terminal would
    // act on it.
    EXPECT_EQ(UICursorRow(), c.row_after) << c.bytes.substr(1);
    EXPECT_EQ(UICursorColumn(), c.column_after) << c.bytes.substr(1);
    EXPECT_EQ(LocalAnsiHeld, 0) << c.bytes.substr(1);
    // Even a dropped sequence must leave no stray characters, so the row where the cursor ends has
    // to be still blank.
    EXPECT_EQ(Screen().RowText(c.row_after), std::string(80, ' ')) << c.bytes.substr(1);
  }
}

TEST_F(LocalAnsiTest, ClearsTouchOnlyTheWindow) {
  struct Case {
    std::string bytes;
    bool cleared;
  } cases[] = {{"\033[2J", true}, {"\f", true}, {"\033[J", false}, {"\033[1J", false}, {"\033[02J", true}};
  for (const Case &c : cases) {
    // The fill differs from a cleared cell in both character and attribute, so the checks at
    // opposite corners below can tell a full clear from an ignored sequence.
    UIFill(1, 1, 23, 80, 'x', 0x1E);
    // A marker just below the window shows whether a clear runs on into the status rows.
    UIFillOne(24, 1, 'S', 0x70);
    UICursorMove(12, 40);
    Feed(c.bytes);
    EXPECT_EQ(Screen().Character(23, 80), c.cleared ? ' ' : 'x') << c.bytes.substr(1);
    EXPECT_EQ(Screen().Attribute(1, 1), c.cleared ? 7 : 0x1E) << c.bytes.substr(1);
    EXPECT_EQ(UICursorRow(), c.cleared ? 1 : 12) << c.bytes.substr(1);
    EXPECT_EQ(Screen().Character(24, 1), 'S');
  }

  UIFill(1, 1, 23, 80, 'x', 0x1E);
  UICursorMove(5, 70);
  Feed("\033[K");
  // Twelve columns are read: the x at 69, left of the cursor, survives, and the eleven cells from
  // 70 to 80 are blank.
  EXPECT_EQ(Screen().RowText(5, 69, 80), "x           ");
  EXPECT_EQ(Screen().Attribute(5, 80), 7);
  EXPECT_EQ(Screen().Character(6, 1), 'x');
  EXPECT_EQ(UICursorColumn(), 70);
  Feed("\033[0K");  // only the bare form erases
  EXPECT_EQ(Screen().Character(5, 69), 'x');
}

// Parameters apply left to right on IBM colour numbers, with bright as 8 in the foreground and
// blink as 8 in the background. For 0;1;33;44 the reset gives 7,0, then 1 gives 15, 33 swaps the
// low bits to give 14, and 44 gives background 1. In 31;;34 the empty middle parameter resets the
// red, leaving 1,0.
TEST_F(LocalAnsiTest, SgrSetsTheLocalColours) {
  struct Case {
    int fore, back;
    std::string bytes;
    int fore_after, back_after;
  } cases[] = {
      {7, 0, "\033[0;1;33;44m", 14, 1}, {7, 0, "\033[0;5;1;37;41m", 15, 12},
      {14, 1, "\033[m", 14, 1},                                     // no parameter: dropped
      {14, 1, "\033[1;m", 7, 0},                                    // the empty parameter is 0
      {14, 1, "\033[0m", 7, 0},         {9, 0, "\033[32m", 10, 0},  // bright kept
      {9, 12, "\033[45m", 9, 13},                                   // blink kept
      {9, 4, "\033[1;5m", 9, 12},       {3, 2, "\033[99;38;48m", 3, 2},
      {3, 2, "\033[31;;34m", 1, 0},
  };
  for (const Case &c : cases) {
    UIFore = c.fore;
    UIBack = c.back;
    Feed(c.bytes);
    EXPECT_EQ(UIFore, c.fore_after) << c.bytes.substr(1);
    EXPECT_EQ(UIBack, c.back_after) << c.bytes.substr(1);
  }
  UICursorMove(1, 1);
  Feed("\033[0;1;33;44mA");
  EXPECT_EQ(Screen().Attribute(1, 1), 0x1E);
  LocalSetColor(15, 12);
  Feed("B");
  // The attribute byte is background times 16 plus foreground: 12 and 15 make 0xCF, so the blink
  // bit reaches the cell.
  EXPECT_EQ(Screen().Attribute(1, 2), 0xCF);
  EXPECT_EQ(UIBack, 12);
}

// The byte that breaks a sequence decides what is shown. After ESC[ a bad byte is swallowed with
// the held ones, so ESC[?7h shows 7h; an ESC not followed by [ is itself drawn.
TEST_F(LocalAnsiTest, MalformedSequencesShowWhatFollows) {
  struct Case {
    std::string bytes, shown;
    int state_after;
  } cases[] = {
      {"\033[?7h", "7h", 0},      {"\033x", "\033x", 0}, {"\033\033", "\033", 1},  // waiting for '['
      {"\033\033[5C", "\033", 0},                                                  // ... and takes it
      {"\033[", "", 2},           {"\033[12", "", 4},                              // bytes held so far
      {"\033[;5H", "5H", 0},
  };
  for (const Case &c : cases) {
    UIFill(1, 1, 23, 80, ' ', 7);
    UICursorMove(1, 1);
    // Some cases end in the middle of a sequence, and their held bytes would otherwise swallow the
    // start of the next case.
    LocalAnsiHeld = 0;
    Feed(c.bytes);
    // One column more than the expected text is read, so an extra character drawn after it also
    // fails the case.
    EXPECT_EQ(Screen().RowText(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.bytes.substr(1);
    EXPECT_EQ(LocalAnsiHeld, c.state_after) << c.bytes.substr(1);
  }
  // A sequence split over calls is one sequence.
  LocalAnsiHeld = 0;
  UICursorMove(1, 1);
  // The pieces break inside both numbers; joined they read ESC[10;20H, so a parser that restarted
  // on each call would miss the position.
  LocalAnsiPuts("\033[1");
  LocalAnsiPuts("0;2");
  LocalAnsiPuts("0H");
  EXPECT_EQ(UICursorRow(), 10);
  EXPECT_EQ(UICursorColumn(), 20);
}

TEST_F(LocalAnsiTest, OverlongSequenceIsAbandonedAtTheByteThatLeavesNoRoom) {
  // 252 parameter bytes and the final byte fill the 255-byte buffer exactly.
  UICursorMove(10, 10);
  // Leading zeros pad the length without changing the value, so the 252 digits still mean row 5,
  // and the missing column means 1.
  Feed("\033[" + std::string(251, '0') + "5H");
  EXPECT_EQ(UICursorRow(), 5);
  EXPECT_EQ(UICursorColumn(), 1);

  // One more and the 253rd is dropped; the rest is plain text.
  UICursorMove(10, 10);
  // Of the 255 digits, 252 are held and the 253rd is lost with them. The last two and the A are
  // drawn as 11A, moving the cursor from column 10 to 13 without any move up.
  Feed("\033[" + std::string(255, '1') + "A");
  EXPECT_EQ(LocalAnsiHeld, 0);
  EXPECT_EQ(Screen().RowText(10, 10, 13), "11A ");
  EXPECT_EQ(UICursorRow(), 10);
  EXPECT_EQ(UICursorColumn(), 13);
}

// Tab stops are at columns 1, 9, 17 and so on up to 73; from 73 onwards a tab wraps to column 1 of
// the next row. Backspace and 0x7F step back from column 1 to column 80 of the row above, but stay
// put at 1,1. A newline also returns to column 1.
TEST_F(LocalAnsiTest, TabBackspaceAndNewlineAtTheEdges) {
  struct Case {
    int row, column;
    std::string bytes;
    int row_after, column_after;
  } cases[] = {
      {5, 1, "\t", 5, 9},  {5, 9, "\t", 5, 17},   {5, 8, "\t", 5, 9},  {5, 72, "\t", 5, 73},
      {5, 73, "\t", 6, 1}, {5, 80, "\t", 6, 1},   {5, 10, "\b", 5, 9}, {5, 1, "\b", 4, 80},
      {1, 1, "\b", 1, 1},  {5, 1, "\x7f", 4, 80}, {5, 40, "\n", 6, 1}, {5, 40, "\r", 5, 1},
  };
  for (const Case &c : cases) {
    UIFill(1, 1, 23, 80, 'x', 7);
    UICursorMove(c.row, c.column);
    Feed(c.bytes);
    EXPECT_EQ(UICursorRow(), c.row_after) << c.row << "," << c.column;
    EXPECT_EQ(UICursorColumn(), c.column_after) << c.row << "," << c.column;
  }
  UIFill(1, 1, 23, 80, 'x', 7);
  UICursorMove(5, 1);
  Feed("\t");
  // A tab overwrites the cells it crosses with blanks: columns 1 to 8 are cleared and the x at the
  // stop, column 9, remains.
  EXPECT_EQ(Screen().RowText(5, 1, 9), "        x");
  UICursorMove(5, 74);
  Feed("\t");
  // A wrapping tab blanks only to the end of its own row; the first cell of the next row keeps its
  // x.
  EXPECT_EQ(Screen().RowText(5, 74, 80), "       ");
  EXPECT_EQ(Screen().Character(6, 1), 'x');
  UICursorMove(7, 3);
  Feed("\b");
  EXPECT_EQ(Screen().Character(7, 2), 'x');  // moves, erases nothing
}

TEST_F(LocalAnsiTest, ScrollingKeepsTheStatusRows) {
  UIOutStr(1, 1, "top");
  UIOutStr(2, 1, "next");
  UIOutStr(24, 1, "status");
  UICursorMove(23, 1);
  // The newline on row 23 scrolls rows 1 to 23 only: row 2 moves to row 1, the text just written
  // moves to row 22, and row 24 stays.
  Feed("end\n");
  EXPECT_EQ(Screen().RowText(1, 1, 4), "next");
  EXPECT_EQ(Screen().RowText(22, 1, 3), "end");
  EXPECT_EQ(Screen().RowText(24, 1, 6), "status");
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 1);

  UICursorMove(23, 80);
  // Writing column 80 wraps at once instead of waiting for another character, so the Z has already
  // scrolled up to row 22.
  Feed("Z");
  EXPECT_EQ(Screen().Character(22, 80), 'Z');
  EXPECT_EQ(Screen().RowText(23), std::string(80, ' '));
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 1);
  EXPECT_EQ(Screen().RowText(24, 1, 6), "status");
}

TEST_F(LocalAnsiTest, OutputBelowTheWindowIsRepairedBeforeTheNextByte) {
  UIInitialize();  // standard output into the screen
  UIOutStr(1, 1, "gone");
  UIOutStr(2, 1, "stays");
  // With the cursor on row 24, the text written through StdOut lands on the status rows.
  UICursorMove(24, 1);
  StdOut("problem");
  Feed("x");
  // The repair scrolls the window by one row, puts the cursor at 23,1 and repaints the status rows
  // before x is drawn, so x ends up in column 1 of row 23.
  EXPECT_EQ(Screen().RowText(1, 1, 5), "stays");
  EXPECT_EQ(Screen().RowText(23, 1, 2), "x ");
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 2);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(Screen().Attribute(24, column), 0x70);
    EXPECT_EQ(Screen().Attribute(25, column), 0x70);
  }
  EXPECT_EQ(Screen().RowText(24).find("problem"), std::string::npos);
}

TEST_F(LocalAnsiTest, BellRingsTheConsole) {
  UIInitialize();
  Feed("a\ab");
  EXPECT_EQ(console.beeps, 1);
  // The bell takes no cell: a and b are adjacent.
  EXPECT_EQ(Screen().RowText(1, 1, 3), "ab ");
}

TEST_F(LocalAnsiTest, RandomBytesNeverLeaveTheWindowOrJamTheInterpreter) {
  // A fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 random(4);
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
  const char grammar[] = "\033[;0123456789ABCDHFJKmnsu";
  UIOutStr(24, 1, "status");
  Frame status_before = Screen();
  for (int i = 0; i < 200000; ++i) {
    // Mostly sequence bytes, so long and nested sequences happen, with any byte mixed in.
    int c = pick(random) < 7 ? grammar[byte(random) % (sizeof grammar - 1)] : byte(random);
    LocalAnsiPutch(static_cast<int16_t>(c));
    // ASSERT stops at the first offending byte instead of reporting a failure for each of the many
    // that follow.
    ASSERT_LE(UICursorRow(), 23);
    ASSERT_LT(LocalAnsiHeld, 255);
  }
  EXPECT_EQ(Screen().RowText(24), status_before.RowText(24));
  EXPECT_EQ(Screen().RowText(25), status_before.RowText(25));
  Feed("\033[0m\f");  // and it still answers
  EXPECT_EQ(LocalAnsiHeld, 0);
  EXPECT_EQ(UICursorRow(), 1);
  EXPECT_EQ(UIFore, 7);
}

TEST(SgrHelpers, IbmToAnsiAndBack) {
  struct Case {
    int attribute;
    const char *sequence;
  } cases[] = {
      {0x1E, "\033[0;1;33;44m"}, {0x07, "\033[0;37;40m"},  {0xCF, "\033[0;5;1;37;41m"},
      {0x00, "\033[0;30;40m"},   {0x170, "\033[0;30;47m"},  // only the low 8 bits count
  };
  for (const Case &c : cases) {
    // The longest result, with both blink and bright, has 14 characters, so 15 bytes hold it with
    // its terminator.
    char out[15];
    EXPECT_STREQ(ibmtoansi(c.attribute, out), c.sequence);
    // Reading the sequence back parameter by parameter gives the attribute again.
    int16_t attribute = 0x55;
    // Starts past ESC[ and reads up to the final m. The first parameter is always 0, so the
    // arbitrary starting attribute must leave no trace in the result.
    for (const char *p = c.sequence + 2; *p != 'm';) {
      attribute = SetTextAttribute(attribute, static_cast<int16_t>(std::strtol(p, nullptr, 10)));
      while (*p != ';' && *p != 'm') ++p;
      if (*p == ';') ++p;
    }
    EXPECT_EQ(attribute, c.attribute & 0xFF) << c.sequence + 1;
  }
}

// A colour parameter replaces three bits and keeps the rest: 31 on 0x8F gives 0x8C, with blink and
// bright intact, and 44 gives 0x9F. Unsupported values such as 2, 38 or 330 change nothing.
TEST(SgrHelpers, SetTextAttributeTable) {
  struct Case {
    int attribute, parameter, result;
  } cases[] = {{0xFF, 0, 7},     {0x07, 1, 0x0F},  {0x07, 5, 0x87},  {0x8F, 31, 0x8C},
               {0x8F, 34, 0x89}, {0x8F, 44, 0x9F}, {0xFF, 40, 0x8F}, {0x17, 2, 0x17},
               {0x17, 38, 0x17}, {0x17, 48, 0x17}, {0x17, 330, 0x17}};
  for (const Case &c : cases) EXPECT_EQ(SetTextAttribute(c.attribute, c.parameter), c.result) << c.parameter;
}

TEST(SgrHelpers, StrCharAndBindigit) {
  char text[8] = "ab";
  // StrChar appends in place, so the calls build on one another. It uses only the low byte of the
  // code, and a low byte of zero, as in 0 or 256, appends nothing.
  EXPECT_STREQ(StrChar(text, 'c'), "abc");
  EXPECT_STREQ(StrChar(text, 0), "abc");
  EXPECT_STREQ(StrChar(text, 256 + 'd'), "abcd");
  EXPECT_STREQ(StrChar(text, 256), "abcd");
  EXPECT_EQ(bindigit('0'), 1);
  EXPECT_EQ(bindigit('9'), 1);
  EXPECT_EQ(bindigit('/'), 0);
  // Unlike StrChar, bindigit tests the whole value, so 256 plus a digit is no digit.
  EXPECT_EQ(bindigit(256 + '5'), 0);
}

}  // namespace
