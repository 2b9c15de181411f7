// Files and locks: OFD byte-range locks between two opens of one process and against a
// child process, close-on-exec, directories refused, the positioned transfers under
// faults from the system-call table, the file operations on DOS paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/syscalls.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the platform's file calls on real files in a temporary directory and checks results, errno
// and the bytes left on disk. Descriptors come from OpenRw or a direct open, and the tests close
// them themselves. Some tests first plant faults in the system-call table, which choose by number
// the call that fails or transfers too little. That table is shared by the whole process, so it is
// cleared before and after each test.
struct FilesTest : ::testing::Test {
  void SetUp() override { PlatformClearFaults(); }
  void TearDown() override { PlatformClearFaults(); }
  int OpenRw(const std::string &path) {
    return PlatformOpenFile(path.c_str(), PlatformOpenRead | PlatformOpenWrite, kPlatformDenyNone);
  }
  TempDir dir;
};

}  // namespace

TEST_F(FilesTest, LocksConflictBetweenTwoOpensOfOneProcess) {
  std::string path = dir.Write("data", std::string(100, 'x'));
  // Traditional fcntl locks belong to the process, so two opens within it would never conflict.
  // The refusals below show that a lock belongs to its open.
  int a = OpenRw(path), b = OpenRw(path);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Offset and length: this holds bytes 10 to 19. The refused requests each touch one end, byte 19
  // and byte 10, and the granted ones stop just short of it.
  ASSERT_TRUE(PlatformLockRange(a, 10, 10));
  EXPECT_TRUE(PlatformLockRange(a, 10, 10)) << "the holder may lock its own range again";
  EXPECT_FALSE(PlatformLockRange(b, 19, 1));
  EXPECT_FALSE(PlatformLockRange(b, 0, 11));
  EXPECT_TRUE(PlatformLockRange(b, 20, 5)) << "the range ends before byte 20";
  EXPECT_TRUE(PlatformLockRange(b, 0, 10));
  EXPECT_TRUE(PlatformLockRange(b, 200, 10)) << "past the end of the file";
  ASSERT_TRUE(PlatformUnlockRange(a, 10, 10));
  EXPECT_TRUE(PlatformLockRange(b, 10, 10));
  PlatformCloseFile(a);
  PlatformCloseFile(b);
}

// An unlock that keeps failing leaves the descriptor one way out: a fresh open of its own
// in the same number, with the old one's access mode and appending, and no lock.
TEST_F(FilesTest, DroppingLocksKeepsTheDescriptorAndItsWayOfWriting) {
  std::string path = dir.Write("data", std::string(100, 'x'));
  int a = PlatformOpenFile(path.c_str(), PlatformOpenWrite | PlatformOpenAppend, kPlatformDenyNone), b = OpenRw(path);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_TRUE(PlatformLockRange(a, 0, 50));
  EXPECT_FALSE(PlatformLockRange(b, 10, 1));
  ASSERT_TRUE(PlatformDropLocks(a));
  // b can take the whole range only if a kept no part of its lock.
  EXPECT_TRUE(PlatformLockRange(b, 0, 50));
  // The result is the end of the file after the write, 100 + 3.
  EXPECT_EQ(PlatformAppend(a, "end", 3), 103) << "still appending";
  EXPECT_EQ(dir.Read("data"), std::string(100, 'x') + "end");
  PlatformCloseFile(a);
  PlatformCloseFile(b);
}

