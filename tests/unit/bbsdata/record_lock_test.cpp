// USERS.DAT shared with another node: a record lock held by another open of the file (a
// second descriptor of this process, or a child process) makes Read wait for that record
// only, has it soon after it is let go, gives up after the minute of retries, and a
// TBLeaveLocked pair or a held range keeps the record locked from its read to its write,
// also across a reopen after a failed transfer. Reads lock shared, so another reader
// holds none of them up; a pass through chunks locks each chunk only while reading it, and
// a record another holds is waited for alone. Time moves on the fake clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "bbsdata/record_chunks.h"
#include "bbsdata/users.h"
#include "platform/files.h"
#include "platform/syscalls.h"
#include "tests/support/error_capture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// The other node: holds, releases and probes locks on the file.
struct Holder {
  virtual ~Holder() = default;
  virtual void Lock(int64_t start, int64_t length) = 0;
  virtual void LockShared(int64_t start, int64_t length) = 0;  // as a reader does
  virtual void Release() = 0;
  // Whether the range could be locked now (and is left unlocked).
  virtual bool CouldLock(int64_t start, int64_t length) = 0;
};

int OpenShared(const std::string &path) {
  return PlatformOpenFile(path.c_str(), PlatformOpenRead | PlatformOpenWrite, kPlatformDenyNone);
}

struct SecondDescriptor : Holder {
  explicit SecondDescriptor(const std::string &path) : fd(OpenShared(path)) {}
  ~SecondDescriptor() override { PlatformCloseFile(fd); }
  void Lock(int64_t s, int64_t l) override {
    ASSERT_TRUE(PlatformLockRange(fd, s, l));
    start = s;
    length = l;
  }
  void LockShared(int64_t s, int64_t l) override {
    ASSERT_TRUE(PlatformLockRange(fd, s, l, true));
    start = s;
    length = l;
  }
  void Release() override { PlatformUnlockRange(fd, start, length); }
  bool CouldLock(int64_t s, int64_t l) override {
    bool ok = PlatformLockRange(fd, s, l);
    if (ok) PlatformUnlockRange(fd, s, l);
    return ok;
  }
  int fd;
  int64_t start = 0, length = 0;
};

// A child process that obeys commands on a pipe and answers each with one byte.
struct ChildProcess : Holder {
  struct Command {
    char op;  // L lock, S shared lock, U release, T try, Q quit
    int64_t start, length;
  };
  explicit ChildProcess(const std::string &path) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) abort();
    pid = fork();
    if (pid == 0) {
      int fd = OpenShared(path);
      Command c{};
      int64_t held_start = 0, held_length = 0;
      while (read(down[0], &c, sizeof c) == sizeof c) {
        char answer = 'n';
        if ((c.op == 'L' || c.op == 'S') && PlatformLockRange(fd, c.start, c.length, c.op == 'S')) {
          held_start = c.start;
          held_length = c.length;
          answer = 'y';
        } else if (c.op == 'U') {
          answer = PlatformUnlockRange(fd, held_start, held_length) ? 'y' : 'n';
        } else if (c.op == 'T' && PlatformLockRange(fd, c.start, c.length)) {
          PlatformUnlockRange(fd, c.start, c.length);
          answer = 'y';
        }
        if (write(up[1], &answer, 1) != 1 || c.op == 'Q') break;
      }
      _exit(0);
    }
    to_child = down[1];
    from_child = up[0];
    close(down[0]);
    close(up[1]);
  }
  ~ChildProcess() override {
    Ask({'Q', 0, 0});
    waitpid(pid, nullptr, 0);
    close(to_child);
    close(from_child);
  }
  bool Ask(Command c) {
    char answer = 0;
    if (write(to_child, &c, sizeof c) != sizeof c || read(from_child, &answer, 1) != 1) return false;
    return answer == 'y';
  }
  void Lock(int64_t s, int64_t l) override { ASSERT_TRUE(Ask({'L', s, l})); }
  void LockShared(int64_t s, int64_t l) override { ASSERT_TRUE(Ask({'S', s, l})); }
  void Release() override { Ask({'U', 0, 0}); }
  bool CouldLock(int64_t s, int64_t l) override { return Ask({'T', s, l}); }
  pid_t pid;
  int to_child, from_child;
};

