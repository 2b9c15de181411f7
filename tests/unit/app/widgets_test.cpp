// The display widgets, cell by cell: the characters each one writes and their colours
// (W brackets white, M key light magenta, C label cyan, Y value yellow), where a value
// outside a table shows as its number, and where the cursor is left.
#include <gtest/gtest.h>

#include <functional>

#include "app/widgets.h"
#include "door/output.h"
#include "door/ui.h"
#include "tests/unit/app/app_fixture.h"

namespace {
// Draws one widget at a time over a screen filled with bars, then compares the cells from a given
// position with an expected text and a parallel string of colour letters. A bar is itself an
// expected character, so cells a widget has to leave alone are checked like the written ones. The
// other two tests look at what a call leaves behind: the cursor and the current foreground colour.
struct WidgetCase {
  const char *what;
  std::function<void()> draw;
  int row, column;
  const char *text;
  // At least as long as text, whose size sets the loop's length; a space leaves that cell's colour
  // unchecked.
  const char *colours;  // one letter per cell of text
};

// Gives the expected attribute byte, foreground in the low four bits. An unlisted letter gives 0,
// which equals none of the four colours.
uint8_t Colour(char letter) {
  switch (letter) {
    case 'W':
      return 0x0F;
    case 'M':
      return 0x0D;
    case 'C':
      return 0x03;
    case 'Y':
      return 0x0E;
  }
  return 0;
}

class Widgets : public AppTest {};
}  // namespace

