// The table of system calls behind the file layer (files.cpp, paths.cpp). Every call goes
// through it so that a test can count calls and make the Nth one fail with a chosen errno
// or transfer fewer bytes than asked. The wrappers themselves are in syscalls_posix.h.
#pragma once
#include <cstddef>
#include <cstdint>

enum class PlatformCall : int {
  Open,
  Close,
  Pread,
  Pwrite,
  Lock,  // fcntl F_OFD_SETLK, locking and unlocking alike
  Fstat,
  Stat,
  Unlink,
  Rename,
  Futimens,
  Getcwd,
  Opendir,  // a directory opened to be listed and held
  Ftruncate,
  Count
};

const char *PlatformCallName(PlatformCall call);
// Calls made since the program started or the last PlatformClearFaults.
int64_t PlatformCallCount(PlatformCall call);

// The nth call from now (1 = the next one) and the times - 1 calls after it fail with
// error, without reaching the system.
void PlatformFailCall(PlatformCall call, int nth, int error, int times = 1);
// The nth call from now (a Pread or Pwrite) moves at most bytes bytes; times as above.
void PlatformShortCall(PlatformCall call, int nth, size_t bytes, int times = 1);
// The nth call from now, of any kind, ends the process with SIGKILL instead of reaching
// the system: the kill-point tests stop a program there, as a power cut would.
void PlatformKillAtCall(int64_t nth);
// Calls of every kind since the program started or the last PlatformClearFaults.
int64_t PlatformTotalCalls();
// Forgets every planned fault and kill and sets the counts back to zero.
void PlatformClearFaults();
