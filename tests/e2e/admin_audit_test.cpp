// The audit trail: a door session on a generated BBS with AUDIT= set that edits a user
// (a rename, a level, a password), sends a usergram, turns over a file-area and a
// conference right, saves, and validates the next user, which posts: one line each with
// the old and new values and the message number, never the password's text; fernwick-
// admin audit filters them by user and date; a line after one a kill left cut is a line
// of its own; and two nodes appending thousands of lines at once leave every line whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/mconf.h"
#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"
#include "tests/support/temp_dir.h"

namespace {

const char *YesNo(bool on) { return on ? "yes" : "no"; }

TEST(AdminAudit, ASessionsChangesAreLinesOfTheTrail) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 12, 6));
  SetAuditTrail(dir, trail);
  USERSDATA three = RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", 3),
            four = RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", 4);
  bool area_access = RecordAt<USERSSUPFILES>(dir + "/MWORK/USERS.SPF", UsersSpfRecord(3, 2, 4)).Flags[0] & 1;
  bool conference_access = RecordAt<USERSSUPMESSAGES>(dir + "/MWORK/USERS.SPM", UsersSpmRecord(3, 2, 5)).Flags[0] & 1;
  {
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, dir);
    OpenUser(door, 3);
    door.SendKeys({"n"});
    ASSERT_TRUE(door.WaitForText("Enter Name:"));
    door.SendBytes("Quentin Blake\r");
    ASSERT_TRUE(door.WaitForText("[N] Name: Quentin Blake")) << door.Text();
    door.SendKeys({"s"});
    ASSERT_TRUE(door.WaitForText("Enter Security Level:"));
    door.SendBytes("77\r");
    door.SendKeys({"p"});
    ASSERT_TRUE(door.WaitForText("Enter Password:"));
    door.SendBytes("TOPSECRET9\r");
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    door.SendKeys({"!"});
    ASSERT_TRUE(door.WaitForText("Sending Usergram to: Quentin Blake")) << door.Text();
    door.SendBytes("Hello\r\r");
    ASSERT_TRUE(door.WaitForText("Send Message (Y/N):")) << door.Text();
    door.SendBytes("\r");
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    door.SendKeys({"f"});
    ASSERT_TRUE(door.WaitForText("Private File Area Number")) << door.Text();
    door.SendBytes("2\r");
    ASSERT_TRUE(door.WaitForText("Allow Access (Y/N):")) << door.Text();
    door.SendBytes(area_access ? "n" : "y");
    ASSERT_TRUE(door.WaitForText("Private File Area Number")) << door.Text();
    door.SendBytes("q\r");
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    door.SendKeys({"c"});
    ASSERT_TRUE(door.WaitForText("Enter Conference Number")) << door.Text();
    door.SendBytes("2\r");
    ASSERT_TRUE(door.WaitForText("Allow Access (Y/N):")) << door.Text();
    door.SendBytes(conference_access ? "n\r\r" : "y\r\r");
    ASSERT_TRUE(door.WaitForText("Conference Number")) << door.Text();
    door.SendBytes("q\r");
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    door.SendKeys({"Enter"});  // saves, then the next user
    ASSERT_TRUE(door.WaitForText("Number: 4")) << door.Text();
    door.SendKeys({"v"});
    ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    QuitFromEditor(door);
  }
  int32_t message = RecordAt<MCONFDATA>(dir + "/MWORK/MCONF.DAT", 1).HighMessageNumber;
  std::string text = FileBytes(trail);
  EXPECT_EQ(text.find("TOPSECRET9"), std::string::npos) << text;
  std::vector<std::string> lines = Lines(text);
  const std::string saved_three = std::string("saved Name \"") + three.Name +
                                  "\" -> \"Quentin Blake\", Password changed, SecurityLevel " +
                                  std::to_string(three.SecurityLevel) + " -> 77";
  const std::vector<std::string> expected = {
      "user 3: usergram sent",
      std::string("user 3: file area 2 Access ") + YesNo(area_access) + " -> " + YesNo(!area_access),
      std::string("user 3: conference 2 PrivateAccess ") + YesNo(conference_access) + " -> " +
          YesNo(!conference_access),
      "user 3: " + saved_three,
      "user 4: saved ",
      "user 4: validated, message " + std::to_string(message) + " posted in conference 1",
  };
  ASSERT_EQ(lines.size(), expected.size()) << text;
  // Each line's identifier is where it starts in the file.
  const std::regex head(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d #(\d+) node \d+ operator "[^"]*" (user \d+: .*)$)");
  for (size_t i = 0, at = 0; i < lines.size(); at += lines[i++].size() + 1) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, head)) << lines[i];
    EXPECT_EQ(m[1].str(), std::to_string(at)) << lines[i];
    EXPECT_EQ(m[2].str().substr(0, expected[i].size()), expected[i]) << lines[i];
  }
  EXPECT_NE(lines[4].find("SecurityLevel " + std::to_string(four.SecurityLevel) + " -> 30"), std::string::npos)
      << lines[4];

  struct Filter {
    std::vector<std::string> args;
    std::vector<size_t> shown;  // indexes of the lines printed
  };
  const Filter filters[] = {
      {{}, {0, 1, 2, 3, 4, 5}},
      {{"--user", "4"}, {4, 5}},
      {{"--user", "3", "--since", lines[0].substr(0, 10)}, {0, 1, 2, 3}},
      {{"--since", "2999-01-01 00:00"}, {}},
      {{"--until", lines[0].substr(0, 16)}, {0, 1, 2, 3, 4, 5}},
      {{"--until", "2000-01-01"}, {}},
      {{"--field", "SecurityLevel"}, {3, 4}},
      {{"--field", "Password", "--user", "3"}, {3}},
      {{"--field", "PrivateAccess"}, {2}},
      {{"--field", "PasswordSet"}, {3}},  // the export's name of the trail's Password
  };
  for (const Filter &f : filters) {
    std::vector<std::string> args{"audit", SampleConfig(dir)};
    args.insert(args.end(), f.args.begin(), f.args.end());
    ProgramRun run = RunAdmin(args);
    EXPECT_EQ(run.status, 0);
    std::string want;
    for (size_t i : f.shown) want += lines[i] + "\n";
    EXPECT_EQ(run.out, want) << (f.args.empty() ? "all" : f.args[0]);
  }
  // One JSON object per change, with the line's identifier.
  ProgramRun json = RunAdmin({"audit", SampleConfig(dir), "--format", "json", "--user", "3"});
  EXPECT_EQ(json.status, 0);
  std::vector<std::string> objects = Lines(json.out);
  ASSERT_EQ(objects.size(), 4u) << json.out;
  std::string id = lines[3].substr(21, lines[3].find(' ', 21) - 21);
  const std::string saved =
      "{\"id\":" + id + ",\"time\":\"" + lines[3].substr(0, 19) +
      "\",\"node\":1,\"operator\":\"Joe Sysop\",\"user\":3,\"action\":\"saved\",\"fields\":[{\"name\":"
      "\"Name\",\"old\":\"" +
      three.Name +
      "\",\"new\":\"Quentin Blake\"},{\"name\":\"Password\",\"changed\":true},{\"name\":"
      "\"SecurityLevel\",\"old\":" +
      std::to_string(three.SecurityLevel) + ",\"new\":77}]}";
  EXPECT_EQ(objects[3], saved);
  EXPECT_NE(objects[2].find("\"action\":\"conference\",\"conference\":2,\"fields\":[{\"name\":\"PrivateAccess\""),
            std::string::npos)
      << objects[2];
  EXPECT_NE(objects[0].find("\"action\":\"usergram sent\",\"fields\":[]}"), std::string::npos) << objects[0];

  EXPECT_EQ(RunAdmin({"audit", SampleConfig(dir), "--since", "yesterday"}).status, 2);
  EXPECT_EQ(RunAdmin({"audit", SampleConfig(dir), "--format", "xml"}).status, 2);
  EXPECT_EQ(RunAdmin({"audit", SampleConfig(dir), "--user", "x"}).status, 2);
}

