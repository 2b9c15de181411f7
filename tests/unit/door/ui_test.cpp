// The local screen model: block operations (overlapping moves both ways), strings, the
// teletype at the window's edges, cursor shape, boxes and windows, the local keyboard,
// the standard-output teletype, and arguments off the screen.
#include "door/ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/stdout.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"

namespace {

// The screen, cursor shape and UIFore/UIBack outlive a test, so the constructor puts them back to
// one known state: blanks in attribute 7, cursor at 1,1 with shape 6 to 7, colours 7 on 0. The
// expected values in the tests start from this state. The fakes are members, so they exist before
// the constructor's body runs and are still there when the destructor's body clears the output
// sink.
struct UiTest : ::testing::Test {
  UiTest() {
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    UICursorSet(6, 7);
    UIFore = 7;
    UIBack = 0;
  }
  ~UiTest() override { SetStdOutSink(nullptr); }

  // Every cell different, so a misplaced copy shows.
  static void Pattern() {
    // Characters run from 33 to 122, so no cell is blank, and attributes reach at most 25 * 3 + 80
    // = 155, so the mask cuts nothing. Two cells with equal attributes and d rows between them
    // have characters 4 * d apart modulo 90, which is zero only when d is a multiple of 45, more
    // than the screen has.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        UIFillOne(row, column, 33 + (row * 7 + column) % 90, (row * 3 + column) & 0xFF);
  }

  FakeClock clock;
  FakeConsole console;
};

TEST_F(UiTest, MoveGivesTheSameResultAsCopyingThroughABuffer) {
  struct Case {
    int top, left, bottom, right, dtop, dleft;
  } cases[] = {
      {2, 1, 23, 80, 1, 1},   // the window's scroll up
      {1, 1, 22, 80, 2, 1},   // and down
      {5, 10, 9, 30, 5, 12},  // right inside the same rows
      {5, 10, 9, 30, 5, 8},   // left
      {5, 10, 9, 30, 7, 15},  // down and right, overlapping
      {5, 10, 9, 30, 3, 5},   // up and left, overlapping
      {1, 1, 25, 80, 1, 1},   // onto itself
  };
  for (const Case &c : cases) {
    Pattern();
    Frame before = LocalScreen();
    // Two bytes a cell, character then attribute: the first case needs 22 * 80 * 2 = 3520 bytes.
    std::vector<uint8_t> cells((c.bottom - c.top + 1) * (c.right - c.left + 1) * 2);
    UISave(c.top, c.left, c.bottom, c.right, cells.data());
    // The target's far corner follows from the source's size: 5,10 to 9,30 moved to 7,15 ends at
    // 11,35.
    UIRestore(c.dtop, c.dleft, c.dtop + c.bottom - c.top, c.dleft + c.right - c.left, cells.data());
    Frame expected = LocalScreen();
    // Puts the pattern back, so that UIMove works in place on the same cells the buffered copy
    // started from.
    LocalScreen() = before;
    UIMove(c.top, c.left, c.bottom, c.right, c.dtop, c.dleft);
    EXPECT_TRUE(LocalScreen() == expected) << "move " << c.top << "," << c.left << " to " << c.dtop << "," << c.dleft;
  }
}

TEST_F(UiTest, SaveAndRestoreKeepCellsRowAfterRow) {
  Pattern();
  uint8_t cells[2 * 3 * 2];
  UISave(4, 79, 5, 80, cells);  // two rows of two cells at the right edge
  EXPECT_EQ(cells[0], LocalScreen().Character(4, 79));
  EXPECT_EQ(cells[1], LocalScreen().Attribute(4, 79));
  // The second row starts at byte 4, after two cells of two bytes, with no gap for the rest of the
  // screen row.
  EXPECT_EQ(cells[4], LocalScreen().Character(5, 79));
  Frame before = LocalScreen();
  // Overwrites everything, so the old cells can only come back from the buffer; column 78, just
  // left of the block, must keep its 'x'.
  UIFill(1, 1, 25, 80, 'x', 0x1F);
  UIRestore(4, 79, 5, 80, cells);
  EXPECT_EQ(LocalScreen().RowText(4, 79, 80), before.RowText(4, 79, 80));
  EXPECT_EQ(LocalScreen().Attribute(5, 80), before.Attribute(5, 80));
  EXPECT_EQ(LocalScreen().Character(4, 78), 'x');
}

TEST_F(UiTest, OutStrKeepsAttributesAndRunsOnIntoTheNextRow) {
  UIFill(24, 1, 25, 80, ' ', 0x70);
  // Columns 78 to 80 take three letters and the other two go on at column 1 of row 25.
  UIOutStr(24, 78, "Hello");
  EXPECT_EQ(LocalScreen().RowText(24, 78, 80), "Hel");
  EXPECT_EQ(LocalScreen().RowText(25, 1, 2), "lo");
  EXPECT_EQ(LocalScreen().Attribute(25, 2), 0x70);

  // Seven characters centred on column 55 start three to its left, at 52, and end at 58.
  UICenter(25, 55, "(LOCAL)");
  EXPECT_EQ(LocalScreen().RowText(25, 52, 58), "(LOCAL)");
}

TEST_F(UiTest, TeletypeScrollsOnlyTheWindowAtRow23) {
  UIOutStr(1, 1, "first");
  UIOutStr(2, 1, "second");
  UIFill(24, 1, 25, 80, '#', 0x70);
  // Gives written characters the attribute 1 * 16 + 14 = 0x1E, while the row that scrolling clears
  // is expected in 7.
  UIFore = 14;
  UIBack = 1;

  UICursorMove(23, 5);
  // A line feed keeps the column: the cursor stays at 23,5 and rows 2 to 23 move up by one.
  UIPutc(10);
  EXPECT_EQ(LocalScreen().RowText(1, 1, 6), "second");
  EXPECT_EQ(LocalScreen().RowText(23), std::string(80, ' '));
  EXPECT_EQ(LocalScreen().Attribute(23, 1), 7);
  EXPECT_EQ(LocalScreen().RowText(24), std::string(80, '#'));
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 5);

