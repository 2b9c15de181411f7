// The shared ASCII rules: atol's reading of numbers with the PC's 32-bit wrap-around, as
// the configuration and the prompts read them, and the drop files' reading held to a
// field's range.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ascii.h"

TEST(DecimalValue, ReadsAsAtolWithThirtyTwoBitWrap) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {
      {"123", 123},     {"  -45xyz", -45},         {"+7", 7},         {"abc", 0}, {"", 0},      {"\t 12 34", 12},
      {"65536", 65536}, {"2147483648", INT32_MIN}, {"4294967297", 1}, {"-", 0},   {"0012", 12},
  };
  for (const Case &c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

TEST(ClampedDecimal, ReadsAsAtolButStopsAtTheBoundsWhateverTheDigits) {
  struct Case {
    const char *text;
    int32_t low, high, value;
  } cases[] = {
      {"  45xyz", INT16_MIN, INT16_MAX, 45},
      {"40000", INT16_MIN, INT16_MAX, 32767},
      {"-40000", INT16_MIN, INT16_MAX, -32768},
      {"65546", INT16_MIN, INT16_MAX, 32767},  // no low bits kept: 10
      {"4294967297", INT32_MIN, INT32_MAX, INT32_MAX},
      {"-99999999999999999999999", INT32_MIN, INT32_MAX, INT32_MIN},
      {"abc", 1, 10, 1},
      {"", INT16_MIN, INT16_MAX, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(ClampedDecimal(c.text, c.low, c.high), c.value) << c.text;
}
