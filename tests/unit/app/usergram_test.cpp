// Usergrams: the file's bytes, the send question, a waiting usergram replaced, the paths
// with and without a separator after the main directory, and the quiet skips.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/state.h"
#include "app/usergram.h"
#include "app/text.h"
#include "bbsdata/datafile.h"
#include "platform/syscalls.h"
#include "tests/unit/app/editing_fixture.h"

namespace {
using Usergram = EditingTest;
}  // namespace

TEST_F(Usergram, LinesAndTheSendQuestion) {
  struct Case {
    std::string keys;
    bool sent;
    std::string file;
  } cases[] = {
      {"Hello Bob\rSecond line\rThird\r\r\r", true, "Hello Bob\r\nSecond line\r\nThird\r\n@PAUSE@\r\n"},
      {"Hi\r\ry", true, "Hi\r\n@PAUSE@\r\n"},
      {"Hi\r\rxn", false, ""},
      {"\r", false, ""},  // no line: no question, no file
  };
  TBUsers_Dat.Read(3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(dir + "DISPLAY/3.BBS");
    console.Type(c.keys);
    SendUsergram();
    EXPECT_TRUE(console.keys.empty());
    EXPECT_EQ(temp.Exists("DISPLAY/3.BBS"), c.sent);
    EXPECT_EQ(temp.Read("DISPLAY/3.BBS"), c.file);
    EXPECT_FALSE(temp.Exists("DISPLAY/3.$$$"));
  }
  EXPECT_EQ(Row(3, 1, 28), "Sending Usergram to: Bob Ray");
  EXPECT_EQ(Row(4), "   |" + std::string(75, '-') + "|");
  EXPECT_EQ(Row(5, 1, 4), " 1: ");
}

TEST_F(Usergram, FifteenLinesOfSeventyFiveReplaceAWaitingOne) {
  temp.Write("DISPLAY/3.BBS", "old usergram\r\n@PAUSE@\r\n");
  std::string expected;
  for (int i = 1; i <= 15; ++i) {
    std::string line = std::string(80, static_cast<char>('a' + i));  // 5 characters too many
    console.Type(line + "\r");
    expected += line.substr(0, 75) + "\r\n";
  }
  console.Type("\r");  // Enter keeps the preset yes
  SendUsergram();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(temp.Read("DISPLAY/3.BBS"), expected + "@PAUSE@\r\n");
}

TEST_F(Usergram, PathsUnderTheMainDirectory) {
  char path[81];
  struct Case {
    std::string main, path;
  } cases[] = {
      {"C:\\BBS\\", "C:\\BBS\\DISPLAY\\3.BBS"},
      {"C:\\BBS", "C:\\BBS\\DISPLAY\\3.BBS"},
      {"/srv/bbs", "/srv/bbs\\DISPLAY\\3.BBS"},
  };
  for (const Case &c : cases) {
    CopyBounded(TBNode1sMainDirectory, c.main.c_str(), sizeof TBNode1sMainDirectory);
    ASSERT_TRUE(UsergramPath(path, 3, "BBS"));
    EXPECT_EQ(std::string(path), c.path);
  }
  CopyBounded(TBNode1sMainDirectory, (std::string(70, 'd') + "\\").c_str(), sizeof TBNode1sMainDirectory);
  EXPECT_FALSE(UsergramPath(path, 32767, "BBS")) << "too long for a DOS path";
  EXPECT_STREQ(path, "");
}

TEST_F(Usergram, WithoutTrailingSeparatorOrDirectory) {
  std::string main = dir.substr(0, dir.size() - 1);  // no separator at the end
  CopyBounded(TBNode1sMainDirectory, main.c_str(), sizeof TBNode1sMainDirectory);
  console.Type("Hi\r\r\r");
  SendUsergram();
  EXPECT_EQ(temp.Read("DISPLAY/3.BBS"), "Hi\r\n@PAUSE@\r\n");

  std::filesystem::remove_all(dir + "DISPLAY");
  console.Type("Hi\r\r\r");
  SendUsergram();
  EXPECT_EQ(console.keys.size(), 5u) << "no screen, no question: skipped at once";
  EXPECT_FALSE(std::filesystem::exists(dir + "DISPLAY"));
}

// The rename that sends a usergram fails: the usergram that was waiting stays as it was,
// the temporary file goes, and the sysop is told before the editor goes on.
TEST_F(Usergram, AFailedRenameKeepsTheWaitingOneAndSaysSo) {
  temp.Write("DISPLAY/3.BBS", "old usergram\r\n@PAUSE@\r\n");
  TBUsers_Dat.Read(3);
  console.Type("New one\r\r\rx");  // the last key answers the problem report
  PlatformFailCall(PlatformCall::Rename, 1, EIO);
  SendUsergram();
  PlatformClearFaults();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(temp.Read("DISPLAY/3.BBS"), "old usergram\r\n@PAUSE@\r\n");
  EXPECT_FALSE(temp.Exists("DISPLAY/3.$$$"));
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += Row(row) + "\n";
  EXPECT_NE(screen.find("Unable to send the usergram: Input/output error"), std::string::npos) << screen;
}
