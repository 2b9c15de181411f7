// fernwick-admin export: for each criterion of the search menu, the rows are the users the
// door's own search dumps to a report file on the same BBS, in the same order, line for
// line; criteria combined hold together; CSV read back by an RFC 4180 reader gives every
// text as stored (commas, quotes, 8-bit characters), in UTF-8 or the PC's bytes; JSON
// escapes what it must; bad options are usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "platform/cp437.h"
#include "tests/e2e/admin_support.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"
#include "tests/support/temp_dir.h"

namespace {

// Compares what the export command writes with two measures: the reports of the door's own search
// and the records stored in USERS.DAT. Each test generates a BBS in its own temporary directory.
// The search test first drives the door through a terminal, one numbered report for each
// criterion, and lets it exit before it runs the matching exports. The text tests write awkward
// strings straight into user records, export them, and take the CSV apart with a reader written
// here, so the program's quoting is not judged by its own code. The last tests cover output names
// and wrong options.
USERSDATA UserAt(const std::string &dir, int32_t u) { return RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", u); }

// Drops all but 0 to 9, so "555-1234" becomes "5551234". The door's phone and date prompts are
// sent digits alone, while the command line is given the punctuation too.
std::string Digits(const std::string &text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Changes only A to Z, by adding 32 ('A' 65 becomes 'a' 97). Bytes above 127 are code page
// characters and stay as they are.
std::string Lower(std::string text) {
  for (char &c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text;
}

TEST(AdminExport, EachCriterionGivesTheUsersOfTheDoorsOwnSearch) {
  TempDir temp;
  std::string dir = temp.Path("bbs");
  ASSERT_TRUE(MakeSampleBbs(dir, 60, 4));
  USERSDATA u3 = UserAt(dir, 3), u4 = UserAt(dir, 4), u5 = UserAt(dir, 5), u6 = UserAt(dir, 6), u7 = UserAt(dir, 7),
            u8 = UserAt(dir, 8), u9 = UserAt(dir, 9);
  // Search terms come from the generated users, so each should find someone. They are put in lower
  // case to show that both programs ignore case. The second starts at the alias's third character,
  // which makes it a test of matching inside a text; the alias must have at least two characters,
  // or substr throws.
  std::string name = Lower(StoredText(u5.Name).substr(0, 2)), inside = Lower(StoredText(u7.Alias).substr(2, 3));
  std::string password = StoredText(u6.Password).substr(1, 2), city = StoredText(u9.City).substr(0, 3);
  std::string phone = Digits(StoredText(u4.PhoneNumber)).substr(0, 6);
  struct Case {
    std::vector<std::string> keys;  // after the menu's key, each followed by its prompt
    std::vector<std::string> args;
  };
  // Each row asks the same thing twice, as menu keys and as options. For the phone, digits such as
  // 555123 are typed in the door but passed as "555-123-", so the option has to disregard the
  // dashes.
  const Case cases[] = {
      {{"n", name + "\r", "n"}, {"--name", name}},
      {{"n", inside + "\r", "y"}, {"--name", inside, "--anywhere"}},
      {{"p", password + "\r"}, {"--password", password}},
      {{"#", phone}, {"--phone", phone.substr(0, 3) + "-" + phone.substr(3) + "-"}},
      {{"@", city + "\r", "n"}, {"--address", city}},
      {{"s", ">100\r"}, {"--level", ">100"}},
      {{"s", "<20\r"}, {"--level", "<20"}},
      {{"s", std::to_string(u3.SecurityLevel) + "\r"}, {"--level", std::to_string(u3.SecurityLevel)}},
      {{"b", Digits(StoredText(u3.Birthday))}, {"--birth", StoredText(u3.Birthday)}},
      {{"e", Digits(StoredText(u8.ExpireDate))}, {"--expire", StoredText(u8.ExpireDate)}},
      {{"m", "2\r"}, {"--conference-access", "2"}},
      {{"c", "3\r"}, {"--cosysop", "3"}},
      {{"f", "4\r"}, {"--file-area", "4"}},
      {{"u", "35\r"}, {"--from-user", "35"}},
  };
  {
    // The door is started in the BBS directory, so the bare names r1.txt, r2.txt and so on land
    // there, where the second loop reads them.
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, dir);
    int k = 0;
    for (const Case &c : cases) {
      std::string report = "r" + std::to_string(++k) + ".txt";
      ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
      door.SendKeys({"d"});
      ASSERT_TRUE(door.WaitForText("Enter the File Name :"));
      door.SendBytes(report + "\r");
      ASSERT_TRUE(door.WaitForText("[D] Dump Matched Users: " + report)) << door.Text();
      for (const std::string &key : c.keys) door.SendBytes(key);
      // The keys listed for these three prompts are digits without a closing Enter, so it is sent
      // here. The other rows carry their own \r.
      if (c.keys[0] == "#" || c.keys[0] == "b" || c.keys[0] == "e") door.SendBytes("\r");
      // The two spaces after the label mean that the report name has gone from the menu again, the
      // sign that the search is over and the next case may begin.
      ASSERT_TRUE(door.WaitForText("[D] Dump Matched Users  ", 15000)) << report << "\n" << door.Text();
    }
    door.SendKeys({"q"});
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status));
  }
  // Counts from the start again, so that each case meets the report it made in the first loop.
  int k = 0;
  for (const Case &c : cases) {
    std::string report = dir + "/r" + std::to_string(++k) + ".txt";
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args{"export", SampleConfig(dir), "--format", "report", "--charset", "cp437"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = RunAdmin(args);
    ASSERT_EQ(run.status, 0);
    std::string door_report = FileBytes(report);
    // Two empty results would also be equal, so the comparison below is worth something only if
    // the door found a user.
    EXPECT_GT(door_report.size(), 176u) << "the search found nobody: a weak case";
    EXPECT_EQ(run.out, door_report);
  }
}

// An RFC 4180 reader: records of fields, quoted fields with doubled quotes and line
// breaks inside, CR LF between records.
std::vector<std::vector<std::string>> ReadCsv(const std::string &text) {
  // Starts with one record of one empty field, so that rows.back().back() exists from the first
  // character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    std::string &field = rows.back().back();
    if (quoted) {
      // Inside quotes a doubled quote stands for one, and ++i steps over the second. This must
      // come before the test for a single quote, which ends the quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      // Makes a record that already has one empty field. A CR without LF does not get here and is
      // kept as text.
      rows.emplace_back(1);
    } else {
      field += c;
    }
  }
  // The CR LF after the last record has opened one more. "a,b\r\n" gives {a, b} and {""}, and the
  // second is dropped.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

std::string Utf8(const std::string &cp437) {
  std::string text;
  // The cast is needed because char may be signed: byte 0x82 would then be -126, pass as less than
  // 128 and be copied without conversion.
  for (char c : cp437)
    text += static_cast<uint8_t>(c) < 128 ? std::string(1, c) : std::string(Cp437Utf8(static_cast<uint8_t>(c)));
  return text;
}

TEST(AdminExport, CsvReadsBackToTheStoredTextsAndCriteriaCombine) {
  TempDir temp;
  std::string dir = temp.Path("bbs");
  ASSERT_TRUE(MakeSampleBbs(dir, 12, 2));
  struct Planted {
    int32_t user;
    const char *name, *alias, *city;
  };
  // An alias of two quotes is the hardest for quoting: each is doubled and the field is enclosed,
  // which makes six quotes in a row. The lone CR in a city must not be taken for the end of a
  // record.
  const Planted planted[] = {
      {2, "Smith, \"Bud\" Jr.", "Back\\slash", "Sm\x94rg\x86sbord, \"Oslo\""},
      {3, "Ren\x82 L\x82vesque", "\"\"", "Line\rbreak"},
      {4, "Smithers", "Comma,at,end,", "\xe1\xe2\xe3\xfe"},
  };
  for (const Planted &p : planted) {
    USERSDATA u = UserAt(dir, p.user);
    std::strcpy(u.Name, p.name);
    std::strcpy(u.Alias, p.alias);
    std::strcpy(u.City, p.city);
    u.SecurityLevel = 77;
    SetRecordAt(dir + "/MWORK/USERS.DAT", p.user, u);
  }
  for (bool cp437 : {false, true}) {
    SCOPED_TRACE(cp437 ? "cp437" : "utf-8");
    std::string out = temp.Path("users.csv");
    // The planted CR would be shown as ? without --raw, and the comparison with the stored text
    // would fail.
    std::vector<std::string> args{"export", SampleConfig(dir), "--format", "csv", "--output", out, "--raw"};
    if (cp437) args.insert(args.end(), {"--charset", "cp437"});
    ASSERT_EQ(RunAdmin(args).status, 0);
    std::vector<std::vector<std::string>> rows = ReadCsv(FileBytes(out));
    ASSERT_EQ(rows.size(), 13u);
    const std::vector<std::string> &header = rows[0];
    // Finds a column by its heading, so the test does not depend on column order. The lambda
    // returns a value and so cannot use ASSERT; it records the failure and goes on with column 0.
    auto column = [&](const std::string &name) {
      for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
      ADD_FAILURE() << "no column " << name;
      return size_t{0};
    };
    for (int32_t u = 1; u <= 12; ++u) {
      SCOPED_TRACE("user " + std::to_string(u));
      USERSDATA d = UserAt(dir, u);
      const std::vector<std::string> &row = rows[static_cast<size_t>(u)];
      ASSERT_EQ(row.size(), header.size());
      auto text = [&](const std::string &stored) { return cp437 ? stored : Utf8(stored); };
      EXPECT_EQ(row[column("Number")], std::to_string(u));
      EXPECT_EQ(row[column("Name")], text(StoredText(d.Name)));
      EXPECT_EQ(row[column("Alias")], text(StoredText(d.Alias)));
      EXPECT_EQ(row[column("City")], text(StoredText(d.City)));
      EXPECT_EQ(row[column("PhoneNumber")], text(StoredText(d.PhoneNumber)));
      EXPECT_EQ(row[column("SecurityLevel")], std::to_string(d.SecurityLevel));
      EXPECT_EQ(row[column("MessagesPosted")], std::to_string(d.MessagesPosted));
      EXPECT_EQ(row[column("LockedOut")], GetBit(d.Flags, USERS_LockedOut) ? "yes" : "no");
    }
  }
  // Criteria hold together: the name's start and the level.
  ProgramRun both = RunAdmin({"export", SampleConfig(dir), "--format", "csv", "--name", "smith", "--level", "77"});
  std::vector<std::vector<std::string>> rows = ReadCsv(both.out);
  ASSERT_EQ(rows.size(), 3u) << both.out;
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(rows[2][0], "4");

  ProgramRun json = RunAdmin({"export", SampleConfig(dir), "--format", "json", "--level", "77"});
  EXPECT_EQ(json.status, 0);
  for (const char *escaped : {R"("Name":"Smith, \"Bud\" Jr.")", R"("Alias":"Back\\slash")",
                              R"("City":"Line\u000dbreak")", "\"Name\":\"Ren\xc3\xa9 L\xc3\xa9vesque\""})
    EXPECT_NE(json.out.find(escaped), std::string::npos) << escaped << "\n" << json.out;
  EXPECT_EQ(json.out.substr(0, 2), "[\n");
  EXPECT_EQ(json.out.substr(json.out.size() - 4), "}\n]\n");
}

// What a caller typed cannot run in the sysop's spreadsheet or drive the sysop's
// terminal: a CSV text that starts as a formula would gets a leading ', a control byte
// shows as ? in CSV and in report lines; --raw writes the texts as stored.
TEST(AdminExport, CallersTextsAreNeitherFormulasNorTerminalCommands) {
  TempDir temp;
  std::string dir = temp.Path("bbs");
  ASSERT_TRUE(MakeSampleBbs(dir, 12, 2));
  struct Case {
    const char *stored, *shown;
  };
  // The leading ' is decided on the stored first byte, before control bytes are replaced: a tab
  // gives '? and not a bare ?. In "a=b+c" the signs are not at the start, so the text stays as it
  // is.
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\",\"a\")", "'=HYPERLINK(\"http://x\",\"a\")"},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"\tTabbed", "'?Tabbed"},
      {"\rReturned", "'?Returned"},
      {"Esc\x1b[2J\x7f", "Esc?[2J?"},
      {"a=b+c", "a=b+c"},
      {"Plain", "Plain"},
  };
  int32_t user = 0;
  for (const Case &c : cases) {
    USERSDATA u = UserAt(dir, ++user);
    std::memset(u.City, 0, sizeof u.City);
    std::strcpy(u.City, c.stored);
    std::strcpy(u.Alias, c.stored);
    SetRecordAt(dir + "/MWORK/USERS.DAT", user, u);
  }
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "shielded");
    std::vector<std::string> args{"export", SampleConfig(dir), "--format", "csv"};
    if (raw) args.push_back("--raw");
    ProgramRun run = RunAdmin(args);
    ASSERT_EQ(run.status, 0);
    std::vector<std::vector<std::string>> rows = ReadCsv(run.out);
    ASSERT_EQ(rows.size(), 13u) << run.out;
    size_t city = 0;
    while (city < rows[0].size() && rows[0][city] != "City") ++city;
    ASSERT_LT(city, rows[0].size());
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(rows[i + 1][city], raw ? cases[i].stored : cases[i].shown) << cases[i].stored;
    if (!raw) {
      // Searches the whole output and not just the City column. CR is left out of the set because
      // it ends every record.
      EXPECT_EQ(run.out.find_first_of(std::string("\x1b\x7f\t", 3)), std::string::npos);
    }

    // Index 3 is the value after --format, so the same arguments, with or without --raw, now ask
    // for a report.
    args[3] = "report";
    ProgramRun report = RunAdmin(args);
    ASSERT_EQ(report.status, 0);
    EXPECT_NE(report.out.find(raw ? "Esc\x1b[2J\x7f" : "Esc?[2J? "), std::string::npos) << report.out;
    EXPECT_EQ(report.out.find('\x1b') == std::string::npos, !raw) << report.out;
  }
}

