// The harness's caller side on its own: bytes both ways through the pseudo-terminal, and
// the caller's screen as an ANSI terminal shows them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "tests/e2e/harness.h"

TEST(Harness, CallerLineCarriesBytesAndRendersTheCallersScreen) {
  CallerLine caller;
  int door = open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(door, 0);
  termios raw{};
  tcgetattr(door, &raw);
  cfmakeraw(&raw);
  tcsetattr(door, TCSANOW, &raw);
  const std::string sent = "\x1b[2J\x1b[1;1HFirst\n\rSecond \x1b[0;1;33;44mYellow\x1b[5;10H\xC9\xCD\xBB";
  ASSERT_EQ(write(door, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ASSERT_TRUE(caller.WaitForBytes("\xBB"));
  EXPECT_EQ(caller.Received(), sent);
  std::string screen = caller.Screen();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "First");
  EXPECT_NE(screen.find("\nSecond Yellow\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n         ╔═╗\n"), std::string::npos) << screen;
  caller.Send("N\r");
  char typed[8] = {};
  ASSERT_EQ(read(door, typed, 2), 2);
  EXPECT_STREQ(typed, "N\r");
  close(door);
}
