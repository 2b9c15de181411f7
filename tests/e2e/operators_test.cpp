// Operator levels through the real door with a caller on COM1: a co-sysop (level 90,
// SYSOPLEVEL=100) edits a user below them up to their own level, finds users at or above
// it read only (every refused action leaves the data files as they were, and the
// password never reaches the caller), changes no co-sysop rights, and writes reports only
// by a bare name into REPORTDIR=; a caller below MINLEVEL= is turned away touching nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPassword[] = "GRANITE7";
constexpr char kReadOnly[] = "Read only: this user's level is at or above your own";

// Every file under dir with its bytes.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().string()] = FileBytes(entry.path().string());
  }
  return files;
}

void SetUserLevel(SampleBbs &bbs, int n, int16_t level, const char *password = nullptr) {
  USERSDATA user = bbs.User(n);
  user.SecurityLevel = level;
  if (password != nullptr) {
    std::memset(user.Password, 0, sizeof user.Password);
    std::strcpy(user.Password, password);
  }
  SetRecordAt(bbs.dir.Path("MWORK/USERS.DAT"), n, user);
}

// The caller's drop file with its security level (line 4) replaced.
void SetCallerLevel(SampleBbs &bbs, int level) {
  std::string path = bbs.dir.Path("COM1/TRIBBS.SYS"), text = FileBytes(path), out;
  int line = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    std::string value = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    out += (++line == 4 ? std::to_string(level) : value) + "\r\n";
  }
  SetFileBytes(path, out);
}

void AddSettings(SampleBbs &bbs, const std::string &lines) {
  std::string path = bbs.dir.Path("FERNWICK-COM1.CFG");
  SetFileBytes(path, FileBytes(path) + lines);
}

struct CoSysop : ::testing::Test {
  CallerLine caller;
  SampleBbs bbs{caller.SlavePath()};
  std::string reports;

  void SetUp() override {
    ASSERT_TRUE(bbs.ok);
    reports = bbs.dir.Path("reports");
    fs::create_directories(reports);
    SetUserLevel(bbs, 2, 50);
    SetUserLevel(bbs, 3, 90);
    SetUserLevel(bbs, 4, 255, kPassword);
    SetCallerLevel(bbs, 90);
    AddSettings(bbs, "SYSOPLEVEL=100\nREPORTDIR=" + reports + "\nAUDIT=" + bbs.dir.Path("audit.log") + "\n");
  }

  void Open(int user, const char *prompt) {
    size_t mark = caller.Received().size();
    caller.Send("U" + std::to_string(user) + "\r");
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, prompt)) << caller.Received();
  }
  // A key whose action is refused: the reason on the prompt row, one key to go on.
  void Refused(const std::string &key, const char *reason) {
    size_t mark = caller.Received().size();
    caller.Send(key);
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, reason)) << key << "\n" << caller.Received();
    mark = caller.Received().size();
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Esc to leave: ")) << key << "\n" << caller.Received();
  }
};

TEST_F(CoSysop, EditsBelowTheirLevelUpToItAndNothingAtOrAboveIt) {
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(kMenuPrompt)) << caller.Received();
  EXPECT_TRUE(door.WaitForText("Security Level: 90 Co-sysop")) << door.Text();

  // User 2 (level 50): a level above the co-sysop's own is refused, their own is taken.
  Open(2, "Enter to save: ");
  caller.Send("s");
  ASSERT_TRUE(caller.WaitForBytes("Enter Security Level: "));
  caller.Send("95\r");
  ASSERT_TRUE(caller.WaitForBytes("You may give a level up to your own, 90")) << caller.Received();
  caller.Send(" s");
  size_t mark = caller.Received().size();
  caller.Send("90\r");
  ASSERT_TRUE(door.WaitForText("[S] Security Level: 90 ")) << door.Text();
  caller.Send("q");
  ASSERT_TRUE(caller.WaitForBytes("Save changes to this user (Y/N): "));
  caller.Send("y");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, kMenuPrompt)) << caller.Received();
  EXPECT_EQ(bbs.User(2).SecurityLevel, 90);
  // The audit line names the operator's level, and fernwick-admin reads it back.
  EXPECT_NE(bbs.Bytes("audit.log").find("operator \"Joe Sysop\" level 90 user 2: saved"), std::string::npos)
      << bbs.Bytes("audit.log");
  ProgramRun audit = RunAdmin({"audit", bbs.dir.Path("FERNWICK-COM1.CFG"), "--format", "json"});
  EXPECT_NE(audit.out.find("\"operator_level\":90"), std::string::npos) << audit.out;

  // Users 3 (the co-sysop's own level) and 4 (the sysop's) are read only: every key that
  // would change them is refused and no file of the BBS changes.
  auto before = Snapshot(bbs.dir.path);
  for (int user : {3, 4}) {
    SCOPED_TRACE(user);
    Open(user, std::string(kReadOnly).append("; Esc to leave: ").c_str());
    for (const char *key : {"n", "s", "x", "k", "z", "v", "!", "f", "c"}) Refused(key, kReadOnly);
    mark = caller.Received().size();
    caller.Send("\x1b");
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, kMenuPrompt)) << caller.Received();
  }
  EXPECT_EQ(Snapshot(bbs.dir.path), before);
  EXPECT_EQ(caller.Received().find(kPassword), std::string::npos);
  EXPECT_EQ(door.Text().find(kPassword), std::string::npos);

  // A password search finds no user above the co-sysop.
  mark = caller.Received().size();
  caller.Send("P");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Password"));
  caller.Send(std::string(kPassword) + "\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, kMenuPrompt)) << caller.Received();
  EXPECT_EQ(caller.Received().find("[#] Phone", mark), std::string::npos) << caller.Received().substr(mark);

  caller.Send("Q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bbs.User(4).SecurityLevel, 255);
}

// The save asks again on the record as it is in the file: a user raised to the sysop's
// level by another node while the co-sysop edits is not written.
TEST_F(CoSysop, SavesNothingOfAUserRaisedAboveThemMeanwhile) {
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(kMenuPrompt)) << caller.Received();
  Open(2, "Enter to save: ");
  caller.Send("#");
  ASSERT_TRUE(caller.WaitForBytes("Phone Number "));
  caller.Send("2125550199\r");
  ASSERT_TRUE(door.WaitForText("[#] Phone: 212-555-0199")) << door.Text();
  SetUserLevel(bbs, 2, 255);
  std::string users = bbs.Bytes("MWORK/USERS.DAT");
  size_t mark = caller.Received().size();
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, std::string(kReadOnly) + ": not saved")) << caller.Received();
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.DAT"), users);
  caller.Send(" ");  // Enter goes on to the next user, 3, read only too
  ASSERT_TRUE(door.WaitForText("Number: 3")) << door.Text();
  caller.Send("\x1b");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  caller.Send("Q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.DAT"), users);
}

