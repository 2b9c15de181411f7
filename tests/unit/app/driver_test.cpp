// The screen loop as the operator drives it: a dump runs from the menu through every
// match to the menu again without the editor, and browsing goes menu, scan, editor.
#include <gtest/gtest.h>

#include <fstream>

#include "app/driver.h"
#include "app/state.h"
#include "tests/unit/app/app_fixture.h"

namespace {
class ScreenLoop : public AppTest {};
}  // namespace

TEST_F(ScreenLoop, ADumpWritesEveryMatchAndNeverShowsTheEditor) {
  std::vector<USERSDATA> users;
  for (int n = 1; n <= 6; ++n) users.push_back(MakeUser({.name = n % 2 ? "Odd" : "Even", .level = int16_t(n)}));
  WriteUsers(users);
  std::string path = dir + "dump.txt";
  console.Type("d" + path + "\r");
  console.Type("nodd\rn");  // users 1, 3 and 5
  console.Type("q");
  RunScreenLoop();
  EXPECT_EQ(ScreenState, ScreenQuit);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(PresentedWith("Press a key, Esc to abandon"), nullptr);
  std::ifstream in(path);
  std::vector<std::string> numbers;
  for (std::string row; std::getline(in, row);) numbers.push_back(row.substr(0, 6));
  EXPECT_EQ(numbers, (std::vector<std::string>{"Number", "1     ", "3     ", "5     "}));
}

TEST_F(ScreenLoop, BrowsingGoesFromTheMenuThroughTheMatchesBackToTheMenu) {
  WriteUsers({MakeUser({.name = "Ann"}), MakeUser({.name = "Bob"}), MakeUser({.name = "Ann Two"})});
  console.Type("nann\rn");
  console.Type({'>', '>'});  // user 1, user 3, then past the last user
  console.Type("q");
  RunScreenLoop();
  EXPECT_EQ(ScreenState, ScreenQuit);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(CurrentUser, 0);  // reset by the menu
  EXPECT_NE(PresentedWith("Number: 1 "), nullptr);
  EXPECT_EQ(PresentedWith("Number: 2 "), nullptr);
  EXPECT_NE(PresentedWith("Number: 3 "), nullptr);
}

// A dump takes each matched user's record as the match read it, and reads a user chosen
// by number itself: every line shows its own user, after a scan and after U.
TEST_F(ScreenLoop, EveryDumpedLineShowsItsOwnUser) {
  std::vector<USERSDATA> users;
  for (int n = 1; n <= 6; ++n) users.push_back(MakeUser({.name = "User " + std::to_string(n)}));
  WriteUsers(users);
  std::string path = dir + "dump.txt";
  console.Type("d" + path + "\r");
  console.Type("nuser 5\rn");  // user 5 by name
  console.Type("d" + path + "\ra");
  console.Type("u2\r");  // users 2 to 6 by number
  console.Type("q");
  RunScreenLoop();
  EXPECT_TRUE(console.keys.empty());
  std::ifstream in(path);
  std::vector<std::string> rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 7u);  // the header, user 5, users 2 to 6
  for (size_t i = 1; i < rows.size(); ++i) {
    int user = i == 1 ? 5 : static_cast<int>(i);
    EXPECT_EQ(rows[i].substr(0, 6), std::to_string(user) + "     ") << rows[i];
    EXPECT_NE(rows[i].find("User " + std::to_string(user)), std::string::npos) << rows[i];
  }
}