// A date that names no day or time would select nothing and look like an empty trail.
TEST(AdminAudit, ADateThatCannotBeIsAUsageError) {
  TempDir temp;
  std::string dir = temp.Path("bbs");
  ASSERT_TRUE(MakeSampleBbs(dir, 2, 1));
  SetAuditTrail(dir, dir + "/AUDIT.LOG");
  struct Case {
    const char *date;
    int status;
  };
  const Case cases[] = {
      {"2027-13-45", 2}, {"2027-01-03 25:99", 2},    {"2027-02-29", 2},          {"2027-04-31", 2},
      {"2027-00-10", 2}, {"2027-01-03 12:00:60", 2}, {"2028-02-29 23:59:59", 0}, {"2027-12-31 00:00", 0},
  };
  for (const Case &c : cases) {
    for (const char *option : {"--since", "--until"}) {
      EXPECT_EQ(RunAdmin({"audit", SampleConfig(dir), option, c.date}).status, c.status) << option << " " << c.date;
    }
  }
}

// So would a field name no line can have; the trail's names, the export's and the access
// rights' are taken.
TEST(AdminAudit, AFieldNoLineCanNameIsAUsageError) {
  TempDir temp;
  std::string dir = temp.Path("bbs");
  ASSERT_TRUE(MakeSampleBbs(dir, 2, 1));
  SetAuditTrail(dir, dir + "/AUDIT.LOG");
  SetFileBytes(dir + "/AUDIT.LOG", "");
  const std::pair<const char *, int> cases[] = {
      {"SecurityLvl", 2},    {"securitylevel", 2}, {"SecurityLevel", 0}, {"WaitingCheck", 0},
      {"NoWaitingCheck", 0}, {"Password", 0},      {"PrivateAccess", 0}, {"Access", 0},
  };
  for (const auto &[field, status] : cases)
    EXPECT_EQ(RunAdmin({"audit", SampleConfig(dir), "--field", field}).status, status) << field;
}

