// fernwick-admin check and repair-index on a generated BBS: clean as generated; with one
// planted fault of each kind, check names it on the right line and fails; repair-index
// then mends the index faults so that check passes again, and leaves the others (which
// are no index's) to be told; --dry-run tells and changes nothing; usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>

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

// Runs the admin program as a child process against a generated BBS of 40 users and judges it by
// exit status and output. The suite builds that BBS once; tests that change data first copy it to
// a directory of their own, so the shared tree stays as generated. Faults are planted by rewriting
// single records of the copy, with the slot or record number worked out from the data itself. The
// main test then runs check, a dry repair, a real repair and check again, in that order, on one
// copy. Another test runs check in a loop while node processes write to the same files.
struct AdminCheckTest : ::testing::Test {
  static TempDir *temp;
  static std::string bbs;
  // GoogleTest calls this once, before the first test of the suite. Whatever a test wrote under
  // bbs would be seen by the tests after it, so a test that writes has to work on a copy.
  static void SetUpTestSuite() {
    temp = new TempDir;
    bbs = temp->Path("bbs");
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
  // A which of 0 means the name and USERS.IDX, another value the alias and ALIAS.IDX. The slot is
  // computed from the text and not looked up, so the cases need users whose entries did not
  // collide and sit exactly at their home slots.
  USERSDATA user = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), u);
  return IndexHomeSlot(which == 0 ? user.Name : user.Alias);
}

// The first conference with at least two messages.
int16_t BusyConference(const std::string &dir) {
  // Goes by file size alone: two whole header records or more. A result of 0 means that none was
  // found; the callers do not test for it, so the sample has to hold such a conference.
  for (int16_t c = 1; c < 100; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.HDR", c);
    if (FileBytes(Mwork(dir, name)).size() >= 2 * sizeof(MHDRDATA)) return c;
  }
  return 0;
}
std::string MessageFile(int16_t c, const char *extension) {
  char name[16];
  // The number is padded to four digits: conference 3 with "HDR" gives M0003.HDR, nine characters
  // and a NUL, which fits the 16 bytes.
  std::snprintf(name, sizeof name, "M%04d.%s", c, extension);
  return name;
}

