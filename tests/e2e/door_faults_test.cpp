// Faults met by the real door on a sample BBS: a full disk (a file-size limit) while a
// rename is saved, SIGTERM and SIGHUP in the middle of an edit, the caller hanging up at
// a prompt, and USERS.DAT removed under the running door. Each ends with a clear message
// or the door's documented end, the terminal restored, and no data file half-written.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "tests/e2e/harness.h"

namespace {

const char EditorPrompt[] = "Press a key, Esc to abandon, or Enter to save:";
const char MenuPrompt[] = "Press a key [N,P,#,@,S,B,E,M,C,F,U,D, or Q]:";
const char *const kDataFiles[] = {"MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX", "MWORK/USERS.SPM",
                                  "MWORK/MCONF.DAT", "MWORK/M0001.HDR", "MWORK/M0001.TXT", "SYSDAT1.DAT"};

struct Bbs {
  explicit Bbs(const std::string &com1 = "") {
    std::string command = std::string(MKBBS_BIN) + " " + ShellQuote(dir.path) + " --users 12";
    if (!com1.empty()) command += " --com1 " + ShellQuote(com1);
    ok = std::system((command + " >/dev/null").c_str()) == 0;
    for (const char *f : kDataFiles) before.push_back(Bytes(f));
  }
  std::string Bytes(const std::string &relative) const {
    std::ifstream in(dir.File(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The data files that are no longer as the generator wrote them.
  std::string Changed() const {
    std::string changed;
    for (size_t i = 0; i < std::size(kDataFiles); ++i)
      if (Bytes(kDataFiles[i]) != before[i]) changed += std::string(" ") + kDataFiles[i];
    return changed;
  }
  TempDir dir;
  bool ok = false;
  std::vector<std::string> before;
};

void OpenUser(TmuxConsole &door, int number) {
  ASSERT_TRUE(door.WaitForText(MenuPrompt)) << door.Text();
  door.SendKeys({"u"});
  ASSERT_TRUE(door.WaitForText("Enter the user number:")) << door.Text();
  door.SendBytes(std::to_string(number) + "\r");
  ASSERT_TRUE(door.WaitForText(EditorPrompt)) << door.Text();
}

// The console's text with the rows run together, for messages that wrap.
std::string Flat(TmuxConsole &door) {
  std::string text = door.Text();
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

void ExpectTerminalRestored(TmuxConsole &door) {
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
  EXPECT_EQ(door.Format("#{alternate_on}"), "0");
}

}  // namespace

// With the file-size limit below the name index's slots, the index write of a rename
// fails with EFBIG: the door says so and ends through its exit routines, instead of
// being killed by SIGXFSZ with the terminal left raw. Nothing was changed: the rename's
// first write is the one that failed.
TEST(DoorFaults, AFullDiskEndsTheDoorWithTheDataLayersMessage) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -f 16; exec ") + FERNWICK_BIN + " FERNWICK.CFG"},
                   bbs.dir.path);
  OpenUser(door, 2);
  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText("Enter Name:"));
  door.SendBytes("Disk Full Renamed\r");
  ASSERT_TRUE(door.WaitForText("Disk Full Renamed")) << door.Text();
  door.SendKeys({"Enter"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status, 15000)) << door.Text();
  EXPECT_EQ(status, 1);
  EXPECT_NE(Flat(door).find("Unable to write record"), std::string::npos) << door.Text();
  EXPECT_NE(Flat(door).find("USERS.IDX (File too large)"), std::string::npos) << door.Text();
  ExpectTerminalRestored(door);
  EXPECT_EQ(bbs.Changed(), "");
}

// A request to end arrives while the sysop is typing into a prompt of the editor: the door
// ends as after F9, its exit routines run, and the unsaved edits are not written.
TEST(DoorFaults, TermAndHangUpSignalsInTheMiddleOfAnEdit) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Bbs bbs;
    ASSERT_TRUE(bbs.ok);
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    OpenUser(door, 3);
    door.SendKeys({"n"});
    ASSERT_TRUE(door.WaitForText("Enter Name:"));
    door.SendBytes("Never Saved\r");
    ASSERT_TRUE(door.WaitForText("Never Saved")) << door.Text();
    door.SendKeys({"s"});
    ASSERT_TRUE(door.WaitForText("Enter Security Level:"));
    door.SendBytes("9");
    ASSERT_GT(door.Pid(), 0);
    kill(door.Pid(), signal_number);
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
    EXPECT_EQ(status, 0);
    ExpectTerminalRestored(door);
    EXPECT_EQ(bbs.Changed(), "");
  }
}

// The caller hangs up while a prompt waits for the rest of a number: the door ends with
// status 0 (loss of carrier), nothing is written, the sysop's terminal is restored.
TEST(DoorFaults, TheCallerHangingUpAtAPrompt) {
  CallerLine caller;
  Bbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes("or Q]: ")) << caller.Received();
  caller.Send("u");
  ASSERT_TRUE(caller.WaitForBytes("Enter the user number:")) << caller.Received();
  caller.Send("4\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save:")) << caller.Received();
  caller.Send("s");
  ASSERT_TRUE(caller.WaitForBytes("Enter Security Level:")) << caller.Received();
  caller.Send("12");
  ASSERT_TRUE(door.WaitForText("Enter Security Level: 12")) << door.Text();
  caller.HangUp();
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  EXPECT_EQ(status, 0);
  ExpectTerminalRestored(door);
  EXPECT_EQ(bbs.Changed(), "");
}

// USERS.DAT removed while the editor is open (on DOS, file sharing refused that): the save
// does not go into the removed file, where it would be lost without a word; the door
// reports it and ends, and no new USERS.DAT is made up from the one record.
TEST(DoorFaults, AUserFileRemovedUnderTheDoorIsNotWrittenIntoSilently) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 3);
  door.SendKeys({"s"});
  ASSERT_TRUE(door.WaitForText("Enter Security Level:"));
  door.SendBytes("99\r");
  ASSERT_TRUE(door.WaitForText("Security Level: 99")) << door.Text();
  std::filesystem::remove(bbs.dir.File("MWORK/USERS.DAT"));
  door.SendKeys({"Enter"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  EXPECT_EQ(status, 1);
  EXPECT_NE(Flat(door).find("USERS.DAT (the file was removed)"), std::string::npos) << door.Text();
  ExpectTerminalRestored(door);
  EXPECT_FALSE(std::filesystem::exists(bbs.dir.File("MWORK/USERS.DAT")));
}
