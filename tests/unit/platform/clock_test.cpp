// The fake clock's date arithmetic (tests of time limits across midnight rely on it) and
// the tick rate derived from it.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/support/fake_clock.h"

TEST(FakeClock, MovesOnlyWhenToldAndCrossesMidnight) {
  FakeClock clock({2026, 12, 31, 23, 59, 58});
  EXPECT_EQ(ClockSecondsOfDay(), 23 * 3600 + 59 * 60 + 58);
  clock.WaitForInput(3000);
  PlatformDateTime now = Clock().Now();
  EXPECT_EQ(now.year, 2027);
  EXPECT_EQ(now.month, 1);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(ClockSecondsOfDay(), 1);
  EXPECT_EQ(clock.waited_ms, 3000);
}

TEST(FakeClock, TicksAtThePcTimerRate) {
  FakeClock clock;
  int32_t first = ClockTicks();
  clock.Advance(3600 * 1000);
  EXPECT_EQ(ClockTicks() - first, 65543);  // 0x1800B0 a day
}
