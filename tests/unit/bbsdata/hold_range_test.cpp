// A range held across several transfers (HoldRange): the stream's own reads and writes
// inside it leave it held, another descriptor is kept out until it is released, and
// transfers outside it lock and unlock as always.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/fileio.h"
#include "platform/files.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {
struct HoldRangeTest : ::testing::Test {
  void SetUp() override {
    TBCheckForShareExe();
    ASSERT_EQ(IsShare, 1);
    path = dir.Write("conf.dat", std::string(4096, 'r'));
    stream = fsopen(path.c_str(), "r+b", SH_DENYNO);
    ASSERT_NE(stream, nullptr);
    other = PlatformOpenFile(path.c_str(), PlatformOpenRead | PlatformOpenWrite, kPlatformDenyNone);
    ASSERT_GE(other, 0);
  }
  void TearDown() override {
    if (stream) fsclose(stream);
    PlatformCloseFile(other);
    IsShare = 0;
  }
  // Whether the other descriptor could lock the range now (left unlocked).
  bool OtherCouldLock(int64_t start, int64_t length) {
    bool ok = PlatformLockRange(other, start, length);
    if (ok) PlatformUnlockRange(other, start, length);
    return ok;
  }
  FakeClock clock;
  TempDir dir;
  std::string path;
  FSFILE *stream = nullptr;
  int other = -1;
};
}  // namespace

TEST_F(HoldRangeTest, TransfersInsideLeaveItHeld) {
  ASSERT_TRUE(HoldRange(stream, 1024, 1024));
  EXPECT_FALSE(OtherCouldLock(1024, 1024));
  char record[1024];
  fsseek(stream, 1024, SEEK_SET);
  EXPECT_EQ(fsread(record, 1024, 1, stream), 1);
  record[0] = 'w';
  fsseek(stream, 1024, SEEK_SET);
  EXPECT_EQ(fswrite(record, 1024, 1, stream), 1);
  EXPECT_FALSE(OtherCouldLock(1024, 1024)) << "still held after a read and a write inside";
  EXPECT_FALSE(OtherCouldLock(1500, 1));

  fsseek(stream, 3072, SEEK_SET);  // outside: locked for the transfer only
  EXPECT_EQ(fswrite(record, 1024, 1, stream), 1);
  EXPECT_TRUE(OtherCouldLock(3072, 1024));
  EXPECT_FALSE(OtherCouldLock(1024, 1024));

  ReleaseRange(stream);
  EXPECT_TRUE(OtherCouldLock(1024, 1024));
  EXPECT_EQ(clock.waited_ms, 0);
}

TEST_F(HoldRangeTest, ARangeHeldElsewhereIsWaitedForThenRefused) {
  ASSERT_TRUE(PlatformLockRange(other, 0, 1024));
  EXPECT_FALSE(HoldRange(stream, 512, 1024));
  EXPECT_EQ(clock.waited_ms, 60 * 1000);
  EXPECT_TRUE(stream->LockRefused);
  EXPECT_EQ(stream->HeldLength, 0);
  PlatformUnlockRange(other, 0, 1024);
  EXPECT_TRUE(HoldRange(stream, 512, 1024));
  ReleaseRange(stream);
}