Holder *other = nullptr;
int64_t release_at = -1;  // the clock's time at which the other node lets go; -1: never

void ReleaseInTime(FakeClock &clock) {
  if (release_at >= 0 && clock.Milliseconds() >= release_at) {
    other->Release();
    release_at = -1;
  }
}

constexpr int64_t kRecord = sizeof(USERSDATA);

struct RecordLocks : ::testing::TestWithParam<bool> {
  void SetUp() override {
    snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", dir.path.c_str());
    std::string users;
    for (char c : {'1', '2', '3'}) users += std::string(kRecord, c);
    path = dir.Write("mwork/users.dat", users);
    IsShare = 1;
    TBLeaveLocked = 0;
    TBUsers_Dat.Open();
    if (GetParam()) holder = std::make_unique<ChildProcess>(path);
    else holder = std::make_unique<SecondDescriptor>(path);
    other = holder.get();
    clock.on_delay = ReleaseInTime;
    PlatformClearFaults();
  }
  void TearDown() override {
    TBUsers_Dat.Close();
    holder.reset();
    other = nullptr;
    release_at = -1;
    IsShare = 0;
    TBLeaveLocked = 0;
    PlatformClearFaults();
  }
  char FirstByte() const { return TBUsers_Dat.Data.Name[0]; }

  TempDir dir;
  std::string path;
  FakeClock clock;
  ErrorCapture errors;
  std::unique_ptr<Holder> holder;
};

}  // namespace

TEST_P(RecordLocks, ReadWaitsForALockedRecordWhileOthersStayReadable) {
  holder->Lock(kRecord, kRecord);
  TBUsers_Dat.Read(1);
  EXPECT_EQ(FirstByte(), '1');
  TBUsers_Dat.Read(3);
  EXPECT_EQ(FirstByte(), '3');
  EXPECT_EQ(clock.waited_ms, 0);
  // Let go after t: had within an eighth of t more (the pauses follow the holder).
  for (int64_t t : {3, 300, 5000}) {
    SCOPED_TRACE(t);
    holder->Lock(kRecord, kRecord);
    clock.waited_ms = 0;
    release_at = clock.Milliseconds() + t;
    TBUsers_Dat.Read(2);
    EXPECT_EQ(FirstByte(), '2');
    EXPECT_GE(clock.waited_ms, t);
    EXPECT_LE(clock.waited_ms, t + t / 8 + 2);
  }
  EXPECT_TRUE(errors.messages.empty());
}

TEST_P(RecordLocks, GivesUpAfterAMinuteWhenTheLockIsNeverReleased) {
  holder->Lock(kRecord, kRecord);
  TBUsers_Dat.Read(3);
  int64_t locks = PlatformCallCount(PlatformCall::Lock);
  TBUsers_Dat.Read(2);
  EXPECT_EQ(FirstByte(), '3') << "the buffer keeps what it held";
  EXPECT_EQ(clock.waited_ms, 60000);
  // Quick at first, then a second apart: the last minute's attempts about a second apart.
  EXPECT_LT(PlatformCallCount(PlatformCall::Lock) - locks, 200);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0],
            "Unable to read record 2 of " + std::string(TBUsers_Dat.FileName) + " (locked by another program)");
  memset(TBUsers_Dat.Data.Name, 'W', 10);
  TBUsers_Dat.Write(2);
  EXPECT_EQ(errors.messages.size(), 2u);
  EXPECT_EQ(dir.Read("mwork/users.dat").substr(kRecord, kRecord), std::string(kRecord, '2'));
}

