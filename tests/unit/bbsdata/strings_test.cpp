// The name hash, the in-place string clean-ups and path building.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/fileio.h"
#include "tests/support/error_capture.h"

TEST(TBHashIt, IsCaseBlindModulo65521AndNegativeOnlyAfterA0xFFAtZero) {
  struct Case {
    const char *text;
    int32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 65},
      {"A", 65},
      {"ab", 16706},
      {"AB", 16706},
      {"Joe Sysop", 28453},
      {"JOE SYSOP", 28453},
      {"\xFF", -1},  // 0xFF enters as -1 while the value is 0
      {"\xFF"
       "A",
       -191},  // ... and the value stays negative
      {"A\xFF", (65 * 256 - 1) % 65521},
      {"\xE9", 0xE9},  // other high bytes enter as 0..255, not upper-cased
  };
  for (const Case &c : cases) EXPECT_EQ(TBHashIt(c.text), c.hash) << c.text;
}

TEST(StringRoutines, ChangeTheStringInPlace) {
  struct Case {
    char *(*routine)(char *);
    std::string in, out;
  } cases[] = {
      {TBStripSpaces, "  a b  ", "a b"},
      {TBStripSpaces, "    ", ""},
      {TBStripSpaces, "", ""},
      {TBStripSpaces, "\ta\t ", "\ta\t"},  // only blanks go
      {TBInitialCaps, "jOHN o'nEIL-SMITH", "John O'neil-smith"},
      {TBInitialCaps, "  two  WORDS ", "  Two  Words "},
      {TBInitialCaps, "\xE9t\xC9", "\xE9t\xC9"},  // a word may start with any byte; only ASCII changes
      {TBStripNewline, "line\r\n", "line\r"},
      {TBStripNewline, "\n\n", "\n"},
      {TBStripNewline, "", ""},
  };
  for (const Case &c : cases) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s", c.in.c_str());
    EXPECT_EQ(c.routine(buffer), buffer);
    EXPECT_EQ(std::string(buffer), c.out) << '"' << c.in << '"';
  }
}

TEST(TBMakePathName, JoinsWithOneBackslashAndRefusesOver80Characters) {
  struct Case {
    std::string dir, name, path;
  } cases[] = {
      {"C:\\BBS", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
      {"C:\\BBS\\", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
      {"", "MWORK\\USERS.DAT", "\\MWORK\\USERS.DAT"},
      {"/srv/bbs/", "SYSDAT1.DAT", "/srv/bbs/\\SYSDAT1.DAT"},
      {std::string(64, 'd'), "MWORK\\USERS.DAT", std::string(64, 'd') + "\\MWORK\\USERS.DAT"},  // 80
  };
  for (const Case &c : cases) {
    char dst[81];
    EXPECT_EQ(TBMakePathName(dst, c.dir.c_str(), c.name.c_str()), dst);
    EXPECT_EQ(std::string(dst), c.path);
  }
  ErrorCapture errors;
  char dst[81] = "old";
  std::string dir(65, 'd');
  TBMakePathName(dst, dir.c_str(), "MWORK\\USERS.DAT");
  EXPECT_EQ(std::string(dst), "");
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "Path longer than 80 characters: " + dir + "\\MWORK\\USERS.DAT");
  // The directory buffer itself may be the destination.
  char both[81] = "C:\\BBS";
  EXPECT_EQ(std::string(TBMakePathName(both, both, "X")), "C:\\BBS\\X");
}
