// The system-call table: counts, planned faults and the real calls (see syscalls.h).
#include "platform/syscalls.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <vector>

#include "platform/syscalls_posix.h"

namespace {

// A planned fault: calls fault_from .. fault_to - 1 (counted since the clear) fail with
// error, or with error 0 move at most short_bytes.
struct Fault {
  int64_t fault_from, fault_to;
  int error;
  size_t short_bytes;
};

// The count includes calls that were made to fail, and a fault stays listed after its range has
// passed, until the faults are cleared.
struct Entry {
  int64_t calls = 0;
  std::vector<Fault> faults;
};

// Indexed by the enum's value, so the order must follow PlatformCall; the assertion below compares
// the sizes, not the order.
constexpr const char *kNames[] = {"open",   "close",   "pread",    "pwrite", "fcntl(F_OFD_SETLK)",
                                  "fstat",  "stat",    "unlink",   "rename", "futimens",
                                  "getcwd", "opendir", "ftruncate"};
static_assert(std::size(kNames) == static_cast<size_t>(PlatformCall::Count));

Entry table[static_cast<int>(PlatformCall::Count)];
int64_t total_calls = 0;
int64_t kill_at = 0;  // 0: none

Entry &At(PlatformCall call) { return table[static_cast<int>(call)]; }

// Counts the call; true when it is to fail (errno already set). A short transfer cuts
// *length instead.
bool Faulted(PlatformCall call, size_t *length = nullptr) {
  // The total is raised before the test, so it is at least 1 here and a kill_at of 0 matches no
  // call.
  if (++total_calls == kill_at) raise(SIGKILL);
  Entry &e = At(call);
  int64_t number = ++e.calls;
  for (const Fault &f : e.faults) {
    if (number < f.fault_from || number >= f.fault_to) continue;
    // An error ends the search at once, while a short transfer lets it go on: of several short
    // plans the smallest wins, and an error planned later in the list still applies.
    if (f.error != 0) {
      errno = f.error;
      return true;
    }
    // Calls that pass no length ignore a short plan.
    if (length && *length > f.short_bytes) *length = f.short_bytes;
  }
  return false;
}

void Plan(PlatformCall call, int nth, int error, size_t bytes, int times) {
  Entry &e = At(call);
  // Turns a distance from now into absolute call numbers: after 5 calls, nth 2 and times 3 give
  // from 7 and an end of 10, so calls 7, 8 and 9 are hit.
  int64_t from = e.calls + (nth < 1 ? 1 : nth);
  e.faults.push_back({from, from + (times < 1 ? 1 : times), error, bytes});
}

}  // namespace

const char *PlatformCallName(PlatformCall call) { return kNames[static_cast<int>(call)]; }
int64_t PlatformCallCount(PlatformCall call) { return At(call).calls; }

void PlatformFailCall(PlatformCall call, int nth, int error, int times) { Plan(call, nth, error, 0, times); }

void PlatformShortCall(PlatformCall call, int nth, size_t bytes, int times) { Plan(call, nth, 0, bytes, times); }

void PlatformKillAtCall(int64_t nth) { kill_at = total_calls + (nth < 1 ? 1 : nth); }
int64_t PlatformTotalCalls() { return total_calls; }

// Counts and plans must go together, as a fault kept past the reset would match the new low call
// numbers.
void PlatformClearFaults() {
  total_calls = 0;
  kill_at = 0;
  for (Entry &e : table) {
    e.calls = 0;
    e.faults.clear();
  }
}

int SysOpen(const char *path, int flags, mode_t mode) {
  return Faulted(PlatformCall::Open) ? -1 : open(path, flags, mode);
}
int SysOpenAt(int dir_fd, const char *path, int flags, mode_t mode) {
  return Faulted(PlatformCall::Open) ? -1 : openat(dir_fd, path, flags, mode);
}
// A planned failure skips the real close, so the descriptor stays open.
int SysClose(int fd) { return Faulted(PlatformCall::Close) ? -1 : close(fd); }
ssize_t SysPread(int fd, void *buffer, size_t length, off_t offset) {
  // The condition runs first and may lower length, so pread already sees the cut value; a cut to 0
  // reads like end of file.
  return Faulted(PlatformCall::Pread, &length) ? -1 : pread(fd, buffer, length, offset);
}
ssize_t SysPwrite(int fd, const void *buffer, size_t length, off_t offset) {
  return Faulted(PlatformCall::Pwrite, &length) ? -1 : pwrite(fd, buffer, length, offset);
}
// F_OFD_SETLK does not wait: a conflicting lock fails at once.
int SysLock(int fd, struct flock *lock) { return Faulted(PlatformCall::Lock) ? -1 : fcntl(fd, F_OFD_SETLK, lock); }
int SysFstat(int fd, struct stat *st) { return Faulted(PlatformCall::Fstat) ? -1 : fstat(fd, st); }
int SysStat(const char *path, struct stat *st) { return Faulted(PlatformCall::Stat) ? -1 : stat(path, st); }
int SysUnlink(const char *path) { return Faulted(PlatformCall::Unlink) ? -1 : unlink(path); }
int SysRename(const char *from, const char *to) { return Faulted(PlatformCall::Rename) ? -1 : rename(from, to); }
int SysFutimens(int fd, const struct timespec times[2]) {
  return Faulted(PlatformCall::Futimens) ? -1 : futimens(fd, times);
}
char *SysGetcwd(char *buffer, size_t size) { return Faulted(PlatformCall::Getcwd) ? nullptr : getcwd(buffer, size); }
int SysFtruncate(int fd, off_t length) { return Faulted(PlatformCall::Ftruncate) ? -1 : ftruncate(fd, length); }
int SysOpenDirectory(const char *path) {
  // Counted apart from Open, so faults planned for Open leave it alone; O_DIRECTORY refuses a path
  // that is not a directory.
  return Faulted(PlatformCall::Opendir) ? -1 : open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
