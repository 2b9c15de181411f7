// WHOSON.DAT's character ring: the wrap from index 1023, characters above 127, the
// bytes the operations must keep or clear, heads and tails out of range, nodes without
// a record, and the record's lock released after every read-and-write.
#include <gtest/gtest.h>

#include "bbsdata/fileio.h"
#include "bbsdata/whoson.h"
#include "platform/files.h"
#include "platform/syscalls.h"
#include "tests/support/fake_clock.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

// Keeps the expected records in nodes and the actual ones in the file. Tests change the file
// through TBWhoson_Dat and compare it with the untouched copies.
struct WhosonTest : ::testing::Test {
  BbsDir bbs;
  std::vector<WHOSONDATA> nodes = std::vector<WHOSONDATA>(4);
  void SetUp() override {
    // Each node gets its own non-zero filler, 0x30 for node 1 up to 0x33 for node 4, so a stray
    // write, a cleared byte or a mixed-up record shows.
    for (size_t i = 0; i < nodes.size(); ++i) std::memset(&nodes[i], static_cast<int>(0x30 + i), sizeof nodes[i]);
  }
  void TearDown() override { TBWhoson_Dat.Close(); }
  // Node numbers start at 1. The whole file is rewritten from nodes, which discards what earlier
  // operations wrote. The head is the index written next and the tail the index read next, so
  // equal values mean an empty ring.
  void Store(int node, int16_t head, int16_t tail) {
    nodes[node - 1].CharHead = head;
    nodes[node - 1].CharTail = tail;
    bbs.SetRecords("MWORK/WHOSON.DAT", nodes);
    TBWhoson_Dat.Open();
  }
  // Reads the file itself, not TBWhoson_Dat's buffer, so a change that was never written would be
  // noticed.
  WHOSONDATA Node(int node) { return bbs.Record<WHOSONDATA>("MWORK/WHOSON.DAT", node); }
};

TEST_F(WhosonTest, AnEmptyRingReadsNothingAndChangesNothing) {
  Store(2, 5, 5);
  std::vector<uint8_t> before = bbs.Bytes("MWORK/WHOSON.DAT");
  EXPECT_EQ(TBWhoson_Dat.kbhit(2), 0);
  EXPECT_EQ(TBWhoson_Dat.getch(2), -1);
  // A write would have zeroed the Reserved bytes, which hold filler here. Equality therefore shows
  // that nothing was written at all.
  EXPECT_EQ(bbs.Bytes("MWORK/WHOSON.DAT"), before);
}

TEST_F(WhosonTest, CharactersWrapFromTheLastIndexAndKeepTheOtherBytes) {
  Store(3, 1023, 1023);
  WHOSONDATA before = Node(3);
  TBWhoson_Dat.puts(3, "AB");
  WHOSONDATA after = Node(3);
  EXPECT_EQ(after.CharBuffer[1023], 'A');
  EXPECT_EQ(after.CharBuffer[0], 'B');
  // The head went from 1023 to 0 to 1. Adding 0 gives EXPECT_EQ an int value, since it takes its
  // arguments by reference and a packed field cannot be bound that way.
  EXPECT_EQ(after.CharHead + 0, 1);
  EXPECT_EQ(TBWhoson_Dat.kbhit(3), 1);
  EXPECT_EQ(TBWhoson_Dat.getch(3), 65);
  EXPECT_EQ(TBWhoson_Dat.getch(3), 66);
  EXPECT_EQ(TBWhoson_Dat.getch(3), -1);
  after = Node(3);
  EXPECT_EQ(after.CharTail + 0, 1);
  EXPECT_EQ(std::memcmp(after.NotInterpreted0, before.NotInterpreted0, sizeof before.NotInterpreted0), 0);
  EXPECT_EQ(std::memcmp(after.NotInterpreted1085, before.NotInterpreted1085, sizeof before.NotInterpreted1085), 0);
  // These bytes held the filler 0x32 before, so zeros prove that the write clears them.
  EXPECT_EQ(std::vector<uint8_t>(after.Reserved, after.Reserved + sizeof after.Reserved),
            std::vector<uint8_t>(sizeof after.Reserved, 0));
  WHOSONDATA other = Node(2);
  EXPECT_EQ(std::memcmp(&other, &nodes[1], sizeof other), 0);  // other nodes untouched
}

TEST_F(WhosonTest, HighCharactersComeBackAsUnsigned) {
  Store(1, 10, 10);
  // 0x1E9 cut to 8 bits is 0xE9, or 233. Read back as a signed char it would be -23, and 0xFF
  // would look like the -1 of an empty ring.
  TBWhoson_Dat.putch(1, 0x1E9);  // only the low 8 bits are sent
  EXPECT_EQ(TBWhoson_Dat.getch(1), 233);
}

