// The set-up check's child process: its status comes back, and input the child never
// reads is dropped instead of ending the caller by SIGPIPE.
#include "platform/setup_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void ReadsNothing(void *) {}

TEST(RunInChild, InputTheChildNeverReadsEndsNothing) {
  std::string text, report;
  // More than a pipe holds, so that the write is still under way when the child ends: the
  // --check of a start-up that read no name met the same end when its child was quick.
  EXPECT_EQ(PlatformRunInChild(ReadsNothing, nullptr, std::string(1 << 20, 'x'), text, report), 0);
  EXPECT_EQ(text, "");
}

}  // namespace
