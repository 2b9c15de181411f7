// fernwick-admin check and repair-index on a generated BBS: clean as generated; with one
// planted fault of each kind, check names it on the right line and fails; repair-index
// then mends the index faults so that check passes again, and leaves the others (which
// are no index's) to be told; --dry-run tells and changes nothing; usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Generates one BBS for the whole suite and runs the check and repair commands on it, or on copies
// when a test has to damage the data. Each entry of the fault table plants its damage through the
// record helpers and returns the text that check must print for it. One loop then takes every
// entry through check, dry run, repair, check and a second dry run, in that order, since each step
// judges the state the one before left. The shared BBS itself must stay unchanged, or the tests
// would depend on their order.
struct AdminCheckTest : ::testing::Test {
  static TempDir *temp;
  static std::string bbs;
  static void SetUpTestSuite() {
    temp = new TempDir;
    bbs = temp->Path("bbs");
    // Later tests count on these sizes: user 41 is the first past the end, and a total of 4
    // messages is one too many.
    ASSERT_TRUE(MakeSampleBbs(bbs, 40, 3));
  }
  static void TearDownTestSuite() {
    delete temp;
    temp = nullptr;
  }
};
TempDir *AdminCheckTest::temp = nullptr;
std::string AdminCheckTest::bbs;

std::string Mwork(const std::string &dir, const std::string &name) { return dir + "/MWORK/" + name; }

// The slot of USERS.IDX or ALIAS.IDX that holds user u's name or alias at its home slot.
int32_t HomeOf(const std::string &dir, int which, int32_t u) {
  // Which is 0 for names and 1 for aliases. The slot is computed from the user record and not
  // searched for, so the entry is found there only if no other name had taken the slot first. The
  // cases below rely on that for the users they pick.
  USERSDATA user = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), u);
  return IndexHomeSlot(which == 0 ? user.Name : user.Alias);
}

// The first conference with at least two messages.
int16_t BusyConference(const std::string &dir) {
  for (int16_t c = 1; c < 100; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.HDR", c);
    // The file size stands in for the record count: two whole headers are what the cases that swap
    // or compare records 1 and 2 need.
    if (FileBytes(Mwork(dir, name)).size() >= 2 * sizeof(MHDRDATA)) return c;
  }
  // Conference numbers start at 1, so 0 means none was found.
  return 0;
}
std::string MessageFile(int16_t c, const char *extension) {
  char name[16];
  std::snprintf(name, sizeof name, "M%04d.%s", c, extension);
  return name;
}

