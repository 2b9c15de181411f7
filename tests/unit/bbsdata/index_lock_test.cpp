// The name index's change lock: Insert and Replace of several instances follow one
// another. Processes renaming disjoint sets of users through one cluster at once leave
// every name exactly once; a change waits for the lock (taken at the byte past the last
// slot, and kept across a reopen of the index) and for the slots it transfers, and gives
// up as the data layer does; a rename that fails leaves the user found by one of the
// names. Waits in this process move the fake clock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "platform/files.h"
#include "platform/syscalls.h"
#include "tests/support/error_capture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hashed_name.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

constexpr int64_t kSlot = sizeof(USERSINDEX);
constexpr int64_t kChangeByte = int64_t{kIndexSlots} * kSlot;

// A name homed in the given slot.
std::string NameHomedAt(const std::string &prefix, int32_t home) { return NameWithHash(prefix, home - 1); }

// Every occupied slot of an index file's bytes: slot -> (name, user number).
std::map<int32_t, std::pair<std::string, int32_t>> Occupied(const std::vector<uint8_t> &bytes) {
  std::map<int32_t, std::pair<std::string, int32_t>> slots;
  for (size_t at = 0; at + kSlot <= bytes.size(); at += kSlot) {
    USERSINDEX slot;
    std::memcpy(&slot, bytes.data() + at, sizeof slot);
    if (slot.Name[0] != '\0')
      slots[static_cast<int32_t>(at / kSlot) + 1] = {std::string(slot.Name, strnlen(slot.Name, 61)),
                                                     slot.UserNumber + 0};
  }
  return slots;
}

// ---- Several processes at once ----

constexpr int kProcesses = 4;
constexpr int kUsersEach = 8;
constexpr int kNamesEach = 2 * kUsersEach;  // a user's next name is one no user holds
constexpr int kRenamesEach = 750;
// The names' home slots, a window across the wrap from slot 65521 to 1 that holds
// fewer slots than there are names: one cluster that every process rearranges.
constexpr int32_t kFirstHome = kIndexSlots - 23;
constexpr int32_t kHomes = 44;

struct RenameStep {
  std::string from, to;
};

struct Process {
  std::vector<std::string> names;        // kNamesEach, homed all over the window
  std::vector<RenameStep> renames;       // in order
  std::map<int32_t, std::string> final;  // user number -> the name left
};

// Each process renames its own users in turn, each to the name that has been free the
// longest of its own names.
std::vector<Process> Plan() {
  std::vector<Process> plan(kProcesses);
  for (int k = 0; k < kProcesses; ++k) {
    Process &p = plan[k];
    for (int j = 0; j < kNamesEach; ++j) {
      int32_t home = (kFirstHome - 1 + (j * kProcesses + k) * 7 % kHomes) % kIndexSlots + 1;
      p.names.push_back(NameHomedAt("Racer " + std::to_string(k) + "-" + std::to_string(j), home));
    }
    std::vector<std::string> current(p.names.begin(), p.names.begin() + kUsersEach);
    std::deque<std::string> free(p.names.begin() + kUsersEach, p.names.end());
    for (int r = 0; r < kRenamesEach; ++r) {
      std::string &name = current[r % kUsersEach];
      p.renames.push_back({name, free.front()});
      free.push_back(name);
      name = free.front();
      free.pop_front();
    }
    for (int u = 0; u < kUsersEach; ++u) p.final[k * kUsersEach + u + 1] = current[u];
  }
  return plan;
}

// The renaming processes' clock: real time with seconds a millisecond long, so that a
// lock retry pauses for a moment, as a second is a moment beside a sysop's typing.
struct QuickClock final : PlatformClock {
  PlatformDateTime Now() override { return {2026, 12, 22, 12, 0, 0}; }
  int64_t Milliseconds() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  }
  void Sleep(int32_t ms) override { std::this_thread::sleep_for(std::chrono::microseconds(ms)); }
  void AwaitInput(int32_t ms) override { Sleep(ms); }
};

[[noreturn]] void ReportAndLeave(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  _exit(3);
}