TEST_F(FilesTest, LocksConflictWithAChildProcessUntilItReleases) {
  std::string path = dir.Write("data", std::string(100, 'x'));
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t child = fork();
  if (child == 0) {
    // The child opens the file for itself after the fork. An open inherited from the parent would
    // share its locks and never conflict.
    int fd = OpenRw(path);
    char c = PlatformLockRange(fd, 50, 10) ? 'L' : 'F';
    (void)!write(from_child[1], &c, 1);
    (void)!read(to_child[0], &c, 1);
    PlatformUnlockRange(fd, 50, 10);
    (void)!write(from_child[1], "U", 1);
    (void)!read(to_child[0], &c, 1);
    // _exit ends the child without running destructors or exit handlers that belong to the
    // parent's test run.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(from_child[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  // The child's L has arrived, so its lock on bytes 50 to 59 is in place before the parent tries
  // byte 55.
  int fd = OpenRw(path);
  EXPECT_FALSE(PlatformLockRange(fd, 55, 1));
  EXPECT_TRUE(PlatformLockRange(fd, 60, 1));
  ASSERT_EQ(write(to_child[1], "r", 1), 1);
  ASSERT_EQ(read(from_child[0], &c, 1), 1);
  // The child is still alive, waiting for the q, so the range is free because of its unlock and
  // not because it exited.
  EXPECT_TRUE(PlatformLockRange(fd, 55, 1));
  ASSERT_EQ(write(to_child[1], "q", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  PlatformCloseFile(fd);
}

TEST_F(FilesTest, OpensAreCloseOnExecAndNeverOfADirectory) {
  std::string path = dir.Write("sub/data", "abc");
  int fd = OpenRw(path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  PlatformCloseFile(fd);
  // The system itself lets a directory be opened for reading only, so that case needs a refusal of
  // its own, with the same EISDIR as for writing.
  for (int flags : {int{PlatformOpenRead}, PlatformOpenRead | PlatformOpenWrite}) {
    errno = 0;
    EXPECT_EQ(PlatformOpenFile(dir.Path("sub").c_str(), flags, kPlatformDenyNone), -1);
    EXPECT_EQ(errno, EISDIR);
  }
  errno = 0;
  EXPECT_EQ(PlatformOpenFile(dir.Path("missing").c_str(), PlatformOpenRead, kPlatformDenyNone), -1);
  EXPECT_EQ(errno, ENOENT);
  dir.Write("DOOR.CFG", "TRIBBS\r\n");
  FILE *config = PlatformOpenRegularFile(dir.Path("DOOR.CFG").c_str());
  ASSERT_NE(config, nullptr);
  EXPECT_TRUE(fcntl(fileno(config), F_GETFD) & FD_CLOEXEC);
  // Reads through the returned stream must block as usual, so no non-blocking flag may be left on
  // it.
  EXPECT_FALSE(fcntl(fileno(config), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(fgetc(config), 'T');
  fclose(config);
}

// The start-up's files: what is no regular file is refused at once, without waiting in
// the open (a FIFO with no writer) or reading without end (a device).
TEST_F(FilesTest, OnlyARegularFileOpensAsTheSysopsOwn) {
  ASSERT_EQ(mkfifo(dir.Path("FIFO").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("DIR"));
  std::filesystem::create_symlink("/dev/zero", dir.Path("ZERO"));
  // Links are judged by what they lead to, here a FIFO and above a device.
  std::filesystem::create_symlink(dir.Path("FIFO"), dir.Path("TOFIFO"));
  for (std::string path :
       {dir.Path("FIFO"), dir.Path("DIR"), dir.Path("ZERO"), dir.Path("TOFIFO"), std::string("/dev/zero")}) {
    errno = 0;
    EXPECT_EQ(PlatformOpenRegularFile(path.c_str()), nullptr) << path;
    EXPECT_EQ(errno, EINVAL) << path;
  }
  errno = 0;
  EXPECT_EQ(PlatformOpenRegularFile(dir.Path("MISSING").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesTest, TransfersRideOutInterruptionsAndShortTransfers) {
  std::string path = dir.Write("data", std::string(64, '.'));
  int fd = OpenRw(path);
  std::string record(40, 'R');
  // The first call is interrupted and repeated, the second moves 7 bytes, and the loop must write
  // the other 33 to reach 40.
  PlatformFailCall(PlatformCall::Pwrite, 1, EINTR);
  PlatformShortCall(PlatformCall::Pwrite, 2, 7);
  EXPECT_EQ(PlatformWriteAt(fd, record.data(), record.size(), 10), 40);
  EXPECT_EQ(dir.Read("data"), std::string(10, '.') + record + std::string(14, '.'));
  char buffer[40];
  // Five reads in a row give 3 bytes each, so 15 arrive in pieces before the remaining 25.
  PlatformShortCall(PlatformCall::Pread, 1, 3, 5);
  EXPECT_EQ(PlatformReadAt(fd, buffer, sizeof buffer, 10), 40);
  EXPECT_EQ(std::string(buffer, 40), record);
  // Past the end the read stops short with errno 0; an I/O error stops it with errno.
  EXPECT_EQ(PlatformReadAt(fd, buffer, sizeof buffer, 50), 14);
  EXPECT_EQ(errno, 0);
  // The number counts from when the fault is set: earlier reads do not matter, and the next one
  // fails.
  PlatformFailCall(PlatformCall::Pread, 1, EIO);
  EXPECT_EQ(PlatformReadAt(fd, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(errno, EIO);
  PlatformFailCall(PlatformCall::Pwrite, 2, ENOSPC);
  PlatformShortCall(PlatformCall::Pwrite, 1, 5);
  // Five bytes were written before the disk was full. The count reports them, and errno says why
  // the rest is missing.
  EXPECT_EQ(PlatformWriteAt(fd, record.data(), record.size(), 0), 5);
  EXPECT_EQ(errno, ENOSPC);
  PlatformCloseFile(fd);
}

TEST_F(FilesTest, CountsCallsAndFailsTheNthOne) {
  std::string path = dir.Write("data", "x");
  int fd = OpenRw(path);
  // Cleared after the open, so that the call numbers below start at the first lock.
  PlatformClearFaults();
  // Fails two calls starting with the second. Unlocking counts as a Lock call too, so the second
  // lock and the first unlock fail and the fourth call succeeds.
  PlatformFailCall(PlatformCall::Lock, 2, EAGAIN, 2);
  EXPECT_TRUE(PlatformLockRange(fd, 0, 1));
  EXPECT_FALSE(PlatformLockRange(fd, 0, 1));
  EXPECT_FALSE(PlatformUnlockRange(fd, 0, 1));
  EXPECT_TRUE(PlatformUnlockRange(fd, 0, 1));
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock), 4);
  EXPECT_EQ(PlatformCallCount(PlatformCall::Pread), 0);
  PlatformCloseFile(fd);
}

TEST_F(FilesTest, ExistsDeleteRenameStampAndDirectoryOnDosPaths) {
  dir.Write("display/1.$$$", "gram");
  // A drive letter, backslashes and upper case must all lead to the lower-case directory on disk.
  std::string dos = "C:" + dir.path + "\\DISPLAY\\";
  EXPECT_TRUE(PlatformFileExists((dos + "1.$$$").c_str()));
  EXPECT_FALSE(PlatformFileExists((dos + "1.BBS").c_str()));
  EXPECT_TRUE(PlatformRenameFile((dos + "1.$$$").c_str(), (dos + "1.BBS").c_str()));
  EXPECT_EQ(dir.Read("display/1.BBS"), "gram");
  // The name on disk is 1.BBS; the lower-case spelling must find it as well.
  EXPECT_TRUE(PlatformDeleteFile((dos + "1.bbs").c_str()));
  EXPECT_FALSE(dir.Exists("display/1.BBS"));
  EXPECT_FALSE(PlatformDeleteFile((dos + "1.BBS").c_str()));

  int fd = OpenRw(dir.Write("stamped", "s"));
  PlatformFileTime set{1000000000, 500};
  ASSERT_TRUE(PlatformSetFileTime(fd, set));
  PlatformFileTime got;
  ASSERT_TRUE(PlatformGetFileTime(fd, got));
  EXPECT_EQ(got.seconds, set.seconds);
  EXPECT_EQ(got.nanoseconds, set.nanoseconds);
  PlatformCloseFile(fd);

  char cwd[4096];
  EXPECT_TRUE(PlatformCurrentDirectory(cwd, sizeof cwd));
  EXPECT_EQ(cwd[0], '/');
  // One byte cannot hold even "/" and its terminator, so the call must fail rather than cut the
  // path short.
  EXPECT_FALSE(PlatformCurrentDirectory(cwd, 1));
  EXPECT_TRUE(PlatformRecordLocksWork());
}
