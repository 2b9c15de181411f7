// The shared open and its retries, the locked transfers and their exact ranges, the
// whole-file operations (text mode, locking, fsgetstring) and TBCopyFile.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "bbsdata/fileio.h"
#include "platform/files.h"
#include "platform/syscalls.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the stream layer on files in a temporary directory, with a fake clock standing in for
// waiting and injected failures for system errors. The tests share process-wide state: IsShare,
// TBLeaveLocked, the pending faults and the platform call counts, which is why the fixture resets
// the flags and faults on both sides of a test. Lock conflicts come from a second descriptor on
// the same file, and a retry shows up as milliseconds added to clock.waited_ms, so a minute's wait
// costs no real time.
struct FileIo : ::testing::Test {
  void SetUp() override {
    PlatformClearFaults();
    IsShare = 1;
    TBLeaveLocked = 0;
  }
  void TearDown() override {
    PlatformClearFaults();
    IsShare = 0;
    TBLeaveLocked = 0;
  }
  // Another open of the file, as another node would have it.
  int Other(const std::string &path) {
    // Locks belong to an open, so this descriptor conflicts with the stream even within one
    // process. The caller closes it with PlatformCloseFile.
    return PlatformOpenFile(path.c_str(), PlatformOpenRead | PlatformOpenWrite, SH_DENYNO);
  }
  FakeClock clock;
  TempDir dir;
};

}  // namespace

TEST_F(FileIo, OpenRetriesOnlyFailuresThatCanClear) {
  std::string path = dir.Write("f", "x");
  // A missing file, a directory, no permission: null at once, errno telling which.
  struct Case {
    std::string name;
    // An injected value of 0 means the path itself makes the open fail.
    int injected, expected;
  } at_once[] = {{dir.Path("missing"), 0, ENOENT},
                 {dir.Path("missing/f"), 0, ENOENT},
                 {dir.path, 0, EISDIR},
                 {path, EACCES, EACCES}};
  for (const Case &c : at_once) {
    // Only one failure is queued, so a retry after EACCES would succeed and return a stream
    // instead of null.
    if (c.injected) PlatformFailCall(PlatformCall::Open, 1, c.injected);
    errno = 0;
    // The mode asks for writing because a directory gives EISDIR only then.
    EXPECT_EQ(fsopen(c.name.c_str(), "r+b", SH_DENYNO), nullptr) << c.name;
    EXPECT_EQ(errno, c.expected) << c.name;
  }
  EXPECT_EQ(clock.waited_ms, 0);
  // Out of descriptors twice: the third attempt, milliseconds later, succeeds.
  PlatformFailCall(PlatformCall::Open, 1, EMFILE, 2);
  FSFILE *s = fsopen(path.c_str(), "rb", SH_DENYNO);
  EXPECT_NE(s, nullptr);
  EXPECT_GT(clock.waited_ms, 0);
  // Two pauses together stay under 10 ms, so the first retries come quickly.
  EXPECT_LT(clock.waited_ms, 10);
  fsclose(s);
  // For good: attempts for a minute, then null with the error.
  PlatformClearFaults();
  // The 1000 failures must outlast a minute of attempts. That holds only if pauses average over 60
  // ms, so they have to grow from the first few milliseconds.
  PlatformFailCall(PlatformCall::Open, 1, EMFILE, 1000);
  clock.waited_ms = 0;
  EXPECT_EQ(fsopen(path.c_str(), "rb", SH_DENYNO), nullptr);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(clock.waited_ms, 60000);
}

