// The conference and file-area pickers: two columns of 17 a page, the entry that ends a
// full page starting the next, Enter wrapping back to the first page, a number out of
// range or a typo redrawing the page, and private-only lists.
#include <gtest/gtest.h>

#include "app/pickers.h"
#include "tests/unit/app/app_fixture.h"

namespace {
constexpr int Enter = 13;

class Pickers : public AppTest {
 protected:
  // The numbers listed on the screen now, in screen order (left column, then right).
  std::vector<int> Listed() {
    std::vector<int> numbers;
    for (int column : {1, 41}) {
      for (int row = 3; row <= 19; ++row) {
        std::string cell = Row(row, column, column + 3);
        if (cell != "    ") numbers.push_back(std::stoi(cell));
      }
    }
    return numbers;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
  }
  void TypeLine(const std::string &text) {
    console.Type(text);
    console.Type({Enter});
  }
};
}  // namespace

TEST_F(Pickers, FortyConferencesPageAndWrap) {
  WriteConferences(40);
  int16_t number = 0;
  // The page on show when the picker waits for its next key, after the keys so far.
  struct Step {
    std::string keys;
    std::vector<int> listed;
    bool next_page_offered;
  } steps[] = {{"", Range(1, 34), true},
               {"\r", Range(34, 40), true},
               {"\r\r", Range(1, 34), true},
               {"\r\r\r41\r", Range(34, 40), true},
               {"\r3o\r ", Range(34, 40), true}};  // "Not a number", a key, the same page
  for (const Step &step : steps) {
    SCOPED_TRACE(::testing::PrintToString(step.keys));
    console.Type(step.keys);
    EXPECT_THROW(PickConference("Conference", number, false), OutOfKeys);
    EXPECT_EQ(Listed(), step.listed);
    EXPECT_EQ(Row(22).find("[Enter]=Next Page") != std::string::npos, step.next_page_offered);
  }
  EXPECT_EQ(Row(22, 1, 62), "Enter Conference Number, [Enter]=Next Page, [Q]=Quit: " + std::string(8, ' '));
  TypeLine("7");
  EXPECT_TRUE(PickConference("Conference", number, false));
  EXPECT_EQ(number, 7);
  EXPECT_EQ(Row(3, 1, 36), "   1: Conference 1" + std::string(18, ' '));
  EXPECT_EQ(Attr(3, 1), 0x0D);
  EXPECT_EQ(Attr(3, 6), 0x0F);
  EXPECT_EQ(Attr(3, 7), 0x0E);
  EXPECT_EQ(Row(19, 41, 76), "  34: Conference 34" + std::string(17, ' '));
}

TEST_F(Pickers, PrivateOnlyWithNoPrivateAreas) {
  WriteFileAreas(10);
  int16_t number = 0;
  console.Type({Enter});
  EXPECT_FALSE(PickFileArea("Private File Area", number, true));
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Row(22, 1, 46), "Enter Private File Area Number, [Q]=Quit: " + std::string(4, ' '));
  TypeLine("3");
  EXPECT_TRUE(PickFileArea("Private File Area", number, true));
  EXPECT_EQ(number, 3);  // a number is taken even when it is not listed
}

TEST_F(Pickers, PrivateOnlyListsThePrivateOnesAndQQuits) {
  WriteConferences(6, {2, 5});
  int16_t number = 99;
  TypeLine("2x");
  console.Type(" ");  // the key after "Not a number"
  TypeLine("q");
  EXPECT_FALSE(PickConference("Private Conference", number, true));
  EXPECT_EQ(number, 99);
  EXPECT_EQ(Listed(), (std::vector<int>{2, 5}));
}
