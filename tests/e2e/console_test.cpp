// The real console through a real terminal emulator: what tmux shows is the frame,
// cell by cell, glyphs and colours; keys from the terminal arrive as PC key codes; F9,
// SIGTERM and a resize behave, and the terminal is put back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/frame.h"
#include "tests/e2e/harness.h"

namespace {

const std::string kProbe = std::string(E2E_PROGRAM_DIR) + "/console_probe";

std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Frame ShownFrame(const TempDir &dir) {
  Frame frame;
  std::string bytes = Slurp(dir.File("frame"));
  if (bytes.size() >= sizeof frame.video + 4) {
    std::copy(bytes.begin(), bytes.begin() + sizeof frame.video, frame.video);
    memcpy(&frame.cursor_row, bytes.data() + sizeof frame.video, 2);
    memcpy(&frame.cursor_column, bytes.data() + sizeof frame.video + 2, 2);
  }
  return frame;
}

// The ANSI colour a PC colour index is drawn in (PC: blue is bit 0; ANSI: red is bit 0).
int AnsiColour(int pc) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] + (pc & 8);
}

// Every cell tmux shows against the frame; returns the first difference, "" if none.
std::string CompareWithFrame(TmuxConsole &console, const Frame &frame) {
  auto cells = console.Cells();
  if (cells.size() != 25) return "rows shown: " + std::to_string(cells.size());
  for (int row = 1; row <= 25; ++row) {
    if (cells[row - 1].size() != 80)
      return "row " + std::to_string(row) + " has " + std::to_string(cells[row - 1].size()) + " cells";
    for (int column = 1; column <= 80; ++column) {
      const TmuxCell &cell = cells[row - 1][column - 1];
      uint8_t c = frame.Character(row, column), a = frame.Attribute(row, column);
      std::string where = "row " + std::to_string(row) + " column " + std::to_string(column) + ": ";
      if (cell.glyph != Cp437Utf8(c)) return where + "glyph " + cell.glyph + " for " + std::to_string(c);
      if (cell.foreground != AnsiColour(a & 15)) return where + "foreground " + std::to_string(cell.foreground);
      if (cell.background != AnsiColour((a >> 4) & 7)) return where + "background " + std::to_string(cell.background);
      if (cell.blink != ((a & 0x80) != 0)) return where + "blink";
    }
  }
  return "";
}

std::vector<int> Keys(const TempDir &dir) {
  std::stringstream in(Slurp(dir.File("keys")));
  std::vector<int> keys;
  for (int key; in >> key;) keys.push_back(key);
  return keys;
}

TEST(Console, TerminalShowsTheFrameCellByCell) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  EXPECT_EQ(console.Format("#{alternate_on}"), "1");
  EXPECT_EQ(CompareWithFrame(console, ShownFrame(dir)), "");
  // A few glyphs spelled out, independently of the table the presenter uses.
  std::string last_row = console.Row(25);
  EXPECT_NE(last_row.find("╔═╗║╚╝░▒▓█■"), std::string::npos) << last_row;
  EXPECT_EQ(console.Format("#{cursor_y},#{cursor_x}"), "13,4");
  console.SendKeys({"F9"});
}

TEST(Console, KeysArriveAsPcKeyCodesAndF9EndsWithTheTerminalRestored) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  console.SendKeys({"F6", "F7", "F10", "Home", "M-d", "Up", "a", "Enter", "BSpace"});
  console.SendBytes("\x1b");  // a lone ESC: only the time-out tells it from a sequence
  ASSERT_TRUE(console.WaitForText("count 10"));
  console.SendBytes("\x1b[20~");
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Keys(dir), (std::vector<int>{320, 321, 324, 327, 288, 328, 'a', 13, 8, 27, 323}));
  EXPECT_EQ(console.Format("#{alternate_on}#{cursor_flag}#{wrap_flag}"), "011");
  EXPECT_EQ(console.SttyAfter(), console.SttyBefore());
}

TEST(Console, SigtermEndsInOrderWithTheTerminalRestored) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  ASSERT_GT(console.Pid(), 0);
  kill(console.Pid(), SIGTERM);
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(Slurp(dir.File("ended")).empty() && !std::ifstream(dir.File("ended")));
  EXPECT_EQ(console.Format("#{alternate_on}#{cursor_flag}#{wrap_flag}"), "011");
  EXPECT_EQ(console.SttyAfter(), console.SttyBefore());
}

TEST(Console, ResizeRedrawsAndASmallTerminalIsSurvived) {
  TempDir dir;
  TmuxConsole console({kProbe, dir.path});
  ASSERT_TRUE(console.WaitForText("Console probe"));
  console.Resize(50, 12);
  ASSERT_TRUE(console.WaitForText("Console probe"));
  EXPECT_EQ(console.Cells().size(), 12u);
  EXPECT_EQ(console.Row(1).rfind("Console probe", 0), 0u);
  console.SendKeys({"x"});
  console.Resize(80, 25);
  console.SendKeys({"y"});
  ASSERT_TRUE(console.WaitForText("count 2"));
  EXPECT_EQ(CompareWithFrame(console, ShownFrame(dir)), "");
  console.SendKeys({"F9"});
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

}  // namespace
