// The door's local console end to end: a program on the door runtime in a terminal of
// 80 x 25 (tmux); the terminal shows exactly the model — text, colours, box characters,
// the status line — through the help toggle and a drop to a real shell; F9 as the
// terminal's ESC [20~ ends it with status 0 and the terminal as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace {

const std::string kProgram = std::string(E2E_PROGRAM_DIR) + "/door_console";

TEST(DoorConsole, ShowsTheModelThroughHelpAndTheShellAndEndsOnF9) {
  TempDir dir;
  TmuxConsole console({kProgram, dir.path});
  ASSERT_TRUE(console.WaitForText("Door console test"));
  EXPECT_EQ(console.WaitForFrameFile(dir.Path("frame")), "");
  EXPECT_NE(console.Row(24).find("Sysop Tester"), std::string::npos) << console.Row(24);
  EXPECT_NE(console.Row(25).find("(LOCAL)"), std::string::npos) << console.Row(25);
  EXPECT_NE(console.Row(4).find("╔═══"), std::string::npos) << console.Row(4);
  EXPECT_NE(console.Row(9).find("┘"), std::string::npos) << console.Row(9);

  console.SendKeys({"Home", "a"});
  ASSERT_TRUE(console.WaitForText("Key 97, count 1"));
  EXPECT_NE(console.Row(24).find("[F9] Quit Door"), std::string::npos) << console.Row(24);
  EXPECT_EQ(console.WaitForFrameFile(dir.Path("frame")), "");

  console.SendKeys({"M-d"});
  ASSERT_TRUE(console.WaitForText("Type EXIT to return to the door....."));
  EXPECT_EQ(console.Format("#{alternate_on}"), "0");
  console.SendKeys({"echo shell-$((6*7))", "Enter"});
  ASSERT_TRUE(console.WaitForText("shell-42"));
  console.SendKeys({"exit", "Enter"});
  ASSERT_TRUE(console.WaitForText("Door console test"));
  EXPECT_EQ(console.Format("#{alternate_on}"), "1");
  console.SendKeys({"b"});
  ASSERT_TRUE(console.WaitForText("Key 98, count 2"));
  EXPECT_EQ(console.WaitForFrameFile(dir.Path("frame")), "");

  console.SendBytes("\x1b[20~");
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console.Format("#{alternate_on}#{cursor_flag}#{wrap_flag}"), "011");
  EXPECT_EQ(console.SttyAfter(), console.SttyBefore());
}

TEST(DoorConsole, AFatalMessageCanStillBeReadAfterTheEnd) {
  TempDir dir;
  TmuxConsole console({kProgram, dir.path});
  ASSERT_TRUE(console.WaitForText("Door console test"));
  console.SendKeys({"!"});
  int status = -1;
  ASSERT_TRUE(console.WaitForExit(&status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console.Format("#{alternate_on}"), "0");
  EXPECT_NE(console.Text().find("■ Fatal: the data files are gone!"), std::string::npos) << console.Text();
  EXPECT_EQ(console.Text().find("Door console test"), std::string::npos);
}

}  // namespace