// The access editors and the usergram ask the record in the file too: a user raised to
// the sysop's level by another node after the co-sysop opened them gets no right, nor a
// usergram, and the editor says read only from then on.
TEST_F(CoSysop, ChangesNoAccessOfAUserRaisedAboveThemMeanwhile) {
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(kMenuPrompt)) << caller.Received();
  Open(2, "Enter to save: ");
  SetUserLevel(bbs, 2, 255);
  auto before = Snapshot(bbs.dir.path);
  for (const char *key : {"f", "c", "!"}) {
    SCOPED_TRACE(key);
    size_t mark = caller.Received().size();
    caller.Send(key);
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, kReadOnly)) << caller.Received().substr(mark);
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Esc to leave: ")) << caller.Received().substr(mark);
  }
  size_t mark = caller.Received().size();
  caller.Send("\x1b");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, kMenuPrompt)) << caller.Received();
  caller.Send("Q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << caller.Received();
  EXPECT_EQ(Snapshot(bbs.dir.path), before);
}

TEST_F(CoSysop, GrantsNoCoSysopRights) {
  std::string spm = bbs.Bytes("MWORK/USERS.SPM");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(kMenuPrompt)) << caller.Received();
  Open(2, "Enter to save: ");
  caller.Send("c");
  ASSERT_TRUE(caller.WaitForBytes("Enter Conference Number")) << caller.Received();
  caller.Send("1\r");
  ASSERT_TRUE(caller.WaitForBytes("Queue Conference (Y/N): ")) << caller.Received();
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForBytes("Only the sysop may change co-sysop rights")) << caller.Received();
  EXPECT_EQ(caller.Received().find("a CoSysop (Y/N)"), std::string::npos) << caller.Received();
  caller.Send(" q\rq");
  caller.Send("Q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status, 8000)) << caller.Received();
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.SPM"), spm);
}

TEST_F(CoSysop, WritesReportsOnlyByABareNameIntoTheReportDirectory) {
  std::string outside = bbs.dir.Path("outside.txt");
  SetFileBytes(outside, "keep me\n");
  fs::create_symlink(outside, reports + "/link.txt");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(kMenuPrompt)) << caller.Received();
  for (const char *name : {"../x", "/etc/x", "C:\\x", "sub/x"}) {
    SCOPED_TRACE(name);
    size_t mark = caller.Received().size();
    caller.Send("D");
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, "File Name")) << caller.Received();
    caller.Send(std::string(name) + "\r");
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Give a bare file name")) << caller.Received();
    caller.Send(" ");
    caller.Send("\r");  // no name: back to the menu
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, kMenuPrompt)) << caller.Received();
  }
  // A link out of the directory is not followed, even when the co-sysop says overwrite.
  size_t mark = caller.Received().size();
  caller.Send("D");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "File Name"));
  caller.Send("link.txt\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Append, Overwrite or Different")) << caller.Received();
  caller.Send("O");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Cannot open")) << caller.Received();
  caller.Send(" ");
  caller.Send("ok.txt\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, kMenuPrompt)) << caller.Received();
  EXPECT_TRUE(fs::exists(reports + "/ok.txt"));
  EXPECT_EQ(FileBytes(outside), "keep me\n");
  EXPECT_FALSE(fs::exists(bbs.dir.Path("x")));
  caller.Send("Q");
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
}

TEST(MinLevel, ACallerBelowItIsTurnedAwayTouchingNoFile) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  SetCallerLevel(bbs, 10);
  AddSettings(bbs, "MINLEVEL=20\n");
  auto before = Snapshot(bbs.dir.path);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes("Sorry, this door is for the sysop's staff only.")) << caller.Received();
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Snapshot(bbs.dir.path), before);
}

// A level beyond the 16 bits a level has counts as the highest: it limits more, instead of
// wrapping into a negative one that lets everyone in as the sysop.
TEST(MinLevel, LevelsBeyondTheirRangeStillLimit) {
  const struct {
    const char *settings;
    const char *told;  // on the sysop's screen
  } cases[] = {
      {"MINLEVEL=99999\n", "Sorry, this door is for the sysop's staff only."},
      {"SYSOPLEVEL=40000\n", "Security Level: 90 Co-sysop"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    CallerLine caller;
    SampleBbs bbs(caller.SlavePath());
    ASSERT_TRUE(bbs.ok);
    SetCallerLevel(bbs, 90);
    AddSettings(bbs, c.settings);
    TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
    EXPECT_TRUE(door.WaitForText(c.told)) << door.Text();
    caller.Send("Q");
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  }
}

}  // namespace