// A trail begun before lines carried identifiers: each old line is given its offset, so
// that it can be named to undo like a new one; a line of no known kind is printed as it
// stands and left out of anything filtered.
TEST(AdminAudit, OldLinesAreGivenTheirOffsets) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 2, 1));
  SetAuditTrail(dir, trail);
  const std::string
      old = "2026-12-26 01:00:05 node 1 operator \"Joe \\\"J\\\" Sysop\" user 4: saved SecurityLevel 10 -> 30\n",
      stray = "not a line of the trail\n",
      fresh = "2026-12-27 01:00:05 #" + std::to_string(old.size() + stray.size()) +
              " node admin operator \"root\" user 2: saved City \"A, \\\"B\\\" -> C\" -> \"\\x01\"\n";
  SetFileBytes(trail, old + stray + fresh);
  ProgramRun all = RunAdmin({"audit", SampleConfig(dir)});
  EXPECT_EQ(all.out, old.substr(0, 19) + " #0" + old.substr(19) + stray + fresh);
  ProgramRun json = RunAdmin({"audit", SampleConfig(dir), "--format", "json"});
  EXPECT_EQ(json.out,
            "{\"id\":0,\"time\":\"2026-12-26 01:00:05\",\"node\":1,\"operator\":\"Joe \\\"J\\\" Sysop\",\"user\":4,"
            "\"action\":\"saved\",\"fields\":[{\"name\":\"SecurityLevel\",\"old\":10,\"new\":30}]}\n"
            "{\"id\":" +
                std::to_string(old.size() + stray.size()) +
                ",\"time\":\"2026-12-27 01:00:05\",\"node\":\"admin\",\"operator\":\"root\",\"user\":2,\"action\":"
                "\"saved\",\"fields\":[{\"name\":\"City\",\"old\":\"A, \\\"B\\\" -> C\",\"new\":\"\\u0001\"}]}\n");
}

// A crash can leave a block of the trail zeroed: its NULs are bytes of their line, so the
// lines after it keep their offsets and stay lines of their own.
TEST(AdminAudit, ZeroedBytesAreBytesOfTheirLine) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 2, 1));
  SetAuditTrail(dir, trail);
  const std::string fresh = "2027-01-02 00:00:00 #0 node 1 operator \"Sysop\" user 2: saved SecurityLevel 10 -> 30\n",
                    zeroed = "2027-01-02 00:00:01 #" + std::string(5000, '\0') + "\n",
                    old = "2027-01-02 00:00:02 node 1 operator \"Sysop\" user 2: saved SecurityLevel 30 -> 40\n";
  SetFileBytes(trail, fresh + zeroed + old);
  ProgramRun json = RunAdmin({"audit", SampleConfig(dir), "--format", "json"});
  EXPECT_EQ(json.status, 0);
  std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u) << json.out;
  EXPECT_EQ(lines[0].rfind("{\"id\":0,", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"id\":" + std::to_string(fresh.size() + zeroed.size()) + ",", 0), 0u) << lines[1];
}

// A trail a DOS editor saved: its lines end in CR LF and a Ctrl-Z follows the last. The
// lines appended after it are read like any other, at the offsets they start at.
TEST(AdminAudit, LinesAfterADosEditorsEndOfTextAreRead) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 2, 1));
  SetAuditTrail(dir, trail);
  const std::string edited =
      "2027-01-02 00:00:00 #0 node 1 operator \"Sysop\" user 2: saved SecurityLevel 10 -> 30\r\n\x1A";
  SetFileBytes(trail, edited);
  ASSERT_EQ(RunAdmin({"set", SampleConfig(dir), "--from-user", "2", "City=Dosville", "--yes"}).status, 0);
  std::string id = std::to_string(edited.size() + 1);  // the Ctrl-Z's line ended first
  ProgramRun json = RunAdmin({"audit", SampleConfig(dir), "--field", "City", "--format", "json"});
  EXPECT_EQ(json.out.rfind("{\"id\":" + id + ",", 0), 0u) << json.out;
  EXPECT_EQ(
      RunAdmin({"audit", SampleConfig(dir), "--field", "SecurityLevel", "--format", "json"}).out.rfind("{\"id\":0,", 0),
      0u);
  EXPECT_EQ(RunAdmin({"undo", SampleConfig(dir), id, "--yes"}).status, 0);
}