TEST_P(RecordLocks, LeaveLockedKeepsTheRecordLockedFromTheReadToTheWrite) {
  TBLeaveLocked = 1;
  TBUsers_Dat.Read(2);
  EXPECT_FALSE(holder->CouldLock(kRecord, kRecord));
  EXPECT_FALSE(holder->CouldLock(2 * kRecord - 1, 1));
  EXPECT_TRUE(holder->CouldLock(0, kRecord));
  EXPECT_TRUE(holder->CouldLock(2 * kRecord, kRecord));
  TBUsers_Dat.Data.SecurityLevel = 100;
  ApplyWriteRule(TBUsers_Dat.Data);
  TBUsers_Dat.Write(2);
  EXPECT_EQ(TBLeaveLocked, 0);
  EXPECT_TRUE(holder->CouldLock(kRecord, kRecord));
  std::string record = dir.Read("mwork/users.dat").substr(kRecord, kRecord);
  EXPECT_EQ(record.substr(408, 2), std::string("\x64\0", 2));
  EXPECT_EQ(record.substr(468), std::string(kRecord - 468, '\0'));
  EXPECT_EQ(clock.waited_ms, 0);
}

// A save holding record 2 meets a failed read and a failed write, each retried on a
// reopened file: the other node, trying at every pause and between the steps, never gets
// the record until the save lets it go. Without a hold, a TBLeaveLocked pairing's write
// retried the same way keeps its lock too.
TEST_P(RecordLocks, AHeldRecordStaysHeldAcrossTheReopenAfterAFailedTransfer) {
  static bool taken = false;
  taken = false;
  clock.on_delay = [](FakeClock &) { taken = taken || other->CouldLock(kRecord, kRecord); };
  for (bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held range" : "TBLeaveLocked");
    if (hold) ASSERT_TRUE(HoldRange(TBUsers_Dat.Stream, kRecord, kRecord));
    else TBLeaveLocked = 1;
    PlatformFailCall(PlatformCall::Pread, 1, EIO);
    TBUsers_Dat.Read(2);
    EXPECT_EQ(FirstByte(), hold ? '2' : 'H');
    EXPECT_FALSE(holder->CouldLock(kRecord, kRecord)) << "free after the read's reopen";
    TBUsers_Dat.Data.Name[0] = hold ? 'H' : 'L';
    PlatformFailCall(PlatformCall::Pwrite, 1, EIO);
    TBUsers_Dat.Write(2);
    if (hold) {
      EXPECT_FALSE(holder->CouldLock(kRecord, kRecord)) << "free after the write's reopen";
      ReleaseRange(TBUsers_Dat.Stream);
    }
    EXPECT_FALSE(taken) << "the other node got the record during the save";
    EXPECT_TRUE(holder->CouldLock(kRecord, kRecord)) << "still locked after the save";
    EXPECT_EQ(dir.Read("mwork/users.dat")[kRecord], hold ? 'H' : 'L');
    EXPECT_GE(clock.waited_ms, 2000) << "both transfers were retried";
    clock.waited_ms = 0;
  }
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_EQ(TBLeaveLocked, 0);
}

// The file was replaced meanwhile, and on the new one another program holds the record:
// the hold cannot be had again after the reopen, so the save stops with a message instead
// of going on unheld.
TEST_P(RecordLocks, AHoldThatCannotBeHadAgainStopsWithAMessage) {
  ASSERT_TRUE(HoldRange(TBUsers_Dat.Stream, kRecord, kRecord));
  std::string replacement = dir.Write("mwork/users.new", dir.Read("mwork/users.dat"));
  ASSERT_EQ(rename(replacement.c_str(), path.c_str()), 0);
  holder.reset();  // the other node now locks record 2 of the new file
  holder = GetParam() ? std::unique_ptr<Holder>(std::make_unique<ChildProcess>(path))
                      : std::unique_ptr<Holder>(std::make_unique<SecondDescriptor>(path));
  other = holder.get();
  holder->Lock(kRecord, kRecord);
  PlatformFailCall(PlatformCall::Pread, 1, EIO);
  TBUsers_Dat.Read(2);
  EXPECT_EQ(TBUsers_Dat.IsOpen, 0);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0],
            "Unable to lock record 2 of users.dat again after reopening it (locked by another program)");
  memset(TBUsers_Dat.Data.Name, 'W', 10);
  TBUsers_Dat.Write(2);  // closed: nothing
  EXPECT_EQ(dir.Read("mwork/users.dat").substr(kRecord, kRecord), std::string(kRecord, '2'));
}