TEST_F(AdminCheckTest, AGeneratedBbsIsClean) {
  ProgramRun check = RunAdmin({"check", SampleConfig(bbs)});
  EXPECT_EQ(check.status, 0) << check.out;
  // The whole output is compared, so a single extra line about a problem fails the test as well as
  // a wrong count.
  EXPECT_EQ(check.out, "check: 40 users, 5 conferences, 3 messages: 0 problems\n");
  // Status 0 from a dry run means there is nothing to repair; the faults below expect 1 when the
  // index would change.
  ProgramRun dry = RunAdmin({"repair-index", SampleConfig(bbs), "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out;
}

TEST_F(AdminCheckTest, EachFaultIsFoundAndTheIndexFaultsRepaired) {
  // One fault with what is expected of it. The expected line depends on generated names and slots,
  // so plant returns it after damaging the copy, built from the same records it has just read.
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
         // User 4 exists, so a range check alone would pass this entry. It is found only by
         // comparing the entry's text with the alias of the user it points to.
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
         // With 40 users, 41 is the first number out of range, so this also catches a limit that
         // is off by one.
         e.UserNumber = 41;
         SetRecordAt(Mwork(dir, "USERS.IDX"), slot, e);
         return "MWORK/USERS.IDX slot " + std::to_string(slot) + ": \"" + e.Name +
                "\" points to user 41, past the 40 users of USERS.DAT";
       },
       true},
      {"an entry behind an empty slot",
       [](const std::string &dir) {
         int32_t home = HomeOf(dir, 0, 2);
         // Moves the entry two slots on and clears its home. A search begins at the home slot and
         // ends at the first empty one, so it stops at once and never gets to home + 2, though the
         // entry itself is intact.
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), home), empty{};
         SetRecordAt(Mwork(dir, "USERS.IDX"), home, empty);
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
         // Nothing of the entry is left in the index, so there is no slot to blame and the
         // expected line names the USERS.DAT record instead.
         SetRecordAt(Mwork(dir, "ALIAS.IDX"), home, empty);
         return std::string("MWORK/USERS.DAT record 9: alias \"") + e.Name + "\" is not found in ALIAS.IDX";
       },
       true},
      {"a name twice in the index",
       [](const std::string &dir) {
         int32_t home = HomeOf(dir, 0, 11);
         USERSINDEX e = RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), home);
         // Walks to the first free slot after the home. The copy then overwrites no other entry,
         // and since the slots between are filled it can still be reached, so being a duplicate is
         // its only fault. If home is 100 and 101 is taken, the copy goes to 102.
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
         e.UserNumber = 12;
         SetRecordAt(Mwork(dir, "USERS.IDX"), 65000, e);
         return std::string("MWORK/USERS.IDX slot 65000: an empty name with user number 12, expected an empty slot");
       },
       true},
      {"two users of one name",
       [](const std::string &dir) {
         USERSDATA five = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), 5),
                   six = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), 6);
         // Changes the data file and not the index. The entry with user 6's old name is now stale
         // too, so check may print more than the expected line. The repair writes only indexes and
         // cannot settle which user owns the name, hence false below.
         std::memcpy(six.Name, five.Name, sizeof six.Name);
         SetRecordAt(Mwork(dir, "USERS.DAT"), 6, six);
         return std::string("MWORK/USERS.DAT record 6: name \"") + five.Name + "\" is a duplicate of user 5's";
       },
       false},
      {"a rights matrix one record short",
       [](const std::string &dir) {
         std::string spm = FileBytes(Mwork(dir, "USERS.SPM"));
         // Cuts one 13-byte record off the end: 40 x 5 x 13 is 2600 bytes, so 2587 are left.
         SetFileBytes(Mwork(dir, "USERS.SPM"), spm.substr(0, spm.size() - 13));
         return "MWORK/USERS.SPM: " + std::to_string(spm.size() - 13) + " bytes, expected " +
                std::to_string(spm.size()) + " (40 users x 5 conferences x 13)";
       },
       false},
      {"headers out of order",
       [](const std::string &dir) {
         std::string path = Mwork(dir, MessageFile(BusyConference(dir), "HDR"));
         MHDRDATA one = RecordAt<MHDRDATA>(path, 1), two = RecordAt<MHDRDATA>(path, 2);
         // The two records change places whole, so record 2 now holds the lower number. No number
         // is lost or doubled, and only the order is wrong.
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
         // Equal numbers must be told as a duplicate, which is a different line from the one for
         // numbers that go down.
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
         // One byte is the smallest overrun. It reaches past the end only because the text of
         // record 2 is the last in the file.
         two.TextLength += 1;
         SetRecordAt(path, 2, two);
         return "lies outside " + MessageFile(c, "TXT");
       },
       false},
      {"a text without its NUL",
       [](const std::string &dir) {
         int16_t c = BusyConference(dir);
         std::string texts = FileBytes(Mwork(dir, MessageFile(c, "TXT")));
         // The last byte of the file is the terminator of the last text. Replacing it keeps every
         // length and offset right, so only a look at the byte itself finds the fault.
         texts.back() = 'x';
         SetFileBytes(Mwork(dir, MessageFile(c, "TXT")), texts);
         return "its text does not end in NUL";
       },
       false},
      {"a conference's high message number behind its headers",
       [](const std::string &dir) {
         int16_t c = BusyConference(dir);
         // MCONF.DAT has its records in conference order, so the conference number is also the
         // record number.
         MCONFDATA m = RecordAt<MCONFDATA>(Mwork(dir, "MCONF.DAT"), c);
         m.HighMessageNumber = 1;
         SetRecordAt(Mwork(dir, "MCONF.DAT"), c, m);
         return "MWORK/MCONF.DAT record " + std::to_string(c) +
                ": HighMessageNumber 1 is below the highest message of " + MessageFile(c, "HDR");
       },
       false},
      {"a message counted twice in SYSDAT1.DAT",
       [](const std::string &dir) {
         SYSDAT1DATA s = RecordAt<SYSDAT1DATA>(dir + "/SYSDAT1.DAT", 1);
         s.TotalMessages = 4;
         SetRecordAt(dir + "/SYSDAT1.DAT", 1, s);
         return std::string("SYSDAT1.DAT record 1: TotalMessages 4, expected 3 (the headers of all conferences)");
       },
       false},
      {"a USERS.DAT with bytes appended that make no record",
       [](const std::string &dir) {
         std::string users = FileBytes(Mwork(dir, "USERS.DAT"));
         // 40 records of 1024 bytes are 40960, and 500 more make 41460. The expected line gives
         // both the whole records and the rest.
         SetFileBytes(Mwork(dir, "USERS.DAT"), users + std::string(500, 'x'));
         return "MWORK/USERS.DAT: " + std::to_string(users.size() + 500) +
                " bytes, not a whole number of 1024-byte records (40 and 500 bytes)";
       },
       false},
      {"more messages waiting than the conference holds",
       [](const std::string &dir) {
         // The matrix runs user by user with five conferences each, so user 3, conference 2 is
         // record (3 - 1) x 5 + 2 = 12. The returned text stops before the upper limit, which
         // depends on the generated messages.
         USERSSUPMESSAGES m = RecordAt<USERSSUPMESSAGES>(Mwork(dir, "USERS.SPM"), 12);
         m.WaitingMessages = 7;
         SetRecordAt(Mwork(dir, "USERS.SPM"), 12, m);
         return std::string("MWORK/USERS.SPM record 12 (user 3, conference 2): WaitingMessages 7, expected 0 to ");
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    // The same path serves all cases, so the copy on the next line has to put back every file that
    // the case before has changed.
    std::string dir = temp->Path("case");
    CopySampleBbs(bbs, dir);
    std::string line = c.plant(dir);
    ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
    EXPECT_EQ(check.status, 1);
    // Looks for the line anywhere in the output, because one fault may bring further lines with
    // it.
    EXPECT_NE(check.out.find(line), std::string::npos) << "expected a line with: " << line << "\ngot:\n" << check.out;

    // Both index files are joined into one string, so a single comparison after the dry run shows
    // whether either was touched. It has to be taken after planting and before the real repair.
    std::string before = FileBytes(Mwork(dir, "USERS.IDX")) + FileBytes(Mwork(dir, "ALIAS.IDX"));
    ProgramRun dry = RunAdmin({"repair-index", SampleConfig(dir), "--dry-run"});
    EXPECT_EQ(before, FileBytes(Mwork(dir, "USERS.IDX")) + FileBytes(Mwork(dir, "ALIAS.IDX")));
    ProgramRun repair = RunAdmin({"repair-index", SampleConfig(dir)});
    ProgramRun again = RunAdmin({"check", SampleConfig(dir)});
    // For an index fault all three statuses are fixed. For the others only the fault's line must
    // still be there afterwards; the status of the repair is left open.
    if (c.repaired) {
      EXPECT_EQ(dry.status, 1) << dry.out;
      EXPECT_NE(dry.out.find("would change MWORK/"), std::string::npos) << dry.out;
      EXPECT_EQ(repair.status, 0) << repair.out;
      EXPECT_EQ(again.status, 0) << again.out;
    } else {
      EXPECT_NE(again.out.find(line), std::string::npos) << again.out;
    }
    // Repairing has to settle: once the real repair has run, a further one must find nothing to
    // change, even where other faults remain.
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
  // Taken before the name is overwritten below, since the entry to clear is the one filed under
  // user 6's old name.
  int32_t home = IndexHomeSlot(six.Name);
  ASSERT_EQ(RecordAt<USERSINDEX>(Mwork(dir, "USERS.IDX"), home).UserNumber, 6);
  std::memcpy(six.Name, five.Name, sizeof six.Name);
  // This flag is what excuses the doubled name. Without it the same change is the fault "two users
  // of one name" above.
  SetBit(six.Flags, USERS_DeleteUser, true);
  SetRecordAt(Mwork(dir, "USERS.DAT"), 6, six);
  SetRecordAt(Mwork(dir, "USERS.IDX"), home, USERSINDEX{});
  USERSINDEX left{};
  // Name[0] stays NUL, so the name counts as empty while bytes 1 to 7 still hold text, as when
  // "Old name" loses its first byte. The user number stays 0, unlike in the fault at slot 65000.
  std::strcpy(left.Name + 1, "ld name");
  SetRecordAt(Mwork(dir, "USERS.IDX"), 64000, left);
  // A user renamed with mail waiting: the messages keep the old name, and the count is
  // no user's fault.
  int16_t c = BusyConference(dir);
  int32_t renamed = 20;
  USERSSUPMESSAGES waiting = RecordAt<USERSSUPMESSAGES>(Mwork(dir, "USERS.SPM"), UsersSpmRecord(renamed, c, 5));
  ASSERT_EQ(waiting.WaitingMessages, 0);
  // The conference has at least two messages, so a count of 2 keeps within the permitted range
  // although no message bears the user's present name.
  waiting.WaitingMessages = 2;
  SetRecordAt(Mwork(dir, "USERS.SPM"), UsersSpmRecord(renamed, c, 5), waiting);
  ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
  EXPECT_EQ(check.status, 0) << check.out;
  ProgramRun dry = RunAdmin({"repair-index", SampleConfig(dir), "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out;
}

// Beside nodes renaming users through the indexes, a check now and then reads a user and
// the index at different moments of a rename; it tells only what still holds when read
// again under the locks a rename takes.
TEST_F(AdminCheckTest, BesideNodesRenamingUsersNoProblemIsMadeUp) {
  std::string dir = temp->Path("renames");
  CopySampleBbs(bbs, dir);
  constexpr int kNodes = 3;
  std::vector<int> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    nodes.push_back(SpawnProgram({std::string(E2E_PROGRAM_DIR) + "/fernwick-node", dir, "--node", std::to_string(n),
                                  "--nodes", std::to_string(kNodes), "--writes", "0", "--seconds", "5", "--seed", "3",
                                  "--log", temp->Path("node-" + std::to_string(n) + ".log")}));
    ASSERT_GT(nodes.back(), 0);
  }
  int runs = 0;
  for (bool running = true; running; ++runs) {
    // The nodes raise counters of waiting messages that stand for nothing; every other
    // line would be made up.
    ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
    // Takes the output line by line. Only the counter lines and the closing summary may appear,
    // and the run number in the failure text tells how far the loop had come.
    for (size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = check.out.substr(at, end - at);
      EXPECT_TRUE(line.find("WaitingMessages") != std::string::npos || line.rfind("check: ", 0) == 0)
          << "run " << runs << ": " << line;
    }
    running = false;
    // With WNOHANG, waitpid gives 0 while the child still runs. A child that has ended gives its
    // pid once and -1 from then on, so both count as finished. The || leaves off asking at the
    // first live node.
    for (int pid : nodes) running = running || waitpid(pid, nullptr, WNOHANG) == 0;
  }
  for (int pid : nodes) waitpid(pid, nullptr, 0);
  // Guards against an empty pass: enough checks must have run beside the nodes, and below, the
  // logs must show that at least one rename took place.
  EXPECT_GT(runs, 20);
  std::string logs;
  for (int n = 1; n <= kNodes; ++n) logs += FileBytes(temp->Path("node-" + std::to_string(n) + ".log"));
  EXPECT_NE(logs.find(" Renamed "), std::string::npos) << "the nodes renamed nobody";
}

// The read-only commands create nothing: a missing data file is told by its path, and
// the directory is left as it was.
TEST_F(AdminCheckTest, AMissingFileIsToldAndNotCreated) {
  struct Case {
    const char *missing;  // under the BBS, or "" for a NODE1= directory left empty
  };
  const Case cases[] = {{"MWORK/USERS.SPF"}, {"MWORK/FAREA.DAT"}, {"MWORK/USERS.IDX"}, {""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(*c.missing ? c.missing : "an empty NODE1= directory");
    std::string dir = temp->Path("missing");
    CopySampleBbs(bbs, dir);
    std::string node1 = dir, gone = dir + "/" + c.missing;
    if (*c.missing) {
      fs::remove(gone);
    } else {
      // Pointing NODE1= at an empty directory makes SYSDAT1.DAT the missing file while the rest of
      // the BBS stays whole.
      node1 = dir + "/empty";
      gone = node1 + "/SYSDAT1.DAT";
      fs::create_directory(node1);
      std::string config = FileBytes(SampleConfig(dir));
      size_t at = config.find("NODE1=");
      ASSERT_NE(at, std::string::npos);
      // Replaces the text from "NODE1=" up to its line end. The newline and all that follows are
      // kept, so the other settings do not move to other lines.
      SetFileBytes(SampleConfig(dir), config.substr(0, at) + "NODE1=" + node1 + config.substr(config.find('\n', at)));
    }
    for (const char *command : {"check", "export"}) {
      std::vector<std::string> args{command, SampleConfig(dir)};
      // An export without --format is a usage error with status 2, which would hide the status 1
      // expected here.
      if (std::string(command) == "export") args.insert(args.end(), {"--format", "csv"});
      ProgramRun run = RunAdmin(args);
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.err.find("fernwick-admin " + std::string(command) + ": " + gone + " is missing"), std::string::npos)
          << run.err;
      // Checked after each command, because an open that creates its file would leave an empty one
      // behind and the next command would no longer find it missing.
      EXPECT_FALSE(fs::exists(gone));
      if (!*c.missing) {
        EXPECT_TRUE(fs::is_empty(node1));
      }
    }
  }
}

TEST_F(AdminCheckTest, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 is for a wrong command line, 1 for a configuration that cannot be read, 0 for help.
  // The misspelt --dryrun matters most: if it were ignored, the repair would write where the sysop
  // asked only for a preview.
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
    SCOPED_TRACE(joined);
    EXPECT_EQ(RunAdmin(c.args).status, c.status);
  }
}

}  // namespace