TEST_F(FileIo, TransfersLockExactlyTheirBytesAndLeaveLockedHandsTheLockToTheWrite) {
  std::string path = dir.Write("f", std::string(100, '.'));
  FSFILE *s = fsopen(path.c_str(), "r+b", SH_DENYNO);
  ASSERT_NE(s, nullptr);
  int other = Other(path);
  char record[13];
  fsseek(s, 26, SEEK_SET);
  TBLeaveLocked = 1;
  ASSERT_EQ(fsread(record, 13, 1, s), 1);
  EXPECT_EQ(TBLeaveLocked, 1) << "fsread leaves the flag alone";
  // Thirteen bytes from 26 are bytes 26 to 38. Both ends are refused to the other open, while 25
  // and 39, just outside, are granted and stay locked by it.
  EXPECT_FALSE(PlatformLockRange(other, 26, 1));
  EXPECT_FALSE(PlatformLockRange(other, 38, 1));
  EXPECT_TRUE(PlatformLockRange(other, 25, 1));
  EXPECT_TRUE(PlatformLockRange(other, 39, 1));
  int64_t locks = PlatformCallCount(PlatformCall::Lock);
  fsseek(s, 26, SEEK_SET);
  record[0] = 'W';
  ASSERT_EQ(fswrite(record, 13, 1, s), 1);
  // The count covers unlocks as well as locks, so one more call is the release alone.
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock), locks + 1) << "no lock taken, one released";
  EXPECT_EQ(TBLeaveLocked, 0);
  // With 25 and 39 already taken, the other open now holds 25 to 39, which overlaps the 30 to 42
  // asked for next.
  EXPECT_TRUE(PlatformLockRange(other, 26, 13));
  EXPECT_EQ(dir.Read("f")[26], 'W');
  // Held by the other open: fsread tries for a minute, then moves nothing.
  fsseek(s, 30, SEEK_SET);
  EXPECT_EQ(fsread(record, 13, 1, s), 0);
  EXPECT_TRUE(s->LockRefused);
  // The total also shows that the earlier read and write did not wait at all.
  EXPECT_EQ(clock.waited_ms, 60000);
  // A write that gives up leaves TBLeaveLocked as it was.
  TBLeaveLocked = 0;
  EXPECT_EQ(fswrite(record, 13, 1, s), 0);
  // Had the write gone through, record[0], still 'W', would be at byte 30.
  EXPECT_EQ(dir.Read("f")[30], '.');
  PlatformCloseFile(other);
  fsclose(s);
}

TEST_F(FileIo, WithoutSharingNoLockCallIsEverMade) {
  IsShare = 0;
  std::string path = dir.Write("f", "line one\nline two\n");
  FSFILE *s = fsopen(path.c_str(), "r+b", SH_DENYNO);
  int other = Other(path);
  ASSERT_TRUE(PlatformLockRange(other, 0, 100));
  // Counted after the other open's own lock, so any difference comes from the stream.
  int64_t locks = PlatformCallCount(PlatformCall::Lock);
  char buffer[64];
  EXPECT_EQ(fsread(buffer, 4, 1, s), 1);
  TBLeaveLocked = 1;
  EXPECT_EQ(fswrite(buffer, 4, 1, s), 1);
  EXPECT_EQ(TBLeaveLocked, 0) << "only fswrite clears it";
  EXPECT_NE(fsgets(buffer, sizeof buffer, s), nullptr);
  EXPECT_EQ(fsputs("x", s), 0);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock), locks);
  EXPECT_EQ(clock.waited_ms, 0);
  PlatformCloseFile(other);
  fsclose(s);
}

