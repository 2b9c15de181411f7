// A caller on COM1 who sends XOFF while the door has output for them: the door waits with
// its output, but the sysop's keys stay live (F9 ends the door), and any byte from the
// caller, not only XON, lets the output go.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

constexpr char kNamePrompt[] = "Enter Name/Alias:";

// The door at its search menu with the caller's XOFF sent, then the sysop's N, whose
// prompt the caller must not see yet.
struct HeldDoor {
  CallerLine caller;
  SampleBbs bbs{caller.SlavePath()};
  TmuxConsole door{{FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path};

  void Hold() {
    ASSERT_TRUE(caller.WaitForBytes(kMenuPrompt)) << caller.Received();
    caller.Send("\x13");
    door.SendKeys({"n"});
    ASSERT_TRUE(door.WaitForText(kNamePrompt)) << door.Text();
    EXPECT_FALSE(caller.WaitForBytes(kNamePrompt, 500)) << "the XOFF holds the prompt back";
  }
};

}  // namespace

TEST(CallerXoff, AnyByteFromTheCallerReleasesTheOutput) {
  for (const char *release : {"\x11", "x"}) {
    HeldDoor held;
    ASSERT_TRUE(held.bbs.ok);
    held.Hold();
    held.caller.Send(release);
    EXPECT_TRUE(held.caller.WaitForBytes(kNamePrompt)) << "released by " << static_cast<int>(release[0]);
    held.door.SendKeys({"F9"});
    int status = -1;
    ASSERT_TRUE(held.door.WaitForExit(&status));
    EXPECT_EQ(status, 0);
  }
}

TEST(CallerXoff, TheSysopsF9EndsTheDoorWhileTheCallerHoldsItsOutput) {
  HeldDoor held;
  ASSERT_TRUE(held.bbs.ok);
  held.Hold();
  held.door.SendKeys({"F9"});
  int status = -1;
  // Ending gives the held output two seconds to leave, besides the door's own second.
  ASSERT_TRUE(held.door.WaitForExit(&status, 8000)) << held.door.Text();
  EXPECT_EQ(status, 0);
}