// An output name that is no regular file: a FIFO's open used to wait for a reader for
// ever. Refused at once, saying why, while /dev/null and /dev/stdout still take the rows.
TEST(AdminExport, AnOutputThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir temp;
  std::string dir = temp.Path("bbs"), fifo = temp.Path("users.fifo");
  ASSERT_TRUE(MakeSampleBbs(dir, 5, 1));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const struct {
    std::string output;
    int status;
    std::string err;
  } cases[] = {
      {fifo, 1, "fernwick-admin export: cannot open " + fifo + ": not a regular file\n"},
      {temp.path, 1, "fernwick-admin export: cannot open " + temp.path + ": Is a directory\n"},
      {"/dev/null", 0, ""},
      {"/dev/stdout", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    // Runs under timeout, so an export that waits on the FIFO, which nobody reads, is ended after
    // ten seconds with a different status and fails the test instead of hanging it.
    ProgramRun run = RunProgram(
        {"/usr/bin/timeout", "10", ADMIN_BIN, "export", SampleConfig(dir), "--format", "csv", "--output", c.output});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    // Holds both ways: the rows must reach standard output for /dev/stdout, and must not for the
    // other names.
    EXPECT_EQ(run.out.find("Number,") == 0, c.output == "/dev/stdout") << run.out;
  }
}

TEST(AdminExport, BadOptionsAreUsageErrors) {
  TempDir temp;
  std::string dir = temp.Path("bbs");
  ASSERT_TRUE(MakeSampleBbs(dir, 5, 1));
  // The pair "--name a" is well formed and is refused because --format is missing. User numbers
  // begin at 1, so --from-user 0 is out of range.
  const std::vector<std::string> cases[] = {
      {"--level", ">x"},
      {"--format", "xml"},
      {"--format", "csv", "--name"},
      {"--name", "a"},
      {"--format", "json", "--charset", "cp437"},
      {"--format", "csv", "--conference-access", "9"},
      {"--format", "csv", "--from-user", "0"},
      {"--format", "csv", "--colour", "red"},
  };
  for (const std::vector<std::string> &c : cases) {
    std::vector<std::string> args{"export", SampleConfig(dir)};
    args.insert(args.end(), c.begin(), c.end());
    SCOPED_TRACE(c[0] + " " + c[1]);
    // Status 2 sets a wrong command line apart from a failure while running, which gives 1.
    EXPECT_EQ(RunAdmin(args).status, 2);
  }
}

}  // namespace