TEST_F(FileIo, WholeFileOperationsLockTheFileAsItIsAndNeverAnEmptyOne) {
  std::string path = dir.Write("f", "abc");
  std::string empty = dir.Write("e", "");
  FSFILE *s = fsopen(path.c_str(), "r+b", SH_DENYNO);
  FSFILE *e = fsopen(empty.c_str(), "r+b", SH_DENYNO);
  int64_t locks = PlatformCallCount(PlatformCall::Lock);
  char buffer[16];
  EXPECT_EQ(fsgets(buffer, sizeof buffer, e), nullptr);
  EXPECT_EQ(fsputs("grown", e), 0);
  // The range is the file's size before the operation. At size 0 there is nothing to lock, even
  // for the fsputs that grows the file.
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock), locks);
  int other = Other(path);
  ASSERT_TRUE(PlatformLockRange(other, 2, 1));  // the last byte of the file
  EXPECT_EQ(fsgetc(s), -1);
  EXPECT_EQ(fsputc('x', s), -1);
  EXPECT_EQ(fsgets(buffer, sizeof buffer, s), nullptr);
  EXPECT_EQ(fsputs("x", s), -1);
  EXPECT_EQ(fsprintf(s, "%d", 1), -1);
  buffer[0] = 'q';
  // A refused fsgetstring returns the buffer holding an empty string, not null, so its result
  // alone does not show the refusal.
  EXPECT_EQ(fsgetstring(buffer, 8, s), buffer);
  EXPECT_EQ(buffer[0], '\0');
  // Six refused operations, each waiting its own full minute.
  EXPECT_EQ(clock.waited_ms, 6 * 60000);
  // Bytes appended lie outside the range locked; the lock ends with each operation.
  ASSERT_TRUE(PlatformUnlockRange(other, 2, 1));
  ASSERT_TRUE(PlatformLockRange(other, 3, 10));
  fsseek(s, 0, SEEK_END);
  // The range locked is bytes 0 to 2, so writing bytes 3 to 5 succeeds although the other open
  // holds 3 to 12.
  EXPECT_EQ(fsputs("def", s), 0);
  EXPECT_TRUE(PlatformLockRange(other, 0, 3));
  EXPECT_EQ(dir.Read("f"), "abcdef");
  PlatformCloseFile(other);
  fsclose(s);
  fsclose(e);
}

