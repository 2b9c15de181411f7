// fernwick-admin set, validate and undo on a generated BBS: a dry run changes no byte of
// any file; set and validate change exactly the matched users' fields and nothing else,
// validate as the door's own V does; undo puts fields back and leaves one changed since;
// usage errors and refusals change nothing; the audit trail names each change with the
// node admin and the Unix account; killed at any call, beside three nodes and beside a
// record held past the retry time, nothing is lost or torn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"
#include "tests/support/dataset_check.h"
#include "tests/support/load_ops.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every file under dir, by its path relative to dir.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = FileBytes(entry.path().string());
  }
  return files;
}

std::string Users(const std::string &dir) { return FileBytes(dir + "/MWORK/USERS.DAT"); }
USERSDATA UserIn(const std::string &users, int32_t u) {
  USERSDATA d;
  std::memcpy(&d, users.data() + static_cast<size_t>(u - 1) * sizeof d, sizeof d);
  return d;
}
void SetText(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}
#define SET_TEXT(f, text) SetText(f, sizeof f, text)

std::string Account() {
  const passwd *p = getpwuid(getuid());
  return p != nullptr ? p->pw_name : std::to_string(getuid());
}

// The change identifiers of the trail's lines for the users, in the file's order.
std::vector<std::string> IdsOf(const std::string &trail) {
  std::vector<std::string> ids;
  const std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (#\d+) .*$)");
  for (const std::string &l : Lines(trail)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) ids.push_back(m[1].str());
  }
  return ids;
}

struct AdminBulkTest : ::testing::Test {
  static TempDir *temp;
  static std::string bbs;
  static void SetUpTestSuite() {
    temp = new TempDir;
    bbs = temp->Path("bbs");
    ASSERT_TRUE(MakeSampleBbs(bbs, 40, 8));
  }
  static void TearDownTestSuite() {
    delete temp;
    temp = nullptr;
  }
  // A copy of the sample with the audit trail on.
  std::string Copy(const std::string &name, bool audit = true) {
    std::string dir = temp->Path(name);
    CopySampleBbs(bbs, dir);
    if (audit) SetAuditTrail(dir, dir + "/AUDIT.LOG");
    return dir;
  }
  static ProgramRun Admin(const std::string &dir, std::vector<std::string> args) {
    args.insert(args.begin() + 1, SampleConfig(dir));
    static const std::string none;
    return RunAdmin(args, &none);  // standard input a pipe, never a terminal
  }
};
TempDir *AdminBulkTest::temp = nullptr;
std::string AdminBulkTest::bbs;

TEST_F(AdminBulkTest, ADryRunChangesNoByteOfAnyFile) {
  std::string dir = Copy("dry");
  ASSERT_EQ(Admin(dir, {"set", "--from-user", "39", "City=Dryville", "--yes"}).status, 0);
  std::string id = IdsOf(FileBytes(dir + "/AUDIT.LOG")).at(0);
  const std::map<std::string, std::string> before = Snapshot(dir);
  const std::vector<std::string> runs[] = {
      {"set", "--level", "<20", "SecurityLevel=25", "ExpireDate=12/31/27", "LockedOut=yes", "--dry-run"},
      {"set", "--from-user", "3", "--name", UserIn(Users(dir), 3).Name, "Name=Someone Else", "--dry-run"},
      {"validate", "--dry-run"},
      {"undo", id, "--dry-run"},
  };
  for (const std::vector<std::string> &run : runs) {
    SCOPED_TRACE(run[0] + " " + run[1]);
    ProgramRun dry = Admin(dir, run);
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find(": would change "), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find(" -> "), std::string::npos) << dry.out;
    EXPECT_TRUE(Snapshot(dir) == before) << "a dry run changed a file";
  }
}