  // The last cell of row 23 is written, then the window scrolls under it.
  UICursorMove(23, 80);
  UIPutc('Z');
  EXPECT_EQ(LocalScreen().Character(22, 80), 'Z');
  EXPECT_EQ(LocalScreen().Attribute(22, 80), 0x1E);
  EXPECT_EQ(UICursorRow(), 23);
  EXPECT_EQ(UICursorColumn(), 1);
  EXPECT_EQ(LocalScreen().RowText(25), std::string(80, '#'));
}

TEST_F(UiTest, TeletypeBackspaceAndReturnAtTheEdges) {
  struct Case {
    int row, column, character, row_after, column_after;
  } cases[] = {
      {5, 10, 8, 5, 9}, {5, 1, 8, 4, 80}, {1, 1, 8, 1, 1}, {5, 40, 13, 5, 1}, {5, 40, 10, 6, 40}, {7, 80, 'a', 8, 1},
  };
  for (const Case &c : cases) {
    UICursorMove(c.row, c.column);
    UIPutc(c.character);
    EXPECT_EQ(UICursorRow(), c.row_after) << c.row << "," << c.column << " " << c.character;
    EXPECT_EQ(UICursorColumn(), c.column_after) << c.row << "," << c.column << " " << c.character;
  }
  EXPECT_EQ(LocalScreen().RowText(4, 80, 80), " ");  // backspace erases nothing
}

TEST_F(UiTest, CursorOffThenOnGivesBackTheFirstShape) {
  // The saved shape is global, so it is set to -1 to prove that the 6 and 7 below were stored by
  // this UICursorOff.
  SavedCursorStart = SavedCursorEnd = -1;
  UICursorOff();
  EXPECT_EQ(UIIsCursorOn(), 0);
  EXPECT_FALSE(LocalScreen().cursor_visible);
  EXPECT_EQ(SavedCursorStart, 6);
  EXPECT_EQ(SavedCursorEnd, 7);
  UICursorOff();  // a second hide must not save the hidden shape
  UICursorOn();
  EXPECT_EQ(UIIsCursorOn(), 1);
  EXPECT_TRUE(LocalScreen().cursor_visible);
  EXPECT_EQ(SavedCursorStart, 6);

  // Bit 5 of the start line hides a text-mode cursor, so a shape set directly must also count as
  // off.
  UICursorSet(0x20, 0);
  EXPECT_EQ(UIIsCursorOn(), 0);
  EXPECT_EQ(UIIsColor(), 1);
}

