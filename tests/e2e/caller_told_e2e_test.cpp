// What the sysop's screen says reaches the caller too, on the same rows: a failure's
// reason with its notice (an audit file that cannot be written), the notice of a wait for
// a record another program holds, and a data-file error that ends the door. Under a host without a console the caller
// is the only one who sees the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

std::vector<std::string> Rows(const std::string &screen) {
  std::vector<std::string> rows;
  std::stringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// Row n (from 1) of a screen, without its trailing blanks.
std::string RowOf(const std::string &screen, size_t n) {
  std::vector<std::string> rows = Rows(screen);
  std::string row = n <= rows.size() ? rows[n - 1] : "";
  return row.erase(row.find_last_not_of(' ') + 1);
}

// The caller opens user 3 and sets the level: the editor's prompt is back afterwards.
void SetLevelOfUserThree(CallerLine &caller) {
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("U3\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();
  size_t mark = caller.Received().size();
  caller.Send("s77\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();
}

void QuitFromTheEditor(CallerLine &caller, TmuxConsole &door) {
  caller.Send("\x1b");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  caller.Send("q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

}  // namespace

// A save whose audit line cannot be written (its directory is missing): the reason and the notice
// stand on rows 22 and 23 of the caller's screen as of the sysop's.
TEST(CallerTold, AFailureReasonReachesTheCallerOnTheSysopsRows) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  {
    std::ofstream config(bbs.dir.Path("FERNWICK-COM1.CFG"), std::ios::app);
    config << "AUDIT=missing/AUDIT.LOG\n";
  }
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  SetLevelOfUserThree(caller);
  caller.Send("\r");  // saves; the audit line fails
  const std::string reason = "Unable to write the audit file missing/AUDIT.LOG: No such file or directory";
  const std::string notice = "Problems with the configuration of this door, notify sysop!";
  ASSERT_TRUE(caller.WaitForBytes(notice)) << caller.Received();
  ASSERT_TRUE(door.WaitForText(notice)) << door.Text();
  std::string screen = caller.Screen();
  EXPECT_EQ(RowOf(screen, 22), reason) << screen;
  EXPECT_EQ(RowOf(screen, 23), notice) << screen;
  EXPECT_EQ(door.Row(22).rfind(reason, 0), 0u) << door.Text();
  EXPECT_EQ(door.Row(23).rfind(notice, 0), 0u) << door.Text();
  caller.Send(" ");
  ASSERT_TRUE(door.WaitForText("Number: 4")) << door.Text();
  QuitFromTheEditor(caller, door);
  EXPECT_EQ(bbs.User(3).SecurityLevel, 77) << "the change itself is saved";
}

// A save waiting for a record another program holds: row 23 of the caller's screen says
// what is waited for, as the sysop's does, and is clear again once the save went on.
TEST(CallerTold, TheLockWaitNoticeReachesTheCallerAndGoesAgain) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  SetLevelOfUserThree(caller);
  int fd = open(bbs.dir.Path("MWORK/USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 2 * static_cast<off_t>(sizeof(USERSDATA));
  lock.l_len = sizeof(USERSDATA);
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  caller.Send("\r");
  const std::string notice = "Waiting for record 3 of USERS.DAT, locked by another program ...";
  EXPECT_TRUE(caller.WaitForBytes(notice)) << caller.Received();
  EXPECT_TRUE(door.WaitForText(notice)) << door.Text();
  std::string screen = caller.Screen();
  close(fd);
  EXPECT_EQ(RowOf(screen, 23), notice) << screen;
  ASSERT_TRUE(door.WaitForText("Number: 4")) << door.Text();
  EXPECT_EQ(caller.Screen().find("Waiting for"), std::string::npos) << caller.Screen();
  QuitFromTheEditor(caller, door);
  EXPECT_EQ(bbs.User(3).SecurityLevel, 77);
}

// A data file that fails in the session (the index write of a rename past a file-size
// limit) ends the door with the data layer's message: the caller reads it too.
TEST(CallerTold, AFatalDataErrorReachesTheCallerBeforeTheEnd) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -f 16; exec ") + FERNWICK_BIN + " FERNWICK-COM1.CFG"},
                   bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("U2\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();
  caller.Send("nDisk Full Renamed\r\r");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status, 15000)) << door.Text();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(caller.WaitForBytes("USERS.IDX (File too large)")) << caller.Received();
  EXPECT_NE(caller.Received().find("Unable to write record"), std::string::npos) << caller.Received();
}
