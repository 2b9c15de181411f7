// The scanner's string routines: bounded copies of record fields, upper-casing that
// leaves the PC character set alone, and atol's reading of numbers with the PC's 32-bit
// wrap-around.
#include <gtest/gtest.h>

#include <cstring>

#include "app/text.h"

TEST(CopyBounded, KeepsAtMostSizeMinusOneAndTerminates) {
  char destination[8];
  memset(destination, 'x', sizeof destination);
  CopyBounded(destination, "ABCDEFGH", 6);
  EXPECT_STREQ(destination, "ABCDE");
  EXPECT_EQ(destination[6], 'x');  // nothing written past size

  memset(destination, 'x', sizeof destination);
  CopyBounded(destination, "AB", 6);
  EXPECT_STREQ(destination, "AB");
  for (int i = 2; i < 6; ++i) EXPECT_EQ(destination[i], '\0') << i;
}

TEST(CopyField, StopsAtTheFieldEndWhenTheTerminatorIsMissing) {
  const char record[] = {'S', 'M', 'I', 'T', 'H', 'J', 'O', 'N', 'E', 'S', '\0'};
  char copy[61];
  CopyField(copy, sizeof copy, record, 5);  // a 5-byte field without its NUL
  EXPECT_STREQ(copy, "SMITH");
  CopyField(copy, 4, record, sizeof record);
  EXPECT_STREQ(copy, "SMI");
}

TEST(UpperCaseInPlace, ChangesOnlyAtoZ) {
  char text[] = "smith, \x84rik [a-z] 9\xe1";
  UpperCaseInPlace(text);
  EXPECT_STREQ(text, "SMITH, \x84RIK [A-Z] 9\xe1");
}

TEST(DecimalValue, ReadsAsAtolWithThirtyTwoBitWrap) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {
      {"123", 123},        {"  -45xyz", -45},      {"+7", 7},         {"abc", 0},
      {"", 0},             {"\t 12 34", 12},       {"65536", 65536},  {"2147483648", INT32_MIN},
      {"4294967297", 1},   {"-", 0},               {"0012", 12},
  };
  for (const Case &c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}