TEST_P(RecordLocks, AnotherReaderHoldsUpNoRead) {
  holder->LockShared(0, 3 * kRecord);
  TBUsers_Dat.Read(2);
  EXPECT_EQ(FirstByte(), '2');
  RecordChunks<USERSDATA> chunks(TBUsers_Dat);
  chunks.Read(3);
  EXPECT_EQ(FirstByte(), '3');
  EXPECT_EQ(clock.waited_ms, 0);
  EXPECT_TRUE(errors.messages.empty());
}

// 200 records, the first byte of each its number's low byte. Record 70, locked by the
// other node, is changed by it and let go after 0.3 s: the pass gets the record as
// changed, after waiting for it alone; between its reads no lock of it is left, so a
// node's write waits at most for the one chunk being read.
TEST_P(RecordLocks, APassThroughChunksReadsEachRecordUnderALockAndWaitsOnlyForABusyOne) {
  constexpr int32_t kCount = 200, kBusy = 70;
  std::string users;
  for (int32_t n = 1; n <= kCount; ++n) users += std::string(kRecord, static_cast<char>(n));
  dir.Write("mwork/users.dat", users);
  static int64_t busy_at;
  static std::string users_path;
  busy_at = (kBusy - 1) * kRecord;
  users_path = path;
  holder->Lock(busy_at, kRecord);
  // A third open, another node's write: every record but the busy one free for it.
  int probe = OpenShared(path);
  auto all_free = [&] {
    bool free = true;
    for (auto [start, end] : {std::pair<int64_t, int64_t>{0, busy_at}, {busy_at + kRecord, kCount * kRecord}}) {
      free = free && PlatformLockRange(probe, start, end - start);
      PlatformUnlockRange(probe, start, end - start);
    }
    return free;
  };
  clock.on_delay = [](FakeClock &now) {
    if (release_at < 0 || now.Milliseconds() < release_at) return;
    int fd = OpenShared(users_path);
    ASSERT_EQ(PlatformWriteAt(fd, std::string(kRecord, 'C').data(), kRecord, busy_at), kRecord);
    PlatformCloseFile(fd);
    other->Release();
    release_at = -1;
  };
  release_at = 300;
  RecordChunks<USERSDATA> chunks(TBUsers_Dat);
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    chunks.Forget();
    for (int32_t i = 1; i <= kCount; ++i) {
      int32_t n = forward ? i : kCount + 1 - i;
      ASSERT_TRUE(chunks.Read(n, forward));
      EXPECT_EQ(FirstByte(), n == kBusy ? 'C' : static_cast<char>(n)) << n;
      if (forward && n < kBusy) {
        EXPECT_EQ(clock.waited_ms, 0) << n;
      }
      EXPECT_TRUE(all_free()) << "a lock left after record " << n;
      if (forward) {
        EXPECT_EQ(chunks.Length(n), kCount);
      }
    }
    EXPECT_GE(clock.waited_ms, forward ? 300 : 0);
    EXPECT_LE(clock.waited_ms, 300 + 300 / 8 + 2);
  }
  PlatformCloseFile(probe);
  EXPECT_TRUE(errors.messages.empty());
}

// The length is asked again for each chunk: records appended after the pass began are
// reached, and a record past the end reads as the record layer reads it.
TEST_P(RecordLocks, APassSeesTheFileGrowBetweenChunks) {
  RecordChunks<USERSDATA> chunks(TBUsers_Dat);
  EXPECT_EQ(chunks.Length(1), 3);
  ASSERT_TRUE(chunks.Read(3));
  dir.Write("mwork/users.dat", dir.Read("mwork/users.dat") + std::string(kRecord, '4'));
  EXPECT_EQ(chunks.Length(4), 4);
  ASSERT_TRUE(chunks.Read(4));
  EXPECT_EQ(FirstByte(), '4');
  ASSERT_TRUE(chunks.Read(9));
  EXPECT_EQ(FirstByte(), '\0');
}

INSTANTIATE_TEST_SUITE_P(OtherHolder, RecordLocks, ::testing::Values(false, true),
                         [](const auto &param_info) { return param_info.param ? "ChildProcess" : "SecondDescriptor"; });