TEST_F(Widgets, DrawTheirCellsInTheirColours) {
  // A label takes four cells for the key, then the name, a colon and a space; with key 0 the first
  // four stay bars. A closing bar shows that the value stopped at its width: -5 in width 6 is two
  // characters and four spaces, then the bar.
  const WidgetCase cases[] = {
      {"label with key", [] { ShowLabel(51, 7, 'L', "Logons"); }, 7, 51, "[L] Logons: ", "WMWWCCCCCCCC"},
      {"label without key", [] { ShowLabel(51, 7, 0, "Logons"); }, 7, 51, "||||Logons: ", "    CCCCCCCC"},
      {"string cut", [] { ShowStringField(1, 2, 'N', "Name", 8, "Abcdefghi"); }, 2, 1, "[N] Name: Abcdefgh",
       "WMWWCCCCCCYYYYYYYY"},
      {"string with control and 8-bit bytes", [] { ShowStringField(1, 2, 'N', "N", 8, "A\x1b[2J\b\x82\n"); }, 2, 1,
       "[N] N: A?[2J?\x82?|", "WMWWCCCYYYYYYYY "},
      {"string padded", [] { ShowStringField(1, 2, 0, "Zip", 8, "Yes"); }, 2, 1, "||||Zip: Yes     |",
       "    CCCCCYYYYYYYY "},
      {"int negative", [] { ShowIntField(1, 13, 'S', "Level", 6, -5); }, 13, 1, "[S] Level: -5    |",
       "WMWWCCCCCCCYYYYYY "},
      {"long", [] { ShowLongField(51, 8, 'M', "Messages", 15, 123456789); }, 8, 51, "[M] Messages: 123456789      |",
       "WMWWCCCCCCCCCCYYYYYYYYYYYYYYY "},
      {"count and kbytes", [] { ShowCountKbytesField(51, 9, 'U', "Uploads", 16, 12, 345); }, 9, 51,
       "[U] Uploads: 12/345K         |", "WMWWCCCCCCCCCYYYYYYYYYYYYYYYY "},
      {"char printable", [] { ShowCharField(1, 16, 'Y', "Protocol", 1, 'Z'); }, 16, 1, "[Y] Protocol: Z|",
       "WMWWCCCCCCCCCCY "},
      {"char zero", [] { ShowCharField(1, 16, 'Y', "Protocol", 1, 0); }, 16, 1, "[Y] Protocol:  |", "WMWWCCCCCCCCCCY "},
      {"char 8-bit", [] { ShowCharField(1, 16, 'Y', "Protocol", 1, 0xE1); }, 16, 1, "[Y] Protocol:  |",
       "WMWWCCCCCCCCCCY "},
      {"yes/no 0", [] { ShowYesNoField(1, 17, 'K', "Del", 3, 0); }, 17, 1, "[K] Del: No |", "WMWWCCCCCYYY "},
      {"yes/no 1", [] { ShowYesNoField(1, 17, 'K', "Del", 3, 1); }, 17, 1, "[K] Del: Yes|", "WMWWCCCCCYYY "},
      {"yes/no outside", [] { ShowYesNoField(1, 17, 'K', "Del", 3, 7); }, 17, 1, "[K] Del: <7>|", "WMWWCCCCCYYY "},
      {"no/yes 0", [] { ShowNoYesField(51, 16, 'I', "Chat", 3, 0); }, 16, 51, "[I] Chat: Yes|", "WMWWCCCCCCYYY "},
      {"no/yes 1", [] { ShowNoYesField(51, 16, 'I', "Chat", 3, 1); }, 16, 51, "[I] Chat: No |", "WMWWCCCCCCYYY "},
      {"editor 1", [] { ShowEditorField(1, 15, 'E', "Ed", 11, 1); }, 15, 1, "[E] Ed: Line Editor|",
       "WMWWCCCCYYYYYYYYYYY "},
      {"editor 2", [] { ShowEditorField(1, 15, 'E', "Ed", 11, 2); }, 15, 1, "[E] Ed: Full Screen|",
       "WMWWCCCCYYYYYYYYYYY "},
      {"editor other", [] { ShowEditorField(1, 15, 'E', "Ed", 11, -3); }, 15, 1, "[E] Ed: No Default |",
       "WMWWCCCCYYYYYYYYYYY "},
      {"expert 2", [] { ShowExpertField(1, 14, '?', "X", 12, 2); }, 14, 1, "[?] X: Super Expert|",
       "WMWWCCCYYYYYYYYYYYY "},
      {"expert outside", [] { ShowExpertField(1, 14, '?', "X", 12, 300); }, 14, 1, "[?] X: <300>       |",
       "WMWWCCCYYYYYYYYYYYY "},
  };
  for (const WidgetCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Filled anew for each case, or cells of the previous widget could pass for this one's. Colour
    // never gives 0x07, so a cell written without its colour fails.
    UIFill(1, 1, 23, 80, '|', 0x07);  // a background that shows every cell not written
    c.draw();
    std::string text = c.text;
    for (size_t i = 0; i < text.size(); ++i) {
      int column = c.column + static_cast<int>(i);
      // Both sides are char, so a byte such as 0x82 compares equal even where char is signed.
      EXPECT_EQ(static_cast<char>(Screen().Character(c.row, column)), text[i]) << "column " << column;
      if (c.colours[i] != ' ') {
        EXPECT_EQ(Attr(c.row, column), Colour(c.colours[i])) << "column " << column;
      }
    }
  }
}

TEST_F(Widgets, ClearFieldLeavesTheCursorAtTheFieldStart) {
  ClearField(51, 9, 'U', "Uploads", 16);
  // 51 + 4 key cells + 7 for the name + 2 for colon and space = 64, so the 16 cells of the field
  // end at column 79.
  EXPECT_EQ(Screen().cursor_column, 64);
  EXPECT_EQ(Screen().cursor_row, 9);
  EXPECT_EQ(Row(9, 64, 79), std::string(16, ' '));
}

TEST_F(Widgets, ShowKeyLeavesWhiteAndValuesLeaveYellow) {
  ShowKey('Q');
  // 15 and 14 are the foregrounds of W and Y.
  EXPECT_EQ(TDGetForeground(), 15);
  ShowIntField(1, 3, 0, "N", 3, 1);
  EXPECT_EQ(TDGetForeground(), 14);
}
