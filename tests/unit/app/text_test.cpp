// The scanner's string routines: bounded copies of record fields and upper-casing that
// leaves the PC character set alone.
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
