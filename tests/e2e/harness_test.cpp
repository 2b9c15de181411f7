// The harness on its own: the caller's side (bytes both ways through the pseudo-terminal,
// the caller's screen as an ANSI terminal shows them), and a sanitizer report on a
// program's terminal failing the test.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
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

// The report is drawn among cursor moves and colours, as a sanitized door's screen has it;
// the failure shows it from its source location on, without the escapes.
TEST(Harness, ASanitizerReportOnTheConsoleFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        TmuxConsole console({"sh", "-c",
                             "printf '\\033[2J\\033[5;9H  \\033[1m/src/match.cpp:41:7:\\033[31m "
                             "runtime error: \\033[0msigned integer overflow\\n'; exec sleep 600"});
        ASSERT_TRUE(console.WaitForText("runtime error"));
      },
      "sanitizer report:\n/src/match.cpp:41:7: runtime error: signed integer overflow");
}