TEST_F(FileIo, TextModeFoldsCrLfOnReadingAndWritesLfAsCrLf) {
  std::string path = dir.Write("t", "one\r\ntwo\rthree\n\x1Agone\r\n");
  struct Case {
    const char *mode;
    std::vector<std::string> lines;
  } cases[] = {
      {"rt", {"one\n", "two\rthree\n"}},
      {"r", {"one\n", "two\rthree\n"}},
      {"rb", {"one\r\n", "two\rthree\n", "\x1Agone\r\n"}},
  };
  for (const Case &c : cases) {
    FSFILE *s = fsopen(path.c_str(), c.mode, SH_DENYWR);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> lines;
    char line[255];
    while (fsgets(line, sizeof line, s)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.mode;
    EXPECT_TRUE(fseof(s));
    fsclose(s);
  }
  FSFILE *w = fsopen(dir.Path("w").c_str(), "wt", SH_DENYNO);
  EXPECT_EQ(fsputs("a\nb", w), 0);
  // The result counts the three characters formatted, not the four bytes stored once LF becomes CR
  // LF.
  EXPECT_EQ(fsprintf(w, "%d\n", 42), 3);
  EXPECT_EQ(fsputc('\n', w), '\n');
  fsclose(w);
  EXPECT_EQ(dir.Read("w"), "a\r\nb42\r\n\r\n");
  FSFILE *a = fsopen(dir.Path("w").c_str(), "ab", SH_DENYNO);
  fsseek(a, 0, SEEK_SET);
  EXPECT_EQ(fsputs("end\n", a), 0) << "append mode writes at the end wherever the position is";
  fsclose(a);
  EXPECT_EQ(dir.Read("w"), "a\r\nb42\r\n\r\nend\n");
  // A line longer than n - 1 arrives in pieces.
  FSFILE *r = fsopen(dir.Write("long", "abcdefgh\n").c_str(), "rt", SH_DENYNO);
  char piece[4];
  std::vector<std::string> pieces;
  while (fsgets(piece, sizeof piece, r)) pieces.push_back(piece);
  // A 4-byte buffer takes three characters and the NUL, and the newline arrives only with the last
  // piece.
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def", "gh\n"}));
  fsclose(r);
}

TEST_F(FileIo, GetStringReadsToTheNulAndReturnsItsEnd) {
  // The explicit length of 7 keeps the embedded NUL from ending the string early.
  std::string path = dir.Write("s", std::string("AB\0CDEF", 7));
  FSFILE *s = fsopen(path.c_str(), "rb", SH_DENYNO);
  char buffer[16];
  EXPECT_EQ(fsgetstring(buffer, 10, s), buffer + 2);
  EXPECT_EQ(std::string(buffer), "AB");
  // The limit excludes the terminator, so the buffer needs n + 1 bytes. Reading resumes at 'C'
  // because the previous call consumed the NUL.
  EXPECT_EQ(fsgetstring(buffer, 2, s), buffer + 2) << "n bytes at most, then the NUL";
  EXPECT_EQ(std::string(buffer), "CD");
  EXPECT_EQ(fsgetstring(buffer, 4, s), buffer + 4) << "the end of the file reads as 0xFF";
  EXPECT_EQ(std::string(buffer), "EF\xFF\xFF");
  fsclose(s);
}

TEST_F(FileIo, CopyFileMovesBlocksOf16384AndKeepsTheStamp) {
  struct Case {
    size_t size;
    int64_t writes;
  } cases[] = {{40000, 3}, {16384, 1}, {0, 0}};
  for (const Case &c : cases) {
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7);
    std::string source = dir.Write("source", bytes);
    int fd = PlatformOpenFile(source.c_str(), PlatformOpenRead, SH_DENYNO);
    PlatformSetFileTime(fd, {800000000, 0});
    PlatformCloseFile(fd);
    dir.Write("copy", "old contents, longer than some");
    // Restarts the call counts, so only this copy's writes are counted.
    PlatformClearFaults();
    TBCopyFile(source.c_str(), dir.Path("copy").c_str());
    EXPECT_EQ(PlatformCallCount(PlatformCall::Pwrite), c.writes) << c.size;
    // Compared inside EXPECT_TRUE so that a mismatch prints a size rather than the contents. The
    // empty case also shows that the old contents are truncated.
    EXPECT_TRUE(dir.Read("copy") == bytes) << dir.Read("copy").size();
    fd = PlatformOpenFile(dir.Path("copy").c_str(), PlatformOpenRead, SH_DENYNO);
    PlatformFileTime stamp;
    ASSERT_TRUE(PlatformGetFileTime(fd, stamp));
    EXPECT_EQ(stamp.seconds, 800000000);
    PlatformCloseFile(fd);
  }
  // A failing block ends the copy where it got.
  std::string source = dir.Write("source", std::string(40000, 's'));
  PlatformFailCall(PlatformCall::Pwrite, 2, ENOSPC);
  TBCopyFile(source.c_str(), dir.Path("copy").c_str());
  EXPECT_EQ(dir.Read("copy").size(), 16384u);
  TBCopyFile(dir.Path("missing").c_str(), dir.Path("copy2").c_str());
  // A missing source leaves no empty destination behind.
  EXPECT_FALSE(dir.Exists("copy2"));
}

TEST_F(FileIo, ExitHookClosesEveryDescriptorOnceAndLeavesTheObjects) {
  std::string path = dir.Write("f", "x");
  FSFILE *a = fsopen(path.c_str(), "rb", SH_DENYNO);
  FSFILE *b = fsopen(path.c_str(), "rb", SH_DENYNO);
  PlatformClearFaults();
  fscloseall();
  EXPECT_EQ(PlatformCallCount(PlatformCall::Close), 2);
  EXPECT_EQ(a->Fd, -1);
  // The objects outlive fscloseall and still need fsclose, which skips the system close once Fd is
  // -1. A second close could hit an unrelated file that reused the number.
  fsclose(a);
  fsclose(b);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Close), 2);
  EXPECT_EQ(TBFileExist(path.c_str()), 1);
  EXPECT_EQ(TBFileExist(dir.Path("nothing").c_str()), 0);
}