TEST_F(AdminBulkTest, SetChangesTheMatchedUsersNamedFieldsAndNothingElse) {
  std::string dir = Copy("set");
  const std::string users = Users(dir);
  std::map<std::string, std::string> others = Snapshot(dir);
  ProgramRun run = Admin(dir, {"set", "--level", "<20", "SecurityLevel=25", "ExpireDate=12/31/27", "LockedOut=yes",
                               "WaitingCheck=no", "City=Zoë Town", "--yes"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::string expected = users;
  std::vector<int32_t> matched;
  for (int32_t u = 1; u <= 40; ++u) {
    USERSDATA d = UserIn(users, u);
    if (d.SecurityLevel > 20) continue;
    matched.push_back(u);
    d.SecurityLevel = 25;
    SET_TEXT(d.ExpireDate, "12/31/27");
    SET_TEXT(d.City, "Zo\x89 Town");
    SetBit(d.Flags, USERS_LockedOut, true);
    SetBit(d.Flags, USERS_NoWaitingCheck, true);
    std::memcpy(expected.data() + static_cast<size_t>(u - 1) * sizeof d, &d, sizeof d);
  }
  ASSERT_GT(matched.size(), 3u);
  ASSERT_LT(matched.size(), 30u);
  EXPECT_TRUE(Users(dir) == expected) << "USERS.DAT differs beyond the matched users' fields";
  std::map<std::string, std::string> now = Snapshot(dir);
  for (const char *changed : {"MWORK/USERS.DAT", "AUDIT.LOG"}) now.erase(changed), others.erase(changed);
  EXPECT_TRUE(now == others) << "a file besides USERS.DAT and the trail changed";

  // One line per user changed, by the node admin and the account that ran it.
  std::vector<std::string> lines = Lines(FileBytes(dir + "/AUDIT.LOG"));
  ASSERT_EQ(lines.size(), matched.size());
  const std::regex line(
      R"re(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d #\d+ node admin operator "([^"]*)" user (\d+): saved .*$)re");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
    EXPECT_EQ(m[1].str(), Account());
    EXPECT_EQ(std::stoi(m[2].str()), matched[i]);
  }
  // The same again finds every user as it is to be.
  ProgramRun again = Admin(dir, {"set", "--level", "<20", "SecurityLevel=25", "--yes"});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("set: 0 matched"), std::string::npos) << again.out;
  EXPECT_EQ(Lines(FileBytes(dir + "/AUDIT.LOG")).size(), matched.size());

  // A rename of one user: the index follows it (check finds nothing amiss), the old name
  // finds nobody, and undo gives the name back in both.
  std::string old_name = UserIn(Users(dir), 40).Name;
  ASSERT_EQ(Admin(dir, {"set", "--name", old_name, "--from-user", "40", "Name=  renamed   person ", "--yes"}).status,
            0);
  EXPECT_STREQ(UserIn(Users(dir), 40).Name, "Renamed   Person");
  EXPECT_EQ(RunAdmin({"check", SampleConfig(dir)}).status, 0);
  EXPECT_NE(Admin(dir, {"export", "--name", "renamed", "--format", "csv"}).out.find("\r\n40,Renamed   Person,"),
            std::string::npos);
  ProgramRun undo = Admin(dir, {"undo", IdsOf(FileBytes(dir + "/AUDIT.LOG")).back()});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(std::string(UserIn(Users(dir), 40).Name), old_name);
  EXPECT_EQ(RunAdmin({"check", SampleConfig(dir)}).status, 0);
}

// The same validation through the door's V on one copy and validate on another: the
// same records, the same message to the same user.
TEST_F(AdminBulkTest, ValidateIsTheEditorsV) {
  std::string door_dir = Copy("door-v"), admin_dir = Copy("admin-v");
  const int32_t u = 4;
  USERSDATA four = UserIn(Users(admin_dir), u);
  {
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, door_dir);
    OpenUser(door, u);
    door.SendKeys({"v"});
    ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    door.SendKeys({"Escape"});
    ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
    door.SendKeys({"q"});
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status));
  }
  ProgramRun run = Admin(admin_dir, {"validate", "--name", four.Name, "--from-user", "4", "--yes"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_NE(run.out.find("validate: 1 matched, 1 changed"), std::string::npos) << run.out;
  for (const char *file : {"MWORK/USERS.DAT", "MWORK/USERS.SPM", "MWORK/MCONF.DAT", "MWORK/M0001.TXT"})
    EXPECT_TRUE(FileBytes(door_dir + "/" + file) == FileBytes(admin_dir + "/" + file)) << file;
  std::string door_headers = FileBytes(door_dir + "/MWORK/M0001.HDR"),
              admin_headers = FileBytes(admin_dir + "/MWORK/M0001.HDR");
  ASSERT_EQ(door_headers.size(), admin_headers.size());
  MHDRDATA door_last = RecordAt<MHDRDATA>(door_dir + "/MWORK/M0001.HDR",
                                          static_cast<int32_t>(door_headers.size() / sizeof(MHDRDATA))),
           admin_last = RecordAt<MHDRDATA>(admin_dir + "/MWORK/M0001.HDR",
                                           static_cast<int32_t>(admin_headers.size() / sizeof(MHDRDATA)));
  std::memset(door_last.DateTime, 0, sizeof door_last.DateTime);  // the minute each was posted
  std::memset(admin_last.DateTime, 0, sizeof admin_last.DateTime);
  EXPECT_EQ(std::memcmp(&door_last, &admin_last, sizeof door_last), 0);
  EXPECT_STREQ(admin_last.To, four.Name);
  std::vector<std::string> trail = Lines(FileBytes(admin_dir + "/AUDIT.LOG"));
  ASSERT_EQ(trail.size(), 2u);
  EXPECT_NE(trail[1].find(" node admin operator \"" + Account() + "\" user 4: validated, message "), std::string::npos)
      << trail[1];
}

TEST_F(AdminBulkTest, ValidateChangesTheMatchedUsersOnceEach) {
  std::string dir = Copy("validate");
  const std::string users = Users(dir);
  size_t headers = FileBytes(dir + "/MWORK/M0001.HDR").size() / sizeof(MHDRDATA);
  ProgramRun run = Admin(dir, {"validate", "--level", "=5", "--yes"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::string expected = users;
  std::vector<std::string> names;
  for (int32_t u = 1; u <= 40; ++u) {
    USERSDATA d = UserIn(users, u);
    if (d.SecurityLevel != 5) continue;
    names.push_back(d.Name);
    d.SecurityLevel = 30;
    d.UploadedFiles += 5;
    d.UploadedKbytes += 500;
    d.LastCall[0] = '\0';  // an empty text, as the zap leaves it
    d.FilesToday = 0;
    d.KbytesToday = 0;
    d.CallsToday = 0;
    d.TimeLeftToday = 60;  // TIME= after the zap's daily limit, and it wins
    std::memcpy(expected.data() + static_cast<size_t>(u - 1) * sizeof d, &d, sizeof d);
  }
  ASSERT_GT(names.size(), 1u);
  // Each welcome message counts as one posted by the sysop, user 1.
  USERSDATA sysop = UserIn(expected, 1);
  sysop.MessagesPosted += static_cast<int32_t>(names.size());
  std::memcpy(expected.data(), &sysop, sizeof sysop);
  EXPECT_TRUE(Users(dir) == expected) << "USERS.DAT differs beyond the matched users' validation";
  ASSERT_EQ(FileBytes(dir + "/MWORK/M0001.HDR").size() / sizeof(MHDRDATA), headers + names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    MHDRDATA h = RecordAt<MHDRDATA>(dir + "/MWORK/M0001.HDR", static_cast<int32_t>(headers + i + 1));
    EXPECT_EQ(std::string(h.To), names[i]);
    EXPECT_STREQ(h.Subject, "Welcome, you are now validated");
  }
  EXPECT_EQ(RunAdmin({"check", SampleConfig(dir)}).status, 0);
  // Validated users are level 30 now: the same criteria find nobody to validate again.
  ProgramRun again = Admin(dir, {"validate", "--level", "=5", "--yes"});
  EXPECT_NE(again.out.find("validate: 0 matched"), std::string::npos) << again.out;
}

// A validation whose message cannot be posted has saved the user all the same: told as
// changed (a rerun would raise the counters again), the message as not done, status 1.
TEST_F(AdminBulkTest, AValidationWhoseMessageCannotBePostedIsToldAsChanged) {
  std::string dir = Copy("unposted");
  fs::remove(dir + "/MWORK/M0001.TXT");
  fs::create_directory(dir + "/MWORK/M0001.TXT");
  ProgramRun run = Admin(dir, {"validate", "--from-user", "40", "--yes"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("changed user 40 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" to conference 1: not done\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("validate: 1 matched, 1 changed, 0 as they were to be, 0 skipped, 1 refused"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(UserIn(Users(dir), 40).SecurityLevel, 30);
}

TEST_F(AdminBulkTest, UndoPutsFieldsBackAndLeavesOneChangedSince) {
  std::string dir = Copy("undo");
  const std::string users = Users(dir);
  ASSERT_EQ(Admin(dir, {"set", "--level", "<20", "SecurityLevel=25", "City=Oldtown", "--yes"}).status, 0);
  std::vector<std::string> first = IdsOf(FileBytes(dir + "/AUDIT.LOG"));
  ASSERT_GT(first.size(), 2u);
  int32_t later = 0;
  for (int32_t u = 1; u <= 40 && later == 0; ++u)
    if (UserIn(users, u).SecurityLevel <= 20) later = u;
  ASSERT_EQ(Admin(dir, {"set", "--name", UserIn(users, later).Name, "--from-user", std::to_string(later),
                        "City=Newtown", "--yes"})
                .status,
            0);
  std::vector<std::string> undo{"undo"};
  undo.insert(undo.end(), first.begin(), first.end());
  undo.push_back("--yes");
  ProgramRun run = Admin(dir, undo);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(first[0] + " City has changed since (now \"Newtown\"): left"), std::string::npos) << run.out;
  std::string now = Users(dir);
  for (int32_t u = 1; u <= 40; ++u) {
    USERSDATA was = UserIn(users, u), is = UserIn(now, u);
    if (u == later) {
      EXPECT_EQ(is.SecurityLevel, was.SecurityLevel);
      EXPECT_STREQ(is.City, "Newtown");
    } else {
      EXPECT_EQ(std::memcmp(&was, &is, sizeof was), 0) << "user " << u << " is not as before";
    }
  }
  // An undo is a change of the trail like any other, and is undone the same way (the
  // next to last line: the last is the user left as changed since).
  std::vector<std::string> lines = Lines(FileBytes(dir + "/AUDIT.LOG"));
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(lines[lines.size() - 2], m, std::regex(R"(^.{19} (#\d+) node admin .* user (\d+): saved .*$)")));
  ProgramRun redo = Admin(dir, {"undo", m[1].str()});
  EXPECT_EQ(redo.status, 0) << redo.out << redo.err;
  USERSDATA redone = UserIn(Users(dir), std::stoi(m[2].str()));
  EXPECT_EQ(redone.SecurityLevel, 25);
  EXPECT_STREQ(redone.City, "Oldtown");

  // What no undo can take back: a password (never in the trail), a message posted.
  std::string trail = FileBytes(dir + "/AUDIT.LOG");
  std::string password = "2027-01-01 00:00:00 #" + std::to_string(trail.size()) +
                         " node 1 operator \"Joe Sysop\" user 2: saved Password changed\n";
  std::string posted = "2027-01-01 00:00:00 #" + std::to_string(trail.size() + password.size()) +
                       " node 1 operator \"Joe Sysop\" user 2: validated, message 4 posted in conference 1\n";
  SetFileBytes(dir + "/AUDIT.LOG", trail + password + posted);
  std::string before = Users(dir);
  ProgramRun cannot =
      Admin(dir, {"undo", "#" + std::to_string(trail.size()), std::to_string(trail.size() + password.size()), "--yes"});
  EXPECT_EQ(cannot.status, 1);
  EXPECT_NE(cannot.out.find("Password cannot be undone: the trail never holds a password"), std::string::npos)
      << cannot.out;
  EXPECT_NE(cannot.out.find("posted message 4 in conference 1: a message posted is not deleted"), std::string::npos)
      << cannot.out;
  EXPECT_TRUE(Users(dir) == before);
}

// A change undo cannot give back is told and leaves every file as it is: no record
// written, no line of a save that changed nothing.
TEST_F(AdminBulkTest, AnUndoThatCannotBeMadeChangesNoFile) {
  std::string dir = Copy("undo-none");
  const std::string users = Users(dir), trail = dir + "/AUDIT.LOG";
  // A rename whose old name another user has been given since.
  ASSERT_EQ(
      Admin(dir, {"set", "--from-user", "5", "--name", UserIn(users, 5).Name, "Name=Someone New", "--yes"}).status, 0);
  std::string renamed = IdsOf(FileBytes(trail)).at(0);
  ASSERT_EQ(Admin(dir, {"set", "--from-user", "6", "--name", UserIn(users, 6).Name,
                        "Name=" + std::string(UserIn(users, 5).Name), "--yes"})
                .status,
            0);
  const std::map<std::string, std::string> before = Snapshot(dir);
  ProgramRun run = Admin(dir, {"undo", renamed, "--yes"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("belongs to user 6 by now: left"), std::string::npos) << run.out;
  EXPECT_TRUE(Snapshot(dir) == before) << "a file changed:\n" << FileBytes(trail);
  EXPECT_EQ(RunAdmin({"check", SampleConfig(dir)}).status, 0);

  // Lines edited by hand: a user number no user has (65540 would be cut to user 4, whose
  // Address2 is empty as the line says), and one identifier on two lines.
  USERSDATA fourth = UserIn(users, 4);
  SET_TEXT(fourth.Address2, "");
  SetRecordAt(dir + "/MWORK/USERS.DAT", 4, fourth);
  const std::string at = "2027-01-01 00:00:00 #900000 node 1 operator \"Joe Sysop\" user ";
  const std::string cases[][2] = {
      {at + "65540: saved Address2 \"Evil\" -> \"\"\n", "names user 65540, a number no user has"},
      {at + "0: saved Address2 \"Evil\" -> \"\"\n", "names user 0, a number no user has"},
      {at + "4: saved Address2 \"Evil\" -> \"\"\n" + at + "4: saved Address2 \"Evil\" -> \"\"\n", "names 2 lines"},
  };
  const std::string kept = FileBytes(trail);
  for (const auto &[lines, told] : cases) {
    SCOPED_TRACE(lines);
    SetFileBytes(trail, kept + lines);
    const std::map<std::string, std::string> edited = Snapshot(dir);
    ProgramRun hand = Admin(dir, {"undo", "#900000", "--yes"});
    EXPECT_EQ(hand.status, 1) << hand.out << hand.err;
    EXPECT_NE(hand.err.find(told), std::string::npos) << hand.err;
    EXPECT_TRUE(Snapshot(dir) == edited) << "a file changed";
  }
}

// Runs saving the same users at once: each user's lines stand in the order its saves were
// made, every line's old value the one the line before wrote, the last one's new value
// what the record holds.
TEST_F(AdminBulkTest, RunsAtOnceLeaveEachUsersLinesInTheOrderOfItsSaves) {
  std::string dir = temp->Path("at-once");
  ASSERT_TRUE(MakeSampleBbs(dir, 100, 3));
  SetAuditTrail(dir, dir + "/AUDIT.LOG");
  std::vector<std::thread> runs;
  for (int run = 1; run <= 4; ++run)
    runs.emplace_back([&, run] {
      for (int round = 1; round <= 3; ++round)
        EXPECT_EQ(Admin(dir, {"set", "City=Run" + std::to_string(run * 10 + round), "--yes"}).status, 0);
    });
  for (std::thread &t : runs) t.join();
  std::map<int32_t, std::string> written;
  const std::regex city(R"re(^.{19} #\d+ node admin .* user (\d+): saved City "([^"]*)" -> "([^"]*)"$)re");
  for (const std::string &line : Lines(FileBytes(dir + "/AUDIT.LOG"))) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, city)) << line;
    int32_t user = std::stoi(m[1].str());
    if (written.count(user) != 0) {
      EXPECT_EQ(m[2].str(), written[user]) << line;
    }
    written[user] = m[3].str();
  }
  std::string users = Users(dir);
  for (const auto &[user, value] : written) EXPECT_EQ(UserIn(users, user).City, value) << "user " << user;
}

// A trail that cannot be written stops a run before its first change, not after it: no
// user is changed without a line, no message posted.
TEST_F(AdminBulkTest, ATrailThatCannotBeWrittenStopsTheRunBeforeAnyChange) {
  std::string dir = Copy("no-trail", false);
  const std::string config = FileBytes(SampleConfig(dir));
  for (const std::string &trail : {dir + "/MWORK", dir + "/GONE/AUDIT.LOG"}) {
    SetFileBytes(SampleConfig(dir), config + "AUDIT=" + trail + "\n");
    const std::map<std::string, std::string> before = Snapshot(dir);
    for (const std::vector<std::string> &run :
         {std::vector<std::string>{"set", "--from-user", "38", "City=Nowhere", "--yes"},
          std::vector<std::string>{"validate", "--from-user", "38", "--yes"}}) {
      SCOPED_TRACE(trail + " " + run[0]);
      ProgramRun stopped = Admin(dir, run);
      EXPECT_EQ(stopped.status, 1) << stopped.out << stopped.err;
      EXPECT_NE(stopped.err.find("Unable to write the audit file " + trail), std::string::npos) << stopped.err;
      EXPECT_TRUE(Snapshot(dir) == before) << "a file changed: " << stopped.out;
    }
  }
}

TEST_F(AdminBulkTest, UsageErrorsAndRefusalsChangeNothing) {
  std::string dir = Copy("usage"), quiet = Copy("no-audit", false);
  struct Case {
    std::string dir;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {quiet, {"set", "--from-user", "40", "SecurityLevel=25"}, 2},
      {quiet, {"validate", "--from-user", "40"}, 2},
      {dir, {"set", "SecurityLevel=abc", "--yes"}, 2},
      {dir, {"set", "SecurityLevel=40000", "--yes"}, 2},
      {dir, {"set", "LockedOut=maybe", "--yes"}, 2},
      {dir, {"set", "ExpireDate=2027-12-31", "--yes"}, 2},
      {dir, {"set", "Colour=red", "--yes"}, 2},
      {dir, {"set", "PasswordSet=no", "--yes"}, 2},
      {dir, {"set", "Number=4", "--yes"}, 2},
      {dir, {"set", "--yes"}, 2},
      {dir, {"set", "--level", ">100", "Name=Everyone", "--yes"}, 2},
      {dir, {"set", "--level", "<20", "SecurityLevel=25"}, 2},  // no --yes, no terminal to ask on
      {dir,
       {"set", "--from-user", "5", "--name", UserIn(Users(dir), 5).Name,
        "Name=" + std::string(UserIn(Users(dir), 6).Name), "--yes"},
       1},
      {dir, {"undo", "#123456", "--yes"}, 2},
      {dir, {"undo", "--yes"}, 2},
      {dir, {"validate", "--frobnicate"}, 2},
  };
  const std::map<std::string, std::string> before[] = {Snapshot(dir), Snapshot(quiet)};
  for (const Case &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    ProgramRun run = Admin(c.dir, c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_TRUE(Snapshot(dir) == before[0] && Snapshot(quiet) == before[1]) << "a file changed";
  }
  // Without a trail, --no-audit says that is meant.
  EXPECT_EQ(Admin(quiet, {"set", "--from-user", "40", "SecurityLevel=25", "--no-audit"}).status, 0);
  EXPECT_EQ(UserIn(Users(quiet), 40).SecurityLevel, 25);
}

}  // namespace

namespace {

const std::string kKillSet = std::string(E2E_PROGRAM_DIR) + "/kill_set";

// The users named by the trail's lines of saves, in order.
std::vector<int32_t> SavedUsers(const std::string &trail) {
  std::vector<int32_t> users;
  const std::regex saved(R"re(^.{19} #\d+ node admin operator "[^"]*" user (\d+): saved .*$)re");
  for (const std::string &line : Lines(trail)) {
    std::smatch m;
    if (std::regex_match(line, m, saved)) users.push_back(std::stoi(m[1].str()));
    else ADD_FAILURE() << "a line not whole: " << line;
  }
  return users;
}

// set killed at each of its system calls: every record is as before or as after, whole;
// every user the trail names was changed, and at most the one in hand at the kill is
// changed without its line; a rerun changes the rest, and only the rest.
TEST_F(AdminBulkTest, SetKilledAtAnyCallLeavesWholeRecordsThatTheTrailNames) {
  std::string dir = Copy("kill");
  const std::vector<std::string> command{"--level", "<20", "SecurityLevel=25", "City=Killtown", "--yes"};
  const std::string before = Users(dir), indexes = FileBytes(dir + "/MWORK/USERS.IDX");
  std::vector<std::string> clean_args{kKillSet, SampleConfig(dir), "-"};
  clean_args.insert(clean_args.end(), command.begin(), command.end());
  ProgramRun clean = RunProgram(clean_args);
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  const std::string after = Users(dir);
  long long calls = std::stoll(clean.out.substr(clean.out.rfind('\n', clean.out.size() - 2) + 1));
  std::vector<int32_t> matched = SavedUsers(FileBytes(dir + "/AUDIT.LOG"));
  ASSERT_GT(matched.size(), 3u);
  std::printf("a set of %zu users in %lld system calls\n", matched.size(), calls);

  for (long long k = 1; k <= calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls));
    SetFileBytes(dir + "/MWORK/USERS.DAT", before);
    fs::remove(dir + "/AUDIT.LOG");
    std::vector<std::string> args{kKillSet, SampleConfig(dir), std::to_string(k)};
    args.insert(args.end(), command.begin(), command.end());
    ASSERT_EQ(RunProgram(args).status, -1) << "not killed";
    std::string now = Users(dir);
    ASSERT_EQ(now.size(), before.size());
    std::vector<int32_t> changed;
    for (int32_t u = 1; u <= 40; ++u) {
      USERSDATA is = UserIn(now, u), was = UserIn(before, u), to_be = UserIn(after, u);
      bool as_before = std::memcmp(&is, &was, sizeof is) == 0, as_after = std::memcmp(&is, &to_be, sizeof is) == 0;
      ASSERT_TRUE(as_before || as_after) << "user " << u << " is torn";
      if (!as_before) changed.push_back(u);
    }
    std::vector<int32_t> named = SavedUsers(FileBytes(dir + "/AUDIT.LOG"));
    ASSERT_TRUE(std::includes(changed.begin(), changed.end(), named.begin(), named.end()))
        << "the trail names a user not changed";
    ASSERT_LE(changed.size(), named.size() + 1);
    if (changed.size() > named.size()) {
      EXPECT_EQ(changed.back(), matched[changed.size() - 1]) << "changed without its line, not the last one";
    }
    EXPECT_EQ(FileBytes(dir + "/MWORK/USERS.IDX"), indexes);

    ProgramRun rerun = Admin(dir, {"set", "--level", "<20", "SecurityLevel=25", "City=Killtown", "--yes"});
    // Users already changed no longer match --level <20: the rerun is the rest.
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    ASSERT_TRUE(Users(dir) == after);
    std::vector<int32_t> all = SavedUsers(FileBytes(dir + "/AUDIT.LOG"));
    std::vector<int32_t> rest(all.begin() + static_cast<long>(named.size()), all.end());
    std::vector<int32_t> expected_rest(matched.begin() + static_cast<long>(changed.size()), matched.end());
    EXPECT_EQ(rest, expected_rest) << "the rerun changed others than the rest";
  }
}

// set over and over beside three test nodes writing the same records: the data-set
// checker finds every node's write and every change of set's, no record torn, no index
// entry lost.
TEST_F(AdminBulkTest, BesideThreeNodesWritingTheSameRecordsNothingIsLost) {
  std::string dir = Copy("nodes");
  std::string before = temp->Path("nodes-before");
  fs::remove_all(before);
  fs::copy(dir, before, fs::copy_options::recursive);
  constexpr int kNodes = 3;
  std::vector<int> nodes;
  std::vector<std::string> logs;
  for (int n = 1; n <= kNodes; ++n) {
    logs.push_back(temp->Path("set-node-" + std::to_string(n) + ".log"));
    nodes.push_back(SpawnProgram({std::string(E2E_PROGRAM_DIR) + "/fernwick-node", dir, "--node", std::to_string(n),
                                  "--nodes", std::to_string(kNodes), "--writes", "0", "--seconds", "5", "--seed", "21",
                                  "--log", logs.back()}));
    ASSERT_GT(nodes.back(), 0);
  }
  // What set wrote, for the checker: the level and the time left, which no node writes.
  std::string admin_log = temp->Path("set-admin.log");
  std::ofstream out(admin_log);
  int runs = 0;
  for (bool running = true; running; ++runs) {
    int16_t level = static_cast<int16_t>(100 + runs), time_left = static_cast<int16_t>(runs % 50);
    ProgramRun run = Admin(
        dir, {"set", "SecurityLevel=" + std::to_string(level), "TimeLeftToday=" + std::to_string(time_left), "--yes"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (int32_t u = 1; u <= 40; ++u) {
      for (auto [offset, value] : {std::pair{offsetof(USERSDATA, SecurityLevel), level},
                                   std::pair{offsetof(USERSDATA, TimeLeftToday), time_left}}) {
        LoadEntry e;
        e.op = LoadOp::Bytes;
        e.record = u;
        e.which = static_cast<int>(offset);
        e.name = LoadHex(&value, sizeof value);
        out << LoadFormat(e) << "\n";
      }
    }
    running = false;
    for (int pid : nodes) running = running || waitpid(pid, nullptr, WNOHANG) == 0;
  }
  LoadEntry end;
  end.op = LoadOp::End;
  end.writes = static_cast<uint32_t>(runs);
  out << LoadFormat(end) << "\n";
  out.close();
  for (int pid : nodes) waitpid(pid, nullptr, 0);
  EXPECT_GT(runs, 5);
  logs.push_back(admin_log);
  DataSetCounts counts = CheckDataSet(dir, before, logs);
  for (size_t i = 0; i < counts.problems.size() && i < 40; ++i) ADD_FAILURE() << counts.problems[i];
  EXPECT_GT(counts.userWrites, 0u);
  EXPECT_GT(counts.renames, 0u);
  ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
  for (const std::string &line : Lines(check.out))
    EXPECT_TRUE(line.find(".IDX") == std::string::npos && line.find("USERS.DAT") == std::string::npos) << line;
}

}  // namespace

namespace {

// A record another program keeps locked past the data layer's minute of retries: that
// user is skipped and told, every other one changed, and the run ends with status 1
// (about a minute of real time).
TEST_F(AdminBulkTest, ARecordHeldPastTheRetryTimeIsSkippedAndTheRunGoesOn) {
  std::string dir = Copy("held");
  const std::string before = Users(dir);
  int fd = open((dir + "/MWORK/USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int32_t held = 5;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = (held - 1) * static_cast<off_t>(sizeof(USERSDATA));
  lock.l_len = sizeof(USERSDATA);
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  ProgramRun run = Admin(dir, {"set", "TimeLeftToday=7", "--yes"});
  close(fd);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("user 5: skipped"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("user 5: "), std::string::npos) << run.err;
  EXPECT_NE(run.out.find(", 1 skipped"), std::string::npos) << run.out;
  std::string now = Users(dir);
  for (int32_t u = 1; u <= 40; ++u) {
    USERSDATA is = UserIn(now, u), was = UserIn(before, u);
    if (u == held) EXPECT_EQ(std::memcmp(&is, &was, sizeof is), 0);
    else EXPECT_EQ(is.TimeLeftToday, 7) << "user " << u;
  }
}

}  // namespace

namespace {

// On a terminal, a run that would change more than one user asks first: y changes them,
// anything else changes nothing (status 2).
TEST_F(AdminBulkTest, OnATerminalMoreThanOneUserIsAskedFor) {
  for (const char *answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    std::string dir = Copy(std::string("ask-") + answer);
    const std::string before = Users(dir);
    int status = -1;
    {
      TmuxConsole admin({ADMIN_BIN, "set", SampleConfig(dir), "--level", "<20", "TimeLeftToday=9"}, dir);
      ASSERT_TRUE(admin.WaitForText("set: change ")) << admin.Text();
      ASSERT_TRUE(admin.WaitForText(" users? (y/N)")) << admin.Text();
      admin.SendBytes(std::string(answer) + "\r");
      ASSERT_TRUE(admin.WaitForExit(&status)) << admin.Text();
    }
    std::string now = Users(dir);
    if (*answer == 'y') {
      EXPECT_EQ(status, 0);
      EXPECT_FALSE(now == before);
    } else {
      EXPECT_EQ(status, 2);
      EXPECT_TRUE(now == before);
    }
  }
}

}  // namespace