TEST_F(AdminCheckTest, AGeneratedBbsIsClean) {
  ProgramRun check = RunAdmin({"check", SampleConfig(bbs)});
  EXPECT_EQ(check.status, 0) << check.out;
  // The whole output is compared, so even one extra line of complaint fails the test.
  EXPECT_EQ(check.out, "check: 40 users, 5 conferences, 3 messages: 0 problems\n");
  ProgramRun dry = RunAdmin({"repair-index", SampleConfig(bbs), "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out;
}

TEST_F(AdminCheckTest, EachFaultIsFoundAndTheIndexFaultsRepaired) {
  struct Case {
    const char *fault;
    // Plants the fault in dir; the line check must print (a part of it).
    std::function<std::string(const std::string &dir)> plant;
    bool repaired;  // repair-index mends it
  };
  const Case cases[] = {
      {"an alias entry naming another user",
       [](const std::string &dir) {
         int32_t slot = HomeOf(dir, 1, 3);
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "ALIAS.IDX"), slot);
         // The entry keeps user 3's alias and only its number changes, so name and number no
         // longer belong together.
         e.UserNumber = 4;
         SetRecordAt(Mwork(dir, "ALIAS.IDX"), slot, e);
         return "MWORK/ALIAS.IDX slot " + std::to_string(slot) + ": \"" + e.Name +
                "\" points to user 4, whose alias is";
       },
       true},
      {"an entry past the end of USERS.DAT",
       [](const std::string &dir) {
         int32_t slot = HomeOf(dir, 0, 7);
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), slot);
         e.UserNumber = 41;
         SetRecordAt(Mwork(dir, "USERS.IDX"), slot, e);
         return "MWORK/USERS.IDX slot " + std::to_string(slot) + ": \"" + e.Name +
                "\" points to user 41, past the 40 users of USERS.DAT";
       },
       true},
      {"an entry behind an empty slot",
       [](const std::string &dir) {
         int32_t home = HomeOf(dir, 0, 2);
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), home), empty{};
         SetRecordAt(Mwork(dir, "USERS.IDX"), home, empty);
         // With home slot 100, slot 100 is emptied and the entry moves to 102. A search starts at
         // 100, meets an empty slot and gives up, so the entry exists but is never found.
         SetRecordAt(Mwork(dir, "USERS.IDX"), home + 2, e);
         return "MWORK/USERS.IDX slot " + std::to_string(home + 2) + ": \"" + e.Name +
                "\" cannot be reached from its home slot " + std::to_string(home) + " (slot " + std::to_string(home) +
                " is empty)";
       },
       true},
      {"a user missing from the index",
       [](const std::string &dir) {
         int32_t home = HomeOf(dir, 1, 9);
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "ALIAS.IDX"), home), empty{};
         // Here the entry is gone altogether, so check can only report it from the user's side, as
         // a record of USERS.DAT.
         SetRecordAt(Mwork(dir, "ALIAS.IDX"), home, empty);
         return std::string("MWORK/USERS.DAT record 9: alias \"") + e.Name + "\" is not found in ALIAS.IDX";
       },
       true},
      {"a name twice in the index",
       [](const std::string &dir) {
         int32_t home = HomeOf(dir, 0, 11);
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), home);
         // The copy goes into the first free slot after the home slot: with home 200 and 201
         // taken, it lands in 202. With no gap between them the copy can be reached, so being a
         // duplicate is its only fault.
         int32_t copy = home + 1;
         while (RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), copy).Name[0] != '\0') ++copy;
         SetRecordAt(Mwork(dir, "USERS.IDX"), copy, e);
         return "MWORK/USERS.IDX slot " + std::to_string(copy) + ": \"" + e.Name + "\" is a duplicate of slot " +
                std::to_string(home);
       },
       true},
      {"an empty name with a user number",
       [](const std::string &dir) {
         USERSINDEX e{};
         // The name starts with a NUL, which marks a free slot, so the number must be zero as
         // well.
         e.UserNumber = 12;
         SetRecordAt(Mwork(dir, "USERS.IDX"), 65000, e);
         return std::string("MWORK/USERS.IDX slot 65000: an empty name with user number 12, expected an empty slot");
       },
       true},
      {"two users of one name",
       [](const std::string &dir) {
         USERSDATA five = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), 5),
                   six = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), 6);
         // The later record is the one reported. No index repair can settle which user should keep
         // the name, so this fault stays.
         std::memcpy(six.Name, five.Name, sizeof six.Name);
         SetRecordAt(Mwork(dir, "USERS.DAT"), 6, six);
         return std::string("MWORK/USERS.DAT record 6: name \"") + five.Name + "\" is a duplicate of user 5's";
       },
       false},
      {"a rights matrix one record short",
       [](const std::string &dir) {
         std::string spm = FileBytes(Mwork(dir, "USERS.SPM"));
         // 13 bytes is one record: 40 x 5 x 13 gives 2600, and the cut leaves 2587.
         SetFileBytes(Mwork(dir, "USERS.SPM"), spm.substr(0, spm.size() - 13));
         return "MWORK/USERS.SPM: " + std::to_string(spm.size() - 13) + " bytes, expected " +
                std::to_string(spm.size()) + " (40 users x 5 conferences x 13)";
       },
       false},
      {"headers out of order",
       [](const std::string &dir) {
         std::string path = Mwork(dir, MessageFile(BusyConference(dir), "HDR"));
         MHDRDATA one = RecordAt<MHDRDATA>(path, 1), two = RecordAt<MHDRDATA>(path, 2);
         // If the records held messages 1 and 2, they now hold 2 and 1, and the complaint falls on
         // record 2, whose number is lower than the one before it.
         SetRecordAt(path, 1, two);
         SetRecordAt(path, 2, one);
         return "record 2: message " + std::to_string(one.MessageNumber) + " does not follow message " +
                std::to_string(two.MessageNumber) + " of record 1";
       },
       false},
      {"a message number twice",
       [](const std::string &dir) {
         std::string path = Mwork(dir, MessageFile(BusyConference(dir), "HDR"));
         MHDRDATA one = RecordAt<MHDRDATA>(path, 1), two = RecordAt<MHDRDATA>(path, 2);
         two.MessageNumber = one.MessageNumber;
         SetRecordAt(path, 2, two);
         return "MWORK/" + MessageFile(BusyConference(dir), "HDR") + " record 2: message " +
                std::to_string(one.MessageNumber) + " is a duplicate of record 1";
       },
       false},
      {"a text past the end of the text file",
       [](const std::string &dir) {
         int16_t c = BusyConference(dir);
         std::string path = Mwork(dir, MessageFile(c, "HDR"));
         MHDRDATA two = RecordAt<MHDRDATA>(path, 2);
         // One byte is enough when this text is the last in its file: 50 bytes starting at 100 in
         // a file of 150 would now end at 151.
         two.TextLength += 1;
         SetRecordAt(path, 2, two);
         return "lies outside " + MessageFile(c, "TXT");
       },
       false},
      {"a text without its NUL",
       [](const std::string &dir) {
         int16_t c = BusyConference(dir);
         std::string texts = FileBytes(Mwork(dir, MessageFile(c, "TXT")));
         // The last byte of the file is the terminator of the last text, so overwriting it leaves
         // the file size and every header as they were.
         texts.back() = 'x';
         SetFileBytes(Mwork(dir, MessageFile(c, "TXT")), texts);
         return "its text does not end in NUL";
       },
       false},
      {"a conference's high message number behind its headers",
       [](const std::string &dir) {
         int16_t c = BusyConference(dir);
         MCONFDATA m = RecordAt<MCONFDATA>(Mwork(dir, "MCONF.DAT"), c);
         // The conference has at least two messages, so its highest number lies above 1.
         m.HighMessageNumber = 1;
         SetRecordAt(Mwork(dir, "MCONF.DAT"), c, m);
         return "MWORK/MCONF.DAT record " + std::to_string(c) +
                ": HighMessageNumber 1 is below the highest message of " + MessageFile(c, "HDR");
       },
       false},
      {"a message counted twice in SYSDAT1.DAT",
       [](const std::string &dir) {
         SYSDAT1DATA s = RecordAt<SYSDAT1DATA>(dir + "/SYSDAT1.DAT", 1);
         // The generated BBS has 3 messages, so the stored total is one more than the headers add
         // up to.
         s.TotalMessages = 4;
         SetRecordAt(dir + "/SYSDAT1.DAT", 1, s);
         return std::string("SYSDAT1.DAT record 1: TotalMessages 4, expected 3 (the headers of all conferences)");
       },
       false},
      {"more messages waiting than were written to the user",
       [](const std::string &dir) {
         // Each user has one record per conference, so user 3 in conference 2 is record (3 - 1) x
         // 5 + 2 = 12.
         USERSSUPMESSAGES m = RecordAt<USERSSUPMESSAGES>(Mwork(dir, "USERS.SPM"), 12);
         m.WaitingMessages = 7;
         SetRecordAt(Mwork(dir, "USERS.SPM"), 12, m);
         // Seven is more than the 3 messages of the whole BBS, so it is too many whoever they were
         // written to. The expected text stops before the upper limit, which depends on the
         // generated messages.
         return std::string("MWORK/USERS.SPM record 12 (user 3, conference 2): WaitingMessages 7, expected 0 to ");
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    // Every case uses this same directory, so the copy must replace what the previous case left,
    // or the faults would add up.
    std::string dir = temp->Path("case");
    CopySampleBbs(bbs, dir);
    std::string line = c.plant(dir);
    ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(line), std::string::npos) << "expected a line with: " << line << "\ngot:\n" << check.out;

    // Both indexes are kept byte for byte, to show that the dry run wrote to neither.
    std::string before = FileBytes(Mwork(dir, "USERS.IDX")) + FileBytes(Mwork(dir, "ALIAS.IDX"));
    ProgramRun dry = RunAdmin({"repair-index", SampleConfig(dir), "--dry-run"});
    EXPECT_EQ(before, FileBytes(Mwork(dir, "USERS.IDX")) + FileBytes(Mwork(dir, "ALIAS.IDX")));
    ProgramRun repair = RunAdmin({"repair-index", SampleConfig(dir)});
    ProgramRun again = RunAdmin({"check", SampleConfig(dir)});
    if (c.repaired) {
      // A dry run ends with 1 when there is something to mend, while the real repair ends with 0
      // once it has mended it.
      EXPECT_EQ(dry.status, 1) << dry.out;
      EXPECT_NE(dry.out.find("would change MWORK/"), std::string::npos) << dry.out;
      EXPECT_EQ(repair.status, 0) << repair.out;
      EXPECT_EQ(again.status, 0) << again.out;
    } else {
      // Only the planted fault's own line has to remain. The statuses are left open, because such
      // a fault can disturb an index too: after the copied name, user 6's old index entry no
      // longer fits the record.
      EXPECT_NE(again.out.find(line), std::string::npos) << again.out;
    }
    // Run for the unrepaired cases too: one repair must leave the indexes in a state that a second
    // has nothing to change in.
    ProgramRun second = RunAdmin({"repair-index", SampleConfig(dir), "--dry-run"});
    EXPECT_EQ(second.out.find("would change MWORK/"), std::string::npos) << "a second repair still changes:\n"
                                                                         << second.out;
  }
}