TEST_F(WhosonTest, HeadAndTailOutOfRangeAreTakenModuloTheRing) {
  // 1031 and -1017 both reduce to 7. The % operator alone would leave -1017 negative, so the
  // result has to be brought into 0 to 1023.
  Store(1, 1024 + 7, -1024 + 7);  // both 7: empty
  EXPECT_EQ(TBWhoson_Dat.kbhit(1), 0);
  Store(1, 2000, -3);  // head 976, tail 1021
  TBWhoson_Dat.putch(1, 'x');
  WHOSONDATA after = Node(1);
  EXPECT_EQ(after.CharBuffer[976], 'x');
  // The stored head is the reduced one plus 1, not 2001.
  EXPECT_EQ(after.CharHead + 0, 977);
  // From tail 1021 to head 977 the ring is nearly full, so the oldest character is node 1's filler
  // and not the 'x' just sent.
  EXPECT_EQ(TBWhoson_Dat.getch(1), nodes[0].CharBuffer[1021]);
  EXPECT_EQ(Node(1).CharTail + 0, 1022);
}

// The file has four records: node 9 lies past its end, and 0 and -2 lie before the first. Sending
// to a missing node must not extend the file.
TEST_F(WhosonTest, NodesWithoutARecordHaveNothingAndGetNothing) {
  Store(1, 0, 0);
  std::vector<uint8_t> before = bbs.Bytes("MWORK/WHOSON.DAT");
  EXPECT_EQ(TBWhoson_Dat.kbhit(9), 0);
  EXPECT_EQ(TBWhoson_Dat.getch(9), -1);
  EXPECT_EQ(TBWhoson_Dat.getch(0), -1);
  TBWhoson_Dat.putch(0, 'a');
  TBWhoson_Dat.puts(-2, "abc");
  EXPECT_EQ(bbs.Bytes("MWORK/WHOSON.DAT"), before);
  EXPECT_EQ(TBLeaveLocked, 0);
}

TEST_F(WhosonTest, TheRecordIsUnlockedAfterEveryOperation) {
  int16_t saved = IsShare;
  IsShare = 1;
  Store(2, 0, 0);
  // A second descriptor plays another node. It can lock the record only when TBWhoson_Dat holds no
  // lock on it.
  int other = PlatformOpenFile(bbs.Path("MWORK/WHOSON.DAT").c_str(), PlatformOpenRead | PlatformOpenWrite, SH_DENYNO);
  ASSERT_GE(other, 0);
  // One lock taken by the read and released by the write: nothing in between unlocked.
  int64_t locks = PlatformCallCount(PlatformCall::Lock);
  TBWhoson_Dat.putch(2, 'a');
  // The counter takes in both the lock and its release, so one read-and-write pair adds 2.
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock) - locks, 2);
  EXPECT_TRUE(PlatformLockRange(other, sizeof(WHOSONDATA), sizeof(WHOSONDATA)));
  // This probe lock must go before the getch below, which needs the same record.
  PlatformUnlockRange(other, sizeof(WHOSONDATA), sizeof(WHOSONDATA));
  locks = PlatformCallCount(PlatformCall::Lock);
  EXPECT_EQ(TBWhoson_Dat.getch(2), 'a');
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock) - locks, 4);  // kbhit's read, then the pair
  EXPECT_TRUE(PlatformLockRange(other, sizeof(WHOSONDATA), sizeof(WHOSONDATA)));
  EXPECT_EQ(TBLeaveLocked, 0);
  PlatformCloseFile(other);
  IsShare = saved;
}

// At namespace scope, so that the lambda given to on_delay can reach it without a capture.
int holder = -1;  // the other node's descriptor, released at the first wait

TEST_F(WhosonTest, ASenderWaitsWhileTheRecordIsHeld) {
  int16_t saved = IsShare;
  IsShare = 1;
  Store(2, 0, 0);
  holder = PlatformOpenFile(bbs.Path("MWORK/WHOSON.DAT").c_str(), PlatformOpenRead | PlatformOpenWrite, SH_DENYNO);
  ASSERT_TRUE(PlatformLockRange(holder, sizeof(WHOSONDATA), sizeof(WHOSONDATA)));
  FakeClock clock;
  // Must be set before putch: the lock is let go from inside the sender's own wait, and nothing
  // else would free the record.
  clock.on_delay = [](FakeClock &) { PlatformUnlockRange(holder, sizeof(WHOSONDATA), sizeof(WHOSONDATA)); };
  TBWhoson_Dat.putch(2, 'z');
  // A wait above zero shows that the sender really met the lock and did not write past it.
  EXPECT_GT(clock.waited_ms, 0);
  EXPECT_LT(clock.waited_ms, 10) << "a lock let go at once is had within milliseconds";
  EXPECT_EQ(Node(2).CharBuffer[0], 'z');
  PlatformCloseFile(holder);
  IsShare = saved;
}

}  // namespace
