// The search menu: its screen, each key's dialogue and where it leads, the cancels that
// only redraw it, select by number with its 16-bit rules, and the report file it opens
// and closes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/criteria.h"
#include "app/menu.h"
#include "app/state.h"
#include "tests/unit/app/app_fixture.h"

namespace {
// Drives SearchMenu with scripted keys and judges it by the screen code it returns, the rows it
// leaves drawn and the globals it sets: ActiveSearch, CurrentUser and ReportFile. Keys are queued
// before the call, because one call goes on reading until a key leads out of the menu. A dialogue
// that is cancelled comes back to the menu, so those tests end their keys with q. The globals
// outlive a call, so tests that loop over cases plant known values first.
constexpr int Enter = 13;

class Menu : public AppTest {
 protected:
  // The cases lean on these sizes: conference 3 is the private one, 4 the last conference, 2 the
  // last file area, and five users make 99 come down to 5.
  void SetUp() override {
    WriteConferences(4, {3});
    WriteFileAreas(2);
    WriteUsers(std::vector<USERSDATA>(5, MakeUser({.name = "Somebody"})));
  }
  // ReportFile is global: a stream left open by a failed assertion is closed here, and the null
  // keeps the next test from using a closed one.
  ~Menu() override {
    if (ReportFile.file) fclose(ReportFile.file);
    ReportFile.file = nullptr;
  }
};
}  // namespace

TEST_F(Menu, ItsScreen) {
  console.Type({'q'});
  EXPECT_EQ(SearchMenu(), ScreenQuit);
  EXPECT_EQ(Row(1, 34, 46), "Fernwick-11.0");
  EXPECT_EQ(Row(3, 23, 50), "[N] Search by Name or Alias ");
  EXPECT_EQ(Row(10, 23, 65), "[M] Search by Access to Private Conference ");
  EXPECT_EQ(Row(13, 23, 48), "[U] Select by User Number ");
  EXPECT_EQ(Row(16, 23, 32), "[Q] Quit  ");
  // Columns 23, 24 and 27 are the bracket, the key letter and the first letter of the label.
  EXPECT_EQ(Attr(3, 23), 0x0F);
  EXPECT_EQ(Attr(3, 24), 0x0D);
  EXPECT_EQ(Attr(3, 27), 0x03);
  EXPECT_EQ(Row(22, 1, 45), "Press a key [N,P,#,@,S,B,E,M,C,F,U,D, or Q]: ");
  EXPECT_EQ(Attr(22, 1), 0x0A);
  EXPECT_EQ(Row(17, 37, 44), "Later :)");
  EXPECT_EQ(Attr(17, 37), 0x09);
}

// A criterion given a key the menu already uses would never be reached.
TEST_F(Menu, NoTwoLinesShareAKey) {
  console.Type({'q'});
  SearchMenu();
  std::string prompt = Row(22, 1, 79);
  std::string keys = prompt.substr(prompt.find('[') + 1, prompt.find(']') - prompt.find('[') - 1);
  std::set<char> seen;
  for (size_t at = 0; at < keys.size(); at = keys.find(',', at) + 1) {
    // The last piece after a comma is " or Q", so its key stands four places further on.
    char key = keys.compare(at, 4, " or ") == 0 ? keys[at + 4] : keys[at];
    EXPECT_TRUE(seen.insert(key).second) << key << " twice in " << prompt;
    // Without this break, npos + 1 would wrap to 0 and the loop would start over for ever.
    if (keys.find(',', at) == std::string::npos) break;
  }
  EXPECT_EQ(seen.size(), SearchCriteria.size() + 3);  // and U, D, Q
}

