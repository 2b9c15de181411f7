// The shared ASCII rules: atol's reading of numbers with the PC's 32-bit wrap-around, as
// the configuration, the drop files and the prompts read them.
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
