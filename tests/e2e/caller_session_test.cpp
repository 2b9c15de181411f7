// A whole session of a caller on COM1, run on the door and again on the tests' door that
// sends every byte as it comes (fernwick-unbuffered): the caller must receive the same
// bytes from both, so the blocks lose, add, reorder or hold back nothing. Each step waits
// for what it expects before the next keys go, as a caller reads before typing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

struct Step {
  std::string keys;
  std::string expected;  // what the caller is sent in answer
};

// The caller's bytes of the session; "" after a step whose answer never came.
std::string Session(const char *door_program, std::string *failure) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  if (!bbs.ok) return "";
  USERSDATA user = bbs.User(5);
  std::string name(user.Name, strnlen(user.Name, sizeof user.Name));
  const Step steps[] = {
      {"", kMenuPrompt},
      {"N", "Enter Name/Alias:"},
      {name.substr(0, 4) + "x\b\r", "Anywhere In Name/Alias (Y/N):"},  // a typo taken back
      {"N", kEditorPrompt},
      {">", kMenuPrompt},  // the rest of the file scanned, the spinner shown, no other match
      {"D", "Enter the File Name :"},
      {"report.txt\r", kMenuPrompt},
      {"U3\r", kMenuPrompt},  // every user from 3 dumped
      {"Q", "Later :)"},
  };
  TmuxConsole door({door_program, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  for (const Step &step : steps) {
    size_t from = caller.Received().size();
    caller.Send(step.keys);
    bool seen = false;
    for (int waited = 0; !seen && waited < 5000; waited += 10) {
      seen = caller.Received().find(step.expected, from) != std::string::npos;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!seen) {
      *failure = "no \"" + step.expected + "\" after \"" + step.keys + "\":\n" + caller.Received().substr(from);
      return "";
    }
  }
  int status = -1;
  if (!door.WaitForExit(&status) || status != 0) {
    *failure = "the door did not end with status 0";
    return "";
  }
  return caller.Received();  // what the exit routine sent after the last step too
}

}  // namespace

TEST(CallerSession, TheBlocksCarryExactlyTheBytesSentOneByOne) {
  std::string failure;
  std::string blocks = Session(FERNWICK_BIN, &failure);
  ASSERT_FALSE(blocks.empty()) << failure;
  std::string bytes = Session(FERNWICK_UNBUFFERED_BIN, &failure);
  ASSERT_FALSE(bytes.empty()) << failure;
  ASSERT_EQ(blocks.size(), bytes.size());
  EXPECT_TRUE(blocks == bytes) << "first difference at byte "
                               << std::mismatch(blocks.begin(), blocks.end(), bytes.begin()).first - blocks.begin();
}