TEST_F(UiTest, BoxPiecesSingleAndDouble) {
  struct Case {
    int single;
    uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
  } cases[] = {{1, 218, 196, 191, 179, 192, 217}, {0, 201, 205, 187, 186, 200, 188}};
  for (const Case &c : cases) {
    // Clears the box of the previous pass, since the checks just inside and outside the frame
    // expect blanks.
    UIFill(1, 1, 25, 80, ' ', 7);
    UIDrawBox(3, 10, 6, 20, c.single, 0x1F);
    const Frame &s = LocalScreen();
    EXPECT_EQ(s.Character(3, 10), c.top_left);
    EXPECT_EQ(s.Character(3, 11), c.horizontal);
    EXPECT_EQ(s.Character(3, 19), c.horizontal);
    EXPECT_EQ(s.Character(3, 20), c.top_right);
    EXPECT_EQ(s.Character(4, 10), c.vertical);
    EXPECT_EQ(s.Character(5, 20), c.vertical);
    EXPECT_EQ(s.Character(6, 10), c.bottom_left);
    EXPECT_EQ(s.Character(6, 15), c.horizontal);
    EXPECT_EQ(s.Character(6, 20), c.bottom_right);
    EXPECT_EQ(s.Attribute(6, 20), 0x1F);
    EXPECT_EQ(s.Character(4, 11), ' ');  // inside untouched
    EXPECT_EQ(s.Attribute(4, 11), 7);
    EXPECT_EQ(s.Character(3, 21), ' ');
  }
}

TEST_F(UiTest, WinDrawStyles) {
  struct Case {
    int style;
    uint8_t corner;
  } cases[] = {{0, 201}, {1, 218}, {2, ' '}, {3, 218}, {6, ' '}};
  for (const Case &c : cases) {
    UIFill(1, 1, 25, 80, '.', 7);
    UIWinDraw(2, 2, 5, 9, 0x4E, c.style);
    EXPECT_EQ(LocalScreen().Character(2, 2), c.corner) << "style " << c.style;
    EXPECT_EQ(LocalScreen().Attribute(2, 2), 0x4E);
    // The inside is blanked in each of these styles, even those whose corner is a blank, while the
    // dot just outside stays.
    EXPECT_EQ(LocalScreen().Character(3, 3), ' ');
    EXPECT_EQ(LocalScreen().Character(1, 1), '.');
  }
}

TEST_F(UiTest, WindowCoversAndGivesBackScreenAndCursor) {
  Pattern();
  Frame before = LocalScreen();
  UICursorMove(12, 33);
  // The copy was taken before the cursor moved, so its position is set by hand to what the close
  // must bring back.
  before.cursor_row = 12;
  before.cursor_column = 33;

  UIWindow *window = UIWinOpen(5, 10, 10, 40, 0x1F, 1);
  EXPECT_EQ(LocalScreen().Character(5, 10), 218);
  EXPECT_EQ(LocalScreen().Attribute(7, 20), 0x1F);
  EXPECT_EQ(UICursorRow(), 5);
  EXPECT_EQ(UICursorColumn(), 10);
  EXPECT_EQ(UIIsCursorOn(), 0);
  EXPECT_EQ(window->style, 1);
  EXPECT_EQ(UIWinClose(window), nullptr);
  EXPECT_TRUE(LocalScreen() == before);
  EXPECT_EQ(UIIsCursorOn(), 1);

  EXPECT_EQ(UIWinClose(nullptr), nullptr);
}

TEST_F(UiTest, WindowWithAttributeZeroIsNotDrawnButStillRestores) {
  Pattern();
  UICursorOff();
  Frame before = LocalScreen();
  UIWindow *window = UIWinOpen(3, 3, 8, 70, 0, 1);
  EXPECT_TRUE(LocalScreen().RowText(3) == before.RowText(3));
  EXPECT_EQ(window->style, 0);  // no style taken without an attribute
  EXPECT_EQ(UICursorRow(), 3);
  EXPECT_EQ(UICursorColumn(), 3);
  // Wipes the screen while the window is open, so row 5 can only come back from what the open
  // saved, although nothing was drawn.
  UIFill(1, 1, 25, 80, ' ', 7);
  UIWinClose(window);
  EXPECT_EQ(LocalScreen().RowText(5, 3, 70), before.RowText(5, 3, 70));
  EXPECT_EQ(LocalScreen().RowText(9), std::string(80, ' '));  // outside: not restored
  EXPECT_EQ(UIIsCursorOn(), 0);                               // it was hidden at the open
  EXPECT_EQ(UICursorRow(), 1);
}

