// Sysop chat end to end: the door started from a TRIBBS.SYS, its console in tmux, a caller
// on a pseudo-terminal whose bytes a second tmux renders. F10, a few lines from each side, Esc: both screens
// are back as they were, colours and cursor included on the console. A caller's escape
// sequences and control bytes in the real door's chat paint neither screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

const std::string kDoor = std::string(E2E_PROGRAM_DIR) + "/chat_door";

// Rows 1-23 of the door's window as tmux shows them: glyphs and colours.
std::string Window(TmuxConsole &console) {
  std::string window;
  auto cells = console.Cells();
  for (int row = 0; row < 23 && row < static_cast<int>(cells.size()); ++row) {
    // Row 23 stops at column 78: the repaint leaves the last cells alone so that it never
    // scrolls, and puts the cursor's blank there in the door's colour.
    int columns = row == 22 ? 78 : static_cast<int>(cells[row].size());
    for (int column = 0; column < columns && column < static_cast<int>(cells[row].size()); ++column) {
      const TmuxCell &cell = cells[row][column];
      window += cell.glyph + "/" + std::to_string(cell.foreground) + "," + std::to_string(cell.background) +
                (cell.bold ? "b" : "") + (cell.blink ? "k" : "") + " ";
    }
    window += "\n";
  }
  return window;
}

std::string Lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

// The first rows of a caller's screen, each without its trailing blanks: a repainted blank
// and a cell never written look the same to the caller.
std::string FirstRows(const std::string &screen, int rows) {
  std::string first;
  size_t start = 0;
  for (int i = 0; i < rows && start < screen.size(); ++i) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string row = screen.substr(start, end - start);
    first += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
    start = end + 1;
  }
  return first;
}

TEST(Chat, BothScreensBackAfterTheSysopsEscape) {
  TempDir dir;
  CallerLine caller;
  dir.Write("door.cfg",
            Lines({"TRIBBS", dir.path, "Fern Hollow BBS", "Sam Sysop", "38400", "", "COM1=" + caller.SlavePath()}));
  dir.Write("TRIBBS.SYS", Lines({"7", "Joe Caller", "", "20", "", "Y", "45", "555-0100", "", "", "1", "1", "38400", "",
                                 "", "", "", "", "joey"}));
  TmuxConsole door({kDoor, "door.cfg"}, dir.path);
  ASSERT_TRUE(door.WaitForText("Your choice:"));
  ASSERT_TRUE(caller.WaitForBytes("Your choice: "));
  std::string window_before = Window(door);
  std::string cursor_before = door.Format("#{cursor_x},#{cursor_y}");
  std::string caller_before = FirstRows(caller.Screen(), 23);
  ASSERT_NE(caller_before.find("Fernwick chat probe"), std::string::npos) << caller_before;

  door.SendKeys({"F10"});
  ASSERT_TRUE(door.WaitForText("[ Chat Mode ]"));
  door.SendBytes("Hello Joe, this is your sysop.");
  door.SendKeys({"Enter"});
  ASSERT_TRUE(door.WaitForText("your sysop."));
  caller.Send("Hi Sam! I have a question\r");
  ASSERT_TRUE(door.WaitForText("a question"));
  door.SendBytes("Go ahead.");
  ASSERT_TRUE(door.WaitForText("Go ahead."));
  caller.Send("\x1b\r");  // the caller's Esc ends nothing (nor shows); then Enter
  caller.Send("still here");
  ASSERT_TRUE(door.WaitForText("still here"));
  std::string chat_screen = caller.Screen();
  EXPECT_NE(chat_screen.find("Hello Joe, this is your sysop."), std::string::npos) << chat_screen;
  EXPECT_NE(chat_screen.find("Hi Sam! I have a question"), std::string::npos) << chat_screen;

  door.SendKeys({"Escape"});
  // The repaint ends with the cursor put back; wait for that last move before comparing,
  // and on the console for the frame after it (long output is shown in steps).
  ASSERT_TRUE(caller.WaitForBytes("\033[22;15H"));
  WaitUntil(5000,
            [&] { return door.Format("#{cursor_x},#{cursor_y}") == cursor_before && Window(door) == window_before; });
  EXPECT_EQ(Window(door), window_before);
  EXPECT_EQ(door.Format("#{cursor_x},#{cursor_y}"), cursor_before);
  EXPECT_EQ(FirstRows(caller.Screen(), 23), caller_before);

  door.SendKeys({"F9"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}
// The caller types a screen clear, a cursor move into the sysop's half, controls, a
// cursor key and DEL beyond the start of the line: none of it is shown on either screen,
// DEL erases as Backspace does and stops at the line's start, Enter starts a new line.
TEST(Chat, ACallersSequencesAndControlBytesPaintNeitherScreen) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  size_t chat_start = caller.Received().size();
  door.SendKeys({"F10"});
  ASSERT_TRUE(door.WaitForText("[ Chat Mode ]")) << door.Text();
  ASSERT_TRUE(caller.WaitForBytes(" Chat Mode ")) << caller.Received();
  caller.Send("ab\x1b[2J\x1b[5;10Hcd\x7f\x7f\x7f\x7f\x7fxy\x01\x07\tz\x1b[A\r\x7f\x7fok");
  ASSERT_TRUE(WaitUntil(5000, [&] { return door.Row(13).rfind("ok ", 0) == 0; })) << door.Text();

  std::string divider;
  for (int i = 0; i < 32; ++i) divider += "\u2550";
  divider += "[ Chat Mode ]";
  for (int i = 0; i < 35; ++i) divider += "\u2550";
  const std::string expected = std::string(10, '\n') + divider + "\nxyz\nok\n";
  EXPECT_EQ(FirstRows(door.Text(), 13), expected) << door.Text();
  // A caller on a COM port is cleared by a form feed, which today's terminals do not
  // take: the rows it typed on, and none of its sequences sent back to it.
  std::string rows = FirstRows(caller.Screen(), 13);
  EXPECT_NE(rows.find("\n" + divider + "\nxyz "), std::string::npos) << rows;
  EXPECT_NE(rows.find("\nok "), std::string::npos) << rows;
  std::string sent = caller.Received().substr(chat_start);
  for (const char *sequence : {"\x1b[2J", "\x1b[5;10H", "\x1b[A", "\x7f", "\x01", "\x07", "\t"}) {
    EXPECT_EQ(sent.find(sequence), std::string::npos) << ::testing::PrintToString(std::string(sequence));
  }

  door.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  caller.Send("q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}
}  // namespace
