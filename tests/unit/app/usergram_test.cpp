// Usergrams: the file's bytes, the send question, a waiting usergram replaced, the paths
// with and without a separator after the main directory, and the quiet skips.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state.h"
#include "app/text.h"
#include "app/usergram.h"
#include "bbsdata/datafile.h"
#include "door/ui.h"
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
    EXPECT_TRUE(UsergramTemporaries().empty());
  }
  EXPECT_EQ(Row(3, 1, 28), "Sending Usergram to: Bob Ray");
  EXPECT_EQ(Row(4), "   |" + std::string(75, '-') + "|");
  EXPECT_EQ(Row(5, 1, 4), " 1: ");
}

TEST_F(Usergram, FifteenLinesOfSeventyFiveReplaceAWaitingOne) {
  temp.Write("DISPLAY/3.BBS", "old usergram\r\n@PAUSE@\r\n");
  std::string expected;
  for (int i = 1; i <= 15; ++i) {
    std::string typed = std::string(80, static_cast<char>('a' + i));  // 5 characters too many
    console.Type(typed + "\r");
    expected += typed.substr(0, 75) + "\r\n";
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
    ASSERT_TRUE(UsergramPath(path, 3));
    EXPECT_EQ(std::string(path), c.path);
  }
  CopyBounded(TBNode1sMainDirectory, (std::string(70, 'd') + "\\").c_str(), sizeof TBNode1sMainDirectory);
  EXPECT_FALSE(UsergramPath(path, 32767)) << "too long for a DOS path";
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
  EXPECT_EQ(console.keys.size(), 4u) << "no screen, no question: one key for the reason";
  EXPECT_EQ(Row(22, 1, 55), "Unable to send the usergram: No such file or directory ");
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
  EXPECT_TRUE(UsergramTemporaries().empty());
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += Row(row) + "\n";
  EXPECT_NE(Row(22).find("Unable to send the usergram: Input/output error"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Problems with the configuration"), std::string::npos) << "a disk fault, not the configuration";
}

// The sending's system calls failing: for each kind of call it makes, the Nth (once, and
// from then on) fails with EIO or ENOSPC, or moves a few bytes. The waiting usergram is
// then replaced whole or left as it was; left as it was after the sysop typed, the sysop
// is told. Only a temporary file that cannot be made is skipped quietly, before anything
// is asked.
TEST_F(Usergram, FailingSystemCallsLeaveNoPartAndNoSilentLoss) {
  const std::string old_one = "old usergram\r\n@PAUSE@\r\n", new_one = "Line one\r\nLine two\r\n@PAUSE@\r\n";
  const std::string keys = "Line one\rLine two\r\r\r";  // two lines, the end, yes to send
  TBUsers_Dat.Read(3);
  struct Fault {
    int error;
    size_t bytes;
  };
  std::vector<std::string> problems;
  auto run = [&](PlatformCall call, int nth, Fault fault, int times, std::vector<int64_t> *counts) {
    temp.Write("DISPLAY/3.BBS", old_one);
    for (const std::string &left : UsergramTemporaries()) std::filesystem::remove(dir + "DISPLAY/" + left);
    console.keys.clear();
    console.Type(keys + "xyz");  // spare keys for a report's wait
    ScreenState = ScreenEditUser;
    UIFill(1, 1, 25, 80, ' ', 0x07);  // no message left from the run before
    PlatformClearFaults();
    if (call != PlatformCall::Count) {
      if (fault.error) PlatformFailCall(call, nth, fault.error, times);
      else PlatformShortCall(call, nth, fault.bytes, times);
    }
    SendUsergram();
    if (counts)
      for (int k = 0; k < static_cast<int>(PlatformCall::Count); ++k)
        counts->push_back(PlatformCallCount(static_cast<PlatformCall>(k)));
    PlatformClearFaults();
    std::string now = temp.Read("DISPLAY/3.BBS");
    bool typed = console.keys.size() < keys.size() + 3,
         told = Row(22).find("Unable to send the usergram") != std::string::npos;
    std::string what = std::string(call == PlatformCall::Count ? "no fault" : PlatformCallName(call)) + " #" +
                       std::to_string(nth) + (times > 1 ? " from then on: " : " once: ");
    if (now != old_one && now != new_one) problems.push_back(what + "the usergram is \"" + now + "\"");
    else if (now == old_one && typed && !told) problems.push_back(what + "not sent, and nothing said");
    if (call != PlatformCall::Unlink && !UsergramTemporaries().empty())
      problems.push_back(what + "the temporary file is left");
  };
  std::vector<int64_t> counts;
  run(PlatformCall::Count, 0, {}, 0, &counts);
  ASSERT_EQ(temp.Read("DISPLAY/3.BBS"), new_one);
  for (int k = 0; k < static_cast<int>(PlatformCall::Count); ++k) {
    PlatformCall call = static_cast<PlatformCall>(k);
    for (Fault fault : {Fault{EIO, 0}, Fault{ENOSPC, 0}, Fault{0, 3}}) {
      if (fault.error == 0 && call != PlatformCall::Pwrite) continue;
      for (int times : {1, 1000})
        for (int nth = 1; nth <= counts[k]; ++nth) run(call, nth, fault, times, nullptr);
    }
  }
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
}