TEST_F(Menu, EachCriterionStartsAForwardScan) {
  struct Case {
    const char *what;
    std::string keys;
    uint8_t type;
    const char *pattern;
    uint8_t anywhere;
    // compare is 1 for at least, -1 for at most and 0 for equal.
    int16_t number, compare;
  } cases[] = {
      {"name", "nsmi\ry", SearchByNameOrAlias, "SMI", 1, 0, 0},
      {"name at start", "NSmi\rn", SearchByNameOrAlias, "SMI", 0, 0, 0},
      {"password", "pabc\r", SearchByPassword, "ABC", 0, 0, 0},
      {"phone", "#5551\r", SearchByPhone, "555-1", 0, 0, 0},
      {"address", "@main\ry", SearchByAddress, "MAIN", 1, 0, 0},
      {"level at least", "s>100\r", SearchByLevel, "", 0, 100, 1},
      {"level at most", "S<100\r", SearchByLevel, "", 0, 100, -1},
      {"level equal", "s100\r", SearchByLevel, "", 0, 100, 0},
      {"birth date", "b0102\r", SearchByBirthDate, "01/02/", 0, 0, 0},
      {"expiration", "e12\r", SearchByExpireDate, "12/", 0, 0, 0},
      {"private conference", "m3\r", SearchByConferenceAccess, "", 0, 3, 0},
      {"co-sysop", "c4\r", SearchByCoSysop, "", 0, 4, 0},
      {"file area", "f2\r", SearchByFileAreaAccess, "", 0, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a value left by the case before cannot pass for this one's.
    ActiveSearch.pattern[0] = '\0';
    ActiveSearch.anywhere = 0;
    ActiveSearch.number = ActiveSearch.compare = 0;
    console.Type(c.keys);
    EXPECT_EQ(SearchMenu(), ScreenSearchForward);
    EXPECT_EQ(ActiveSearch.type, c.type);
    if (c.pattern[0] != '\0') {
      EXPECT_STREQ(ActiveSearch.pattern, c.pattern);
    }
    EXPECT_EQ(ActiveSearch.anywhere, c.anywhere);
    EXPECT_EQ(ActiveSearch.number, c.number);
    EXPECT_EQ(ActiveSearch.compare, c.compare);
    EXPECT_EQ(CurrentUser, 0);
    // A dialogue that skipped a question, such as the y after a name, would leave its key here.
    EXPECT_TRUE(console.keys.empty());
  }
}

TEST_F(Menu, CancelsAndUnknownKeysOnlyRedraw) {
  ActiveSearch.type = SearchByPhone;
  // Empty answers, an Enter at the second question, a q in the picker and keys without a line; the
  // Q typed after each is read only if the menu came back.
  for (const char *keys : {"n\r", "nabc\r\r", "1", "x", "#\r", "s\r", "mq\r", "@a\r\r", "\x1b"}) {
    SCOPED_TRACE(keys);
    console.Type(keys);
    console.Type({'Q'});
    EXPECT_EQ(SearchMenu(), ScreenQuit);
    EXPECT_EQ(ActiveSearch.type, SearchByPhone);
  }
}

// 40000 wraps to -25536 in 16 bits and is refused like -3, while 99 is brought down to the last
// user. A refused number leaves CurrentUser 0, even after the case that set it to 5.
TEST_F(Menu, SelectByUserNumber) {
  struct Case {
    const char *typed;
    uint8_t result;
    int16_t user;
  } cases[] = {{"2", ScreenEditUser, 2}, {"99", ScreenEditUser, 5}, {"0", ScreenQuit, 0},
               {"-3", ScreenQuit, 0},    {"40000", ScreenQuit, 0},  {"", ScreenQuit, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    ActiveSearch.type = SearchByPhone;
    console.Type(std::string("u") + c.typed + "\rq");
    EXPECT_EQ(SearchMenu(), c.result);
    EXPECT_EQ(CurrentUser, c.user);
    EXPECT_EQ(ActiveSearch.type, c.result == ScreenEditUser ? SearchAll : SearchByPhone);
    // An accepted number returns before the closing q is read, so it is dropped here.
    console.keys.clear();
  }
}

TEST_F(Menu, SelectByUserNumberOnAnEmptyUserFile) {
  WriteUsers({});
  console.Type("u3\r q");
  EXPECT_EQ(SearchMenu(), ScreenQuit);
  EXPECT_EQ(CurrentUser, 0);
  // u, 3, Enter, the blank and q: all five are read.
  EXPECT_EQ(console.keys_read, 5);
}

TEST_F(Menu, DumpOpensTheReportAndTheMenuClosesIt) {
  std::string path = (dir + "dump.txt");
  // After d and the path the menu is back, and with a report open u3 leads to the dump instead of
  // the editor.
  console.Type("d" + path + "\ru3\r");
  EXPECT_EQ(SearchMenu(), ScreenDumpUser);
  ASSERT_NE(ReportFile.file, nullptr);
  // Columns 23 to 80 are 58 cells, so the padded text is cut to that length, whatever the path's.
  EXPECT_EQ(Row(14, 23), ("[D] Dump Matched Users: " + path + std::string(80, ' ')).substr(0, 58));
  EXPECT_EQ(CurrentUser, 3);
  fputs("a line\n", ReportFile.file);
  console.Type({'q'});
  EXPECT_EQ(SearchMenu(), ScreenQuit);
  EXPECT_EQ(ReportFile.file, nullptr);
  std::ifstream in(path);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(header.rfind("Number ", 0), 0u);
  EXPECT_EQ(first, "a line");
  EXPECT_EQ(Row(14, 23, 45), "[D] Dump Matched Users ");
}
