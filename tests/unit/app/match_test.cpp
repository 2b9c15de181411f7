// Matching users against each criterion, and the scans that step through the matches:
// where they stop, what they leave in CurrentUser, the spinner, and the 16-bit limit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>

#include "app/match.h"
#include "app/state.h"
#include "door/globals.h"
#include "tests/unit/app/app_fixture.h"

namespace {
// Checks which users a search matches and how the forward and backward scans walk through them.
// The fixture writes five users whose fields, levels and access flags each answer to some
// criterion, and the tests set the global ActiveSearch and CurrentUser before they call MatchUser
// or a scan. A scan starts beside CurrentUser, leaves it on the user where it stopped and returns
// the next screen, so consecutive calls depend on each other. Tests of the scans replace the five
// users with a longer list.
class Matching : public AppTest {
 protected:
  void SetUp() override {
    WriteConferences(3);
    WriteFileAreas(2);
    std::vector<USERSDATA> users = {
        MakeUser({.name = "Smith, John",
                  .alias = "Jo",
                  .password = "xyzabc",
                  .phone = "555-123-4567",
                  .birthday = "01/02/60",
                  .level = -5}),
        MakeUser({.name = "smithers",
                  .alias = "",
                  .address1 = "1 Main St",
                  .zip = "90210",
                  .phone = "555-129-0000",
                  .level = 0}),
        MakeUser({.name = "John Smith",
                  .alias = "Jack",
                  .city = "Springfield",
                  .phone = "555-133-0000",
                  .expire = "12/31/99",
                  .level = 20}),
        MakeUser({.name = "Ann Other", .alias = "SMITHY", .phone = "(555) 123-4567", .level = 21}),
        MakeUser({.name = std::string(59, 'A') + "Z", .level = 100}),
    };
    WriteUsers(users);
    // The flags are kept apart from the user records: user 2 gets bit 0x01 and user 4 bit 0x02 for
    // the same conference 3, so the access and co-sysop criteria must each find a different user.
    SetSpmFlags(2, 3, 0x01);
    SetSpmFlags(4, 3, 0x02);
    SetSpfFlags(3, 2, 0x01);
  }
  // The users 1-5 that match the criterion now set.
  std::string Matches() {
    std::string result;
    for (int16_t u = 1; u <= 5; ++u) {
      // Each match adds its number as one digit, so users 1, 2 and 4 give "124"; this works only
      // for numbers up to 9.
      if (MatchUser(ActiveSearch, u)) result += static_cast<char>('0' + u);
    }
    return result;
  }
};
}  // namespace