// A user marked for deletion may keep a name a newer user has, and may be missing from
// the indexes; an empty slot may keep what a name left after its terminator. None of it
// is a problem, and the repair changes nothing.
TEST_F(AdminCheckTest, HarmlessStatesAreNoProblems) {
  std::string dir = temp->Path("deleted");
  CopySampleBbs(bbs, dir);
  USERSDATA five = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), 5),
            six = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), 6);
  // The slot has to be computed while the record still holds the old name, for it is the old
  // name's entry that is cleared below.
  int32_t home = IndexHomeSlot(six.Name);
  // Guards the assumption that user 6 sits at the home slot; otherwise the test would erase
  // another user's entry.
  ASSERT_EQ(RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), home).UserNumber, 6);
  std::memcpy(six.Name, five.Name, sizeof six.Name);
  // The same shared name is a fault in the table above; this bit alone makes it acceptable.
  SetBit(six.Flags, USERS_DeleteUser, true);
  SetRecordAt(Mwork(dir, "USERS.DAT"), 6, six);
  SetRecordAt(Mwork(dir, "USERS.IDX"), home, USERSINDEX{});
  USERSINDEX left{};
  // Writing starts at the second byte, so the first stays NUL and the slot still counts as empty,
  // and the user number stays zero.
  std::strcpy(left.Name + 1, "ld name");
  SetRecordAt(Mwork(dir, "USERS.IDX"), 64000, left);
  ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
  EXPECT_EQ(check.status, 0) << check.out;
  ProgramRun dry = RunAdmin({"repair-index", SampleConfig(dir), "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out;
}

TEST_F(AdminCheckTest, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 is for a command line that is wrong in itself, 1 for a correct one whose
  // configuration file does not exist, and 0 for help. The misspelt --dryrun must be refused: if
  // it were ignored, a real repair would run on the shared BBS.
  const Case cases[] = {
      {{}, 2},
      {{"fix", SampleConfig(bbs)}, 2},
      {{"check"}, 2},
      {{"check", SampleConfig(bbs), "--extra"}, 2},
      {{"repair-index", SampleConfig(bbs), "--dryrun"}, 2},
      {{"check", bbs + "/NO-SUCH.CFG"}, 1},
      {{"--help"}, 0},
      {{"check", "--help"}, 0},
      {{"repair-index", "--help"}, 0},
      {{"export", "--help"}, 0},
  };
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    // A failure then names the command line it belongs to, as the table entries have no titles.
    SCOPED_TRACE(joined);
    EXPECT_EQ(RunAdmin(c.args).status, c.status);
  }
}

}  // namespace
