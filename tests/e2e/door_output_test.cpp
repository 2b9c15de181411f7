// The caller's screen against the sysop's: the bytes a program on the door's output sends
// to a caller, shown by an independent terminal emulator (tmux) the size of the door's
// window, read the same as the window of the local screen model the program saved.
#include <poll.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "harness.h"
#include "platform/cp437.h"
#include "tests/e2e/frame_file.h"

namespace {

const std::string kProgram = std::string(E2E_PROGRAM_DIR) + "/door_output";

// The test program with its line device and data directory.
struct Program : ChildProgram {
  Program(const std::string &device, const std::string &dir) : ChildProgram({kProgram, device, dir}) {}
};

// Rows 1-23 of the frame as the caller's terminal draws their characters.
std::string WindowText(const Frame &frame) {
  std::string text;
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      uint8_t c = frame.Character(row, column);
      text += c >= 0x80 ? std::string(Cp437Utf8(c)) : std::string(1, c ? static_cast<char>(c) : ' ');
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text += "\n";
  }
  return text;
}

}  // namespace

TEST(DoorOutput, CallersTerminalShowsTheSysopsWindow) {
  TempDir dir;
  CallerLine caller;
  Program program(caller.SlavePath(), dir.path);
  ASSERT_TRUE(caller.WaitForBytes("Last prompt: "));
  Frame local;
  for (int i = 0; i < 500 && !ReadFrameFile(dir.Path("frame"), local); ++i) poll(nullptr, 0, 10);
  ASSERT_TRUE(ReadFrameFile(dir.Path("frame"), local));

  std::string expected = WindowText(local);
  ASSERT_NE(expected.find("Scrolled line 30 of thirty"), std::string::npos);
  EXPECT_EQ(expected.find("Scrolled line 7 of"), std::string::npos);  // it did scroll
  std::string shown = caller.Screen(80, 23);
  std::istringstream want(expected), got(shown);
  std::string want_row, got_row;
  for (int row = 1; row <= 23; ++row) {
    std::getline(want, want_row);
    std::getline(got, got_row);
    // Blank cells at a row's end are spaces or nothing, depending on their colours.
    got_row.erase(got_row.find_last_not_of(' ') + 1);
    EXPECT_EQ(got_row, want_row) << "row " << row;
  }

  caller.Send("q");
  EXPECT_EQ(program.Wait(5000), 0);
}