// One process's renames on an open of its own. Between two renames it pauses for a
// random few times as long as the last one took, as renames come from people: the lock
// is then free often enough that no process waits out all its retries.
[[noreturn]] void RenameInChild(int k, const Process &p) {
  QuickClock clock;
  SetClock(&clock);
  TBErrorRoutine = ReportAndLeave;
  TBUsers_Idx.Open(0);
  std::mt19937 random(static_cast<unsigned>(k + 1));
  std::uniform_real_distribution<double> pause(0.0, 4.0 * kProcesses);
  for (const RenameStep &step : p.renames) {
    auto start = std::chrono::steady_clock::now();
    if (TBUsers_Idx.Replace(step.from.c_str(), step.to.c_str()) == 0) {
      std::fprintf(stderr, "process %d: %s not found to rename to %s\n", k, step.from.c_str(), step.to.c_str());
      _exit(1);
    }
    auto took = std::chrono::steady_clock::now() - start;
    auto rest = std::chrono::duration_cast<std::chrono::microseconds>(took * pause(random));
    std::this_thread::sleep_for(std::min(rest, std::chrono::microseconds(20000)));
  }
  _exit(0);
}

TEST(IndexChangeLock, ProcessesRenamingThroughOneClusterAtOnceKeepEveryNameOnce) {
  BbsDir bbs;
  TBCheckForShareExe();
  ASSERT_EQ(IsShare, 1);
  std::vector<Process> plan = Plan();
  TBUsers_Idx.Open(0);
  for (int k = 0; k < kProcesses; ++k)
    for (int u = 0; u < kUsersEach; ++u)
      ASSERT_NE(TBUsers_Idx.Insert(plan[k].names[u].c_str(), k * kUsersEach + u + 1), 0);
  TBUsers_Idx.Close();  // each process opens the file itself: locks are per open

  std::vector<pid_t> children;
  for (int k = 0; k < kProcesses; ++k) {
    pid_t pid = fork();
    if (pid == 0) RenameInChild(k, plan[k]);
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (int k = 0; k < kProcesses; ++k) {
    int status = 0;
    waitpid(children[k], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "renaming process " << k << " failed";
  }

  std::map<std::string, int32_t> expected;  // upper-case name -> user number
  for (const Process &p : plan)
    for (const auto &[user, name] : p.final) {
      std::string key = name;
      for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      expected[key] = user;
    }
  std::map<std::string, int32_t> stored;
  for (const auto &[slot, entry] : Occupied(bbs.Bytes("MWORK/USERS.IDX"))) {
    std::string key = entry.first;
    for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(stored.emplace(key, entry.second).second) << entry.first << " is stored twice";
  }
  EXPECT_EQ(stored, expected);
  TBUsers_Idx.Open(0);
  for (const Process &p : plan)
    for (const auto &[user, name] : p.final) {
      EXPECT_NE(TBUsers_Idx.Search(name.c_str()), 0) << name << " cannot be found";
      EXPECT_EQ(TBUsers_Idx.Data.UserNumber + 0, user) << name;
    }
  IsShare = 0;
}

// ---- The lock against another open of the file ----

// A cluster A, B at A's home slot 40, C at 42: renaming A moves B back into slot 40.
struct ChangeLockFixture : ::testing::Test {
  BbsDir bbs;
  FakeClock clock;
  ErrorCapture errors;
  std::string a = NameHomedAt("Ada", 40), b = NameHomedAt("Bo", 40), c = NameHomedAt("Cy", 42),
              renamed = NameHomedAt("Renamed", 90);
  std::vector<uint8_t> before;
  int other = -1;

  void SetUp() override {
    TBCheckForShareExe();
    ASSERT_EQ(IsShare, 1);
    TBUsers_Idx.Open(0);
    ASSERT_EQ(TBUsers_Idx.Insert(a.c_str(), 1), 40);
    ASSERT_EQ(TBUsers_Idx.Insert(b.c_str(), 2), 41);
    ASSERT_EQ(TBUsers_Idx.Insert(c.c_str(), 3), 42);
    std::memset(&TBUsers_Idx.Data, 0, sizeof TBUsers_Idx.Data);
    TBUsers_Idx.Write(100);  // a file of 100 slots
    before = bbs.Bytes("MWORK/USERS.IDX");
    other =
        PlatformOpenFile(bbs.Path("MWORK/USERS.IDX").c_str(), PlatformOpenRead | PlatformOpenWrite, kPlatformDenyNone);
    ASSERT_GE(other, 0);
    watcher = this;
  }
  void TearDown() override {
    PlatformCloseFile(other);
    watcher = nullptr;
    held_start = held_length = 0;
    change_byte_seen_locked = false;
    PlatformClearFaults();
    IsShare = 0;
  }
  bool OtherCouldLock(int64_t start, int64_t length) {
    bool ok = PlatformLockRange(other, start, length);
    if (ok) PlatformUnlockRange(other, start, length);
    return ok;
  }

  // What the other open holds, let go once the clock reaches release_at (never: -1).
  static inline ChangeLockFixture *watcher = nullptr;
  static inline int64_t held_start = 0, held_length = 0;
  static inline int64_t release_at = -1;
  static inline bool change_byte_seen_locked = false;
  static void DuringPause(FakeClock &now) {
    if (held_length == 0) return;
    if (held_start != kChangeByte && !watcher->OtherCouldLock(kChangeByte, 1)) change_byte_seen_locked = true;
    if (release_at >= 0 && now.Milliseconds() >= release_at) {
      PlatformUnlockRange(watcher->other, held_start, held_length);
      held_length = 0;
    }
  }
  void Hold(int64_t start, int64_t length, int64_t release_after_ms) {
    ASSERT_TRUE(PlatformLockRange(other, start, length));
    held_start = start;
    held_length = length;
    release_at = release_after_ms < 0 ? -1 : clock.Milliseconds() + release_after_ms;
    clock.on_delay = DuringPause;
  }
  // A lock let go after t ms was had soon after: the pauses follow the holder.
  void ExpectHadSoonAfter(int64_t waited, int64_t t) {
    EXPECT_GE(waited, t);
    EXPECT_LE(waited, t + t / 8 + 2);
  }
};

TEST_F(ChangeLockFixture, AReplaceHoldsTheByteAfterTheTableAndStillLocksItsSlots) {
  // The other open holds slot 41 (B), which the rename must read: it waits for it, and
  // all the while the change byte is held; the file keeps its size.
  Hold(40 * kSlot, kSlot, 3000);
  EXPECT_EQ(TBUsers_Idx.Replace(a.c_str(), renamed.c_str()), 90);
  ExpectHadSoonAfter(clock.waited_ms, 3000);
  EXPECT_TRUE(change_byte_seen_locked);
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_TRUE(OtherCouldLock(0, 0)) << "a lock is left";
  std::vector<uint8_t> after = bbs.Bytes("MWORK/USERS.IDX");
  EXPECT_EQ(after.size(), before.size());
  auto slots = Occupied(after);
  std::map<int32_t, std::pair<std::string, int32_t>> want{{40, {b, 2}}, {42, {c, 3}}, {90, {renamed, 1}}};
  EXPECT_EQ(slots, want);
}

TEST_F(ChangeLockFixture, AChangeWaitsForTheChangeByteAndGivesUpAfterAMinute) {
  struct Case {
    const char *what;
    bool insert;
    int release_after;  // ms; -1: held throughout
  };
  for (const Case &t : {Case{"Replace, released", false, 5000}, Case{"Insert, released", true, 300},
                        Case{"Replace, held", false, -1}, Case{"Insert, held", true, -1}}) {
    SCOPED_TRACE(t.what);
    bbs.SetBytes("MWORK/USERS.IDX", before);
    errors.messages.clear();
    clock.waited_ms = 0;
    Hold(kChangeByte, 1, t.release_after);
    int64_t preads = PlatformCallCount(PlatformCall::Pread);
    int32_t slot = t.insert ? TBUsers_Idx.Insert(renamed.c_str(), 4) : TBUsers_Idx.Replace(a.c_str(), renamed.c_str());
    if (t.release_after > 0) {
      EXPECT_EQ(slot, 90);
      ExpectHadSoonAfter(clock.waited_ms, t.release_after);
      EXPECT_TRUE(errors.messages.empty());
      EXPECT_NE(bbs.Bytes("MWORK/USERS.IDX"), before);
    } else {
      EXPECT_EQ(slot, 0);
      EXPECT_EQ(clock.waited_ms, 60 * 1000);
      EXPECT_EQ(PlatformCallCount(PlatformCall::Pread), preads) << "a slot was read without the lock";
      EXPECT_EQ(bbs.Bytes("MWORK/USERS.IDX"), before);
      ASSERT_EQ(errors.messages.size(), 1u);
      EXPECT_NE(errors.messages[0].find("USERS.IDX"), std::string::npos) << errors.messages[0];
      EXPECT_NE(errors.messages[0].find("locked by another program"), std::string::npos) << errors.messages[0];
      PlatformUnlockRange(other, kChangeByte, 1);
      held_length = 0;
    }
    EXPECT_TRUE(OtherCouldLock(0, 0)) << "a lock is left";
  }
}

TEST_F(ChangeLockFixture, TheChangeLockStaysHeldAcrossAReopenOfTheIndex) {
  // The new name's slot read and then its write fail once each, each retried on a
  // reopened index: at every pause the other open finds the change byte held.
  static bool seen_free = false;
  seen_free = false;
  clock.on_delay = [](FakeClock &) { seen_free = seen_free || watcher->OtherCouldLock(kChangeByte, 1); };
  PlatformFailCall(PlatformCall::Pread, 2, EIO);
  PlatformFailCall(PlatformCall::Pwrite, 1, EIO);
  EXPECT_EQ(TBUsers_Idx.Replace(a.c_str(), renamed.c_str()), 90);
  EXPECT_GE(clock.waited_ms, 2000) << "both transfers were retried";
  EXPECT_FALSE(seen_free) << "the change lock was lost with the old descriptor";
  EXPECT_TRUE(errors.messages.empty());
  EXPECT_TRUE(OtherCouldLock(0, 0)) << "a lock is left";
  std::map<int32_t, std::pair<std::string, int32_t>> want{{40, {b, 2}}, {42, {c, 3}}, {90, {renamed, 1}}};
  EXPECT_EQ(Occupied(bbs.Bytes("MWORK/USERS.IDX")), want);
}

TEST_F(ChangeLockFixture, ARenameThatFailsLeavesTheUserFoundByOneOfTheNames) {
  // A full disk from the new entry's write on, or from the removal's first write on, or
  // the new entry's slot held by another program past the retries. The error routine
  // returns here, as a program's own may.
  struct Case {
    const char *what;
    int failing_write;  // 0: none
    bool slot_held;
    bool renamed;  // the new entry stored
  };
  for (const Case &t : {Case{"full disk at the insert", 1, false, false},
                        Case{"full disk at the removal", 2, false, true}, Case{"new slot held", 0, true, false}}) {
    SCOPED_TRACE(t.what);
    bbs.SetBytes("MWORK/USERS.IDX", before);
    errors.messages.clear();
    PlatformClearFaults();
    if (t.failing_write) PlatformFailCall(PlatformCall::Pwrite, t.failing_write, ENOSPC, 1000);
    if (t.slot_held) Hold(89 * kSlot, kSlot, -1);
    int32_t slot = TBUsers_Idx.Replace(a.c_str(), renamed.c_str());
    PlatformClearFaults();
    if (t.slot_held) {
      PlatformUnlockRange(other, held_start, held_length);
      held_length = 0;
    }
    EXPECT_EQ(slot, t.renamed ? 90 : 0);
    EXPECT_FALSE(errors.messages.empty());
    int32_t old_slot = TBUsers_Idx.Search(a.c_str());
    int32_t old_user = TBUsers_Idx.Data.UserNumber;
    int32_t new_slot = TBUsers_Idx.Search(renamed.c_str());
    int32_t new_user = TBUsers_Idx.Data.UserNumber;
    EXPECT_TRUE(old_slot != 0 || new_slot != 0) << "user 1 is in neither entry";
    if (old_slot != 0) {
      EXPECT_EQ(old_user, 1);
    }
    if (new_slot != 0) {
      EXPECT_EQ(new_user, 1);
    }
    EXPECT_EQ(new_slot != 0, t.renamed);
    EXPECT_EQ(TBUsers_Idx.Search(b.c_str()), 40 + (old_slot == 40 ? 1 : 0));
    EXPECT_NE(TBUsers_Idx.Search(c.c_str()), 0);
    EXPECT_TRUE(OtherCouldLock(0, 0)) << "a lock is left";
    if (!TBUsers_Idx.IsOpen) TBUsers_Idx.Open(0);
  }
}

TEST_F(ChangeLockFixture, WithoutLocksInUseNothingIsLocked) {
  IsShare = 0;
  ASSERT_TRUE(PlatformLockRange(other, 0, 0));  // the whole file, the change byte too
  int64_t locks = PlatformCallCount(PlatformCall::Lock);
  EXPECT_EQ(TBUsers_Idx.Replace(a.c_str(), renamed.c_str()), 90);
  EXPECT_EQ(TBUsers_Idx.Insert(a.c_str(), 1), 41);  // B is back in slot 40
  EXPECT_EQ(PlatformCallCount(PlatformCall::Lock), locks);
  EXPECT_EQ(clock.waited_ms, 0);
}

}  // namespace