TEST_F(UiTest, GetKeyShowsTheScreenThenWaitsForAKey) {
  // The wait runs on the fake clock, so the two seconds cost no real time; the bounds below let
  // the polling overshoot by less than 100 ms.
  console.TypeAt(2000, 324);  // F10, two seconds from now
  UIOutStr(1, 1, "prompt");
  EXPECT_EQ(UIKeyPressed(), 0);
  EXPECT_EQ(UIGetKey(), 324);
  ASSERT_FALSE(console.presented.empty());
  EXPECT_EQ(console.presented.front().RowText(1, 1, 6), "prompt");
  EXPECT_GE(clock.waited_ms, 2000);
  EXPECT_LT(clock.waited_ms, 2100);

  console.Type({'a'});
  EXPECT_EQ(UIKeyPressed(), 1);
  EXPECT_EQ(UIKeyPressed(), 1);  // consumes nothing
  EXPECT_EQ(UIGetKey(), 97);
}

TEST_F(UiTest, StandardOutputIsTheTeletypeOverTheWholeScreen) {
  UIInitialize();
  UIFill(24, 1, 25, 80, ' ', 0x70);
  UICursorMove(24, 79);
  // Step by step: "ab" wraps to 25,1, the bell moves nothing, and the first line feed lifts "ab"
  // to row 23. Then 'c' is written, two backspaces return to column 1, 'd' replaces it, and the
  // last line feed leaves "ab" on row 22 and "d" on row 24.
  StdOut("ab\a\r\nc\b\bd\n");
  // "ab" filled row 24, so the wrap went to row 25, where each line feed scrolled the
  // whole screen; the backspaces stop at column 1, and "\n" starts the next line at
  // column 1, as text-mode output's CR LF did.
  EXPECT_EQ(console.beeps, 1);
  EXPECT_EQ(LocalScreen().RowText(22, 79, 80), "ab");
  EXPECT_EQ(LocalScreen().Attribute(22, 80), 0x70);  // attributes kept
  EXPECT_EQ(LocalScreen().RowText(24, 1, 2), "d ");
  EXPECT_EQ(LocalScreen().RowText(25), std::string(80, ' '));
  EXPECT_EQ(LocalScreen().Attribute(25, 1), 7);
  EXPECT_EQ(UICursorRow(), 25);
  EXPECT_EQ(UICursorColumn(), 1);
}

TEST_F(UiTest, ArgumentsOffTheScreenNeverWriteOutsideIt) {
  Frame before = LocalScreen();
  UIFillOne(26, 1, 'x', 7);
  UIFillOne(0, 5, 'x', 7);
  UIFillOne(3, 81, 'x', 7);
  UIOutStr(26, 1, "xyz");
  // Column 0 drops the whole string, even the letters that would have reached columns 1 and 2.
  UIOutStr(1, 0, "xyz");
  UIMove(1, 1, 25, 80, 30, 90);
  EXPECT_TRUE(LocalScreen() == before);

  UIOutStr(25, 79, "xyz");  // runs off the last cell
  EXPECT_EQ(LocalScreen().RowText(25, 79, 80), "xy");
  // Clipped to rows 1 to 25 and columns 70 to 80, hence eleven '#' after the blank in column 69.
  UIFill(-3, 70, 40, 200, '#', 7);
  EXPECT_EQ(LocalScreen().RowText(1, 69, 80), " " + std::string(11, '#'));
  EXPECT_EQ(LocalScreen().RowText(25, 70, 70), "#");
  // The target would be 23,75 to 28,85, of which only rows 23 to 25 and columns 75 to 80 exist.
  UIMove(20, 70, 25, 80, 23, 75);  // partly off: only cells landing on screen move
  EXPECT_EQ(LocalScreen().Character(25, 80), '#');

  // Unlike the writes, a cursor move is not dropped: each coordinate is held to the nearest edge,
  // 40 to 25 and -2 to 1.
  UICursorMove(40, -2);
  EXPECT_EQ(UICursorRow(), 25);
  EXPECT_EQ(UICursorColumn(), 1);
}

}  // namespace
