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