TEST_F(Matching, EachCriterion) {
  struct Case {
    const char *what;
    uint8_t type;
    const char *pattern;
    uint8_t anywhere;
    // For a level search, compare gives the direction: -1 takes levels up to number, 0 equal ones
    // and 1 those from number up. With number 20 and -1, the levels -5, 0 and 20 match, which
    // gives "123".
    int16_t number, compare;
    // The text patterns are in capitals while most stored names are not, so a match has to ignore
    // case. User 4 is found by "SMITH" through the alias alone. The fifth name has its Z in
    // position 60, just past the part that is compared.
    const char *matches;
  } cases[] = {
      {"name start", SearchByNameOrAlias, "SMITH", 0, 0, 0, "124"},
      {"name anywhere", SearchByNameOrAlias, "SMITH", 1, 0, 0, "1234"},
      {"alias start", SearchByNameOrAlias, "JA", 0, 0, 0, "3"},
      {"only 59 characters of a name", SearchByNameOrAlias, "Z", 1, 0, 0, ""},
      {"59 characters", SearchByNameOrAlias, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 0, 0, 0,
       "5"},
      {"password anywhere always", SearchByPassword, "ABC", 0, 0, 0, "1"},
      {"phone bytes as stored", SearchByPhone, "555-12", 0, 0, 0, "12"},
      {"address zip start", SearchByAddress, "902", 0, 0, 0, "2"},
      {"address anywhere", SearchByAddress, "FIELD", 1, 0, 0, "3"},
      {"address not anywhere", SearchByAddress, "FIELD", 0, 0, 0, ""},
      {"birth date", SearchByBirthDate, "01/0", 0, 0, 0, "1"},
      {"expire date", SearchByExpireDate, "12/31/99", 0, 0, 0, "3"},
      {"level at most", SearchByLevel, "", 0, 20, -1, "123"},
      {"level equal", SearchByLevel, "", 0, 20, 0, "3"},
      {"level at least", SearchByLevel, "", 0, 21, 1, "45"},
      {"conference access", SearchByConferenceAccess, "", 0, 3, 0, "2"},
      {"co-sysop", SearchByCoSysop, "", 0, 3, 0, "4"},
      {"file area access", SearchByFileAreaAccess, "", 0, 2, 0, "3"},
      {"all", SearchAll, "", 0, 0, 0, "12345"},
      {"unknown type", 77, "", 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Every field is set for every case, so nothing carries over from the criterion before.
    ActiveSearch.type = c.type;
    strcpy(ActiveSearch.pattern, c.pattern);
    ActiveSearch.anywhere = c.anywhere;
    ActiveSearch.number = c.number;
    ActiveSearch.compare = c.compare;
    EXPECT_EQ(Matches(), c.matches);
  }
}

TEST_F(Matching, ScansStopOnEachMatchAndEndAtTheMenu) {
  std::vector<USERSDATA> users(9, MakeUser({.name = "Nobody"}));
  users[2] = MakeUser({.name = "Match Three"});
  users[6] = MakeUser({.name = "Match Seven"});
  WriteUsers(users);
  ActiveSearch.type = SearchByNameOrAlias;
  strcpy(ActiveSearch.pattern, "MATCH");
  ActiveSearch.anywhere = 0;
  // 0 stands before the first user, so the forward scan begins with user 1.
  CurrentUser = 0;
  // A scan that finds nothing stops on the last user it could try, 9 going forward and 1 going
  // backward, not one past it. That is why the first backward scan, starting from 9, still finds
  // user 7.
  struct Step {
    uint8_t (*scan)();
    uint8_t result;
    int16_t user;
  } steps[] = {{SearchForward, ScreenEditUser, 3},   {SearchForward, ScreenEditUser, 7},
               {SearchForward, ScreenSearchMenu, 9}, {SearchBackward, ScreenEditUser, 7},
               {SearchBackward, ScreenEditUser, 3},  {SearchBackward, ScreenSearchMenu, 1}};
  for (const Step &s : steps) {
    EXPECT_EQ(s.scan(), s.result);
    EXPECT_EQ(CurrentUser, s.user);
  }
  // Starting on a match must not return that same match again: from 7 the scan goes on to 3.
  CurrentUser = 7;
  EXPECT_EQ(SearchBackward(), ScreenEditUser);
  EXPECT_EQ(CurrentUser, 3);
  EXPECT_STREQ(TBUsers_Dat.Data.Name, "Match Three");  // the match stays in the buffer
}

// Between the operator's scans another node renames users; each scan reads afresh, so
// the next one finds what the file holds now, not what the last one read ahead.
TEST_F(Matching, EachScanSeesWhatOtherNodesChangedSinceTheLast) {
  std::vector<USERSDATA> users(9, MakeUser({.name = "Nobody"}));
  users[2] = users[6] = MakeUser({.name = "Match"});
  WriteUsers(users);
  ActiveSearch.type = SearchByNameOrAlias;
  strcpy(ActiveSearch.pattern, "MATCH");
  CurrentUser = 0;
  // Writes straight into the file, past the program's own tables, as another node would.
  auto rename = [&](int user, const char *name) {
    std::fstream file(dir + "MWORK/USERS.DAT", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((user - 1) * static_cast<std::streamoff>(sizeof(USERSDATA)) + offsetof(USERSDATA, Name));
    // The terminating zero is written too; without it, the tail of a longer old name would remain
    // part of the new one.
    file.write(name, static_cast<std::streamsize>(strlen(name) + 1));
  };
  EXPECT_EQ(SearchForward(), ScreenEditUser);
  EXPECT_EQ(CurrentUser, 3);
  rename(5, "Match Five");
  rename(7, "Gone");
  EXPECT_EQ(SearchForward(), ScreenEditUser);
  EXPECT_EQ(CurrentUser, 5);
  // User 7 no longer matches, so this scan runs to the end of the file and the backward scans
  // below start from user 9.
  EXPECT_EQ(SearchForward(), ScreenSearchMenu);
  rename(2, "Match Two");
  EXPECT_EQ(SearchBackward(), ScreenEditUser);
  EXPECT_EQ(CurrentUser, 5);
  EXPECT_EQ(SearchBackward(), ScreenEditUser);
  EXPECT_EQ(CurrentUser, 3);
  EXPECT_EQ(SearchBackward(), ScreenEditUser);
  EXPECT_STREQ(TBUsers_Dat.Data.Name, "Match Two");
}

TEST_F(Matching, AnOpenReportTurnsMatchesIntoDumps) {
  ActiveSearch.type = SearchAll;
  CurrentUser = 0;
  // Any open file will do here, since the scan's result depends on a report being open and the
  // test reads nothing from it.
  ReportFile.file = tmpfile();
  EXPECT_EQ(SearchForward(), ScreenDumpUser);
  fclose(ReportFile.file);
  // The global must not keep pointing at a closed file, or later tests would get dumps where they
  // expect the editor.
  ReportFile.file = nullptr;
}

TEST_F(Matching, TheSpinnerTurnsOncePerUserAndIsErased) {
  std::vector<USERSDATA> users(9, MakeUser({.name = "Nobody"}));
  WriteUsers(users);
  ActiveSearch.type = SearchByNameOrAlias;
  strcpy(ActiveSearch.pattern, "ZZZ");
  CurrentUser = 0;
  StartCaller();
  EXPECT_EQ(SearchForward(), ScreenSearchMenu);
  std::string sent = CallerText();
  size_t at = sent.find("Searching... ");
  ASSERT_NE(at, std::string::npos);
  // The status text is 13 characters long, so the spinner starts at that offset. Each of the nine
  // users sends a backspace and one character, 18 in all, and the four shapes repeat, so the ninth
  // user shows the first one again.
  EXPECT_EQ(sent.substr(at + 13, 18), "\b\\\b|\b/\b-\b\\\b|\b/\b-\b\\");
  EXPECT_EQ(Row(23, 1, 20), std::string(20, ' '));
}

// A dump's scans, one per match, draw the status text once and turn the spinner on
// from the previous scan's; the last one erases it, as one scan alone would.
TEST_F(Matching, ADumpDrawsTheStatusOnceAndErasesItAfterTheLastScan) {
  std::vector<USERSDATA> users(9, MakeUser({.name = "Nobody"}));
  users[2] = users[6] = MakeUser({.name = "Match"});  // users 3 and 7
  WriteUsers(users);
  ActiveSearch.type = SearchByNameOrAlias;
  strcpy(ActiveSearch.pattern, "MATCH");
  CurrentUser = 0;
  ReportFile.file = tmpfile();
  StartCaller();
  EXPECT_EQ(SearchForward(), ScreenDumpUser);
  // Three users were read, so the third shape stands in column 13, and the status stays on screen
  // because the dump goes on.
  EXPECT_EQ(Row(23, 1, 13), "Searching.../");
  EXPECT_EQ(SearchForward(), ScreenDumpUser);
  EXPECT_EQ(CurrentUser, 7);
  EXPECT_EQ(SearchForward(), ScreenSearchMenu);
  fclose(ReportFile.file);
  ReportFile.file = nullptr;
  std::string sent = CallerText();
  size_t at = sent.find("Searching... ");
  ASSERT_NE(at, std::string::npos);
  // A second copy of the text would mean that a later scan had drawn the status again.
  EXPECT_EQ(sent.find("Searching... ", at + 1), std::string::npos) << sent;
  // Users 1-3, then 4-7 (each scan's spinner from its first position), then 8 and 9.
  EXPECT_EQ(sent.substr(at + 13, 18), "\b\\\b|\b/\b\\\b|\b/\b-\b\\\b|");
  EXPECT_EQ(Row(23, 1, 20), std::string(20, ' '));
}

TEST_F(Matching, AForwardScanEndsAtTheLastReachableUser) {
  // The file holds three users more than a scan may reach, so the limit ends the scan and not the
  // end of the file.
  WriteUserCount(HighestReachableUser + 3);
  ActiveSearch.type = SearchByNameOrAlias;
  strcpy(ActiveSearch.pattern, "NOBODY MATCHES THIS");
  // Starting two below the limit leaves just two users to try, which keeps the test short.
  CurrentUser = HighestReachableUser - 2;
  console.Type({' '});
  EXPECT_EQ(SearchForward(), ScreenSearchMenu);
  // CurrentUser stays on the limit itself and does not step beyond it.
  EXPECT_EQ(CurrentUser, HighestReachableUser);
  EXPECT_EQ(console.keys_read, 1);  // the note waits for a key
  EXPECT_TRUE(console.keys.empty());
}