// A kill can leave the trail's last line cut: the next change's line must start on a
// line of its own, with its own offset, or the trail would lose it.
TEST(AdminAudit, ALineAfterACutOneIsALineOfItsOwn) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 2, 1));
  SetAuditTrail(dir, trail);
  const std::string cut = "2027-01-03 19:20:06 #0 node admin operator \"root\" user 2: saved City \"Spr";
  SetFileBytes(trail, cut);
  ASSERT_EQ(RunAdmin({"set", SampleConfig(dir), "--from-user", "2", "City=Cutville", "--yes"}).status, 0);
  std::string id = std::to_string(cut.size() + 1);
  std::vector<std::string> lines = Lines(FileBytes(trail));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], cut);
  EXPECT_EQ(lines[1].substr(19, id.size() + 8), " #" + id + " node ");
  ProgramRun json = RunAdmin({"audit", SampleConfig(dir), "--user", "2", "--format", "json"});
  EXPECT_NE(json.out.find("{\"id\":" + id + ","), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"new\":\"Cutville\""), std::string::npos) << json.out;
  EXPECT_EQ(RunAdmin({"undo", SampleConfig(dir), id, "--yes"}).status, 0);
}

// Past 2 GiB each line still gets the offset it starts at (a sparse file: no disk used).
TEST(AdminAudit, IdentifiersPastTwoGibibytesAreTheLinesOffsets) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), trail = dir + "/AUDIT.LOG";
  ASSERT_TRUE(MakeSampleBbs(dir, 3, 1));
  SetAuditTrail(dir, trail);
  const int64_t size = (int64_t{1} << 31) + 100;
  SetFileBytes(trail, "");
  std::filesystem::resize_file(trail, static_cast<uintmax_t>(size - 1));
  std::ofstream(trail, std::ios::app) << '\n';
  ASSERT_EQ(RunAdmin({"set", SampleConfig(dir), "--from-user", "2", "City=Bigtown", "--yes"}).status, 0);
  std::ifstream in(trail);
  in.seekg(size);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  ASSERT_TRUE(first.size() > 32 && second.size() > 32) << "not two lines at the old end: " << first;
  EXPECT_EQ(first.substr(19, 13), " #" + std::to_string(size) + " ") << first;
  EXPECT_EQ(second.substr(19, 13), " #" + std::to_string(size + static_cast<int64_t>(first.size()) + 1) + " ")
      << second;
}

TEST(AdminAudit, TwoNodesAppendingAtOnceLeaveEveryLineWhole) {
  TempDir temp;
  std::string trail = temp.Path("AUDIT.LOG"), writer = std::string(E2E_PROGRAM_DIR) + "/audit_writer";
  constexpr int kLines = 3000;
  std::vector<std::thread> nodes;
  for (int node = 1; node <= 2; ++node)
    nodes.emplace_back([&, node] {
      EXPECT_EQ(RunProgram({writer, trail, std::to_string(node), std::to_string(kLines)}).status, 0);
    });
  for (std::thread &t : nodes) t.join();
  std::vector<std::string> lines = Lines(FileBytes(trail));
  ASSERT_EQ(lines.size(), 2u * kLines);
  const std::regex line(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d #(\d+) node (\d) operator "Sysop \\"(\d)\\"" user (\d+): usergram sent$)");
  int next[3] = {0, 1, 1};
  bool mixed = false;
  for (size_t i = 0, at = 0; i < lines.size(); at += lines[i++].size() + 1) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << "line " << i << ": " << lines[i];
    EXPECT_EQ(m[1].str(), std::to_string(at)) << "line " << i << " is not where its identifier says";
    int node = std::stoi(m[2].str());
    EXPECT_EQ(m[3].str(), m[2].str());
    EXPECT_EQ(std::stoi(m[4].str()), next[node]++) << "line " << i;
    mixed = mixed || (i > 0 && lines[i - 1].find(" node " + m[2].str() + " ") == std::string::npos);
  }
  EXPECT_TRUE(mixed) << "the two nodes never wrote at the same time";
}

}  // namespace
