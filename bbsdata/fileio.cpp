// Streams: the shared open with its retries, positioning, the record transfers and the
// lock retry loop (see fileio.h). Whole-file operations: fswhole.cpp; the buffered
// reader: bfile.cpp; strings: strings.cpp; copying: copyfile.cpp.
#include "bbsdata/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/error.h"
#include "bbsdata/sharelock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

int16_t IsShare = 0;
int16_t TBLeaveLocked = 0;
WaitNoticeRoutineType WaitNoticeRoutine = nullptr;
WaitPauseRoutineType WaitPauseRoutine = nullptr;

namespace {
FSFILE *open_streams = nullptr;
constexpr int kUnlockAttempts = 3;
constexpr int64_t kFirstPauseMs = 2;
constexpr int64_t kLongestPauseMs = 1000;

// The file's name as it is on disk (as the door spells it where nothing was found), which
// is what the sysop will look for when told of a wait.
std::string ShownName(const char *path) {
  std::string shown = PlatformShownPath(path);
  return shown.substr(shown.find_last_of('/') + 1);
}

// Both descriptors of a stream: the earlier open holding its range, if any, goes with it.
void CloseDescriptors(FSFILE *s) {
  if (s->Fd >= 0) PlatformCloseFile(s->Fd);
  s->Fd = -1;
  if (s->HoldFd >= 0) PlatformCloseFile(s->HoldFd);
  s->HoldFd = -1;
}

void Link(FSFILE *s) {
  s->Next = open_streams;
  if (open_streams) open_streams->Prev = s;
  open_streams = s;
}

void Unlink(FSFILE *s) {
  if (s->Prev) s->Prev->Next = s->Next;
  if (s->Next) s->Next->Prev = s->Prev;
  if (open_streams == s) open_streams = s->Next;
  s->Prev = s->Next = nullptr;
}

// On DOS a failed open is retried because another process may hold the file in a
// conflicting mode. Linux has no sharing modes, so only failures that another process
// or a moment can clear are worth a minute of retries; the others fail at once.
bool WorthRetrying(int error) {
  switch (error) {
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EIO:
    case ENOSPC:
      return true;
    default:
      return false;
  }
}

// fopen's mode letters as open flags; 0 for a mode that is not one.
int ParseMode(const char *mode, bool &text) {
  int flags;
  switch (mode[0]) {
    case 'r':
      flags = PlatformOpenRead;
      break;
    case 'w':
      flags = PlatformOpenWrite | PlatformOpenCreate | PlatformOpenTruncate;
      break;
    case 'a':
      flags = PlatformOpenWrite | PlatformOpenCreate | PlatformOpenAppend;
      break;
    default:
      return 0;
  }
  text = true;  // the DOS default
  for (const char *p = mode + 1; *p; ++p) {
    if (*p == '+') flags |= PlatformOpenRead | PlatformOpenWrite;
    else if (*p == 'b') text = false;
    else if (*p == 't') text = true;
    else if (*p == 'x') flags |= PlatformOpenExclusive;
  }
  return flags;
}
}  // namespace

ShareWait::ShareWait() : start_(Clock().Milliseconds()) {}

ShareWait::~ShareWait() {
  if (!noticed_ || !WaitNoticeRoutine) return;
  int error = errno;  // what the failed attempt said stays for the caller
  WaitNoticeRoutine(nullptr);
  errno = error;
}

int64_t ShareWait::Waited() const { return Clock().Milliseconds() - start_; }

void ShareWait::Pause(int64_t waited) {
  int64_t pause = std::clamp(waited / 8, kFirstPauseMs, kLongestPauseMs);
  auto ms = static_cast<int32_t>(std::min(pause, kShareWaitMs - waited));
  if (WaitPauseRoutine) {
    WaitPauseRoutine(ms);
  } else {
    Clock().DelayMs(ms);
  }
}

void DescribeRange(const FSFILE *stream, int64_t start, int64_t length, char *text, int size) {
  std::string name = ShownName(stream->Name);
  int64_t record = stream->RecordSize;
  if (record > 0 && length == record && start % record == 0)
    std::snprintf(text, static_cast<size_t>(size), "record %lld of %s", static_cast<long long>(start / record + 1),
                  name.c_str());
  else std::snprintf(text, static_cast<size_t>(size), "%s", name.c_str());
}

bool LockWithRetry(FSFILE *stream, int64_t start, int64_t length, bool shared) {
  ShareWait wait;
  auto describe = [&](char *notice, int size) {
    char what[100];
    DescribeRange(stream, start, length, what, sizeof what);
    std::snprintf(notice, static_cast<size_t>(size), "Waiting for %s, locked by another program ...", what);
  };
  while (!PlatformLockRange(stream->Fd, start, length, shared || !stream->Writable)) {
    if (!wait.PauseAfterFailure(describe)) {
      stream->LockRefused = true;
      return false;
    }
  }
  return true;
}

void UnlockRange(FSFILE *stream, int64_t start, int64_t length) {
  // A lock left behind would keep every other node out of the record for the rest of the
  // run: an unlock that keeps failing gives up all of the stream's locks instead, and
  // takes back a range it was holding on purpose.
  for (int attempt = 0; attempt < kUnlockAttempts; ++attempt) {
    if (PlatformUnlockRange(stream->Fd, start, length)) return;
  }
  PlatformDropLocks(stream->Fd);
  // A range held by an earlier open (HoldFd) is not among the locks dropped.
  bool inside_held =
      stream->HeldLength > 0 && start >= stream->HeldStart && start + length <= stream->HeldStart + stream->HeldLength;
  if (stream->HeldLength > 0 && stream->HoldFd < 0 && !inside_held &&
      !PlatformLockRange(stream->Fd, stream->HeldStart, stream->HeldLength, !stream->Writable))
    stream->HeldLength = 0;
}

bool RenewIfReplaced(FSFILE *stream) {
  if (stream->Fd < 0 || stream->HeldLength > 0 || !PlatformPathNamesAnotherFile(stream->Id, stream->Name)) return true;
  int fd = PlatformOpenFile(stream->Name, stream->ReopenFlags, SH_DENYNO, &stream->Id);
  if (fd < 0) return false;
  PlatformCloseFile(stream->Fd);
  stream->Fd = fd;
  stream->AtEnd = false;
  return true;
}

namespace {
constexpr int kRenewAttempts = 3;

// A lock for a write, taken on the file the stream's name names: the name is looked at
// once the lock is had, and a file renamed over the open one meanwhile is followed (the
// lock let go, the stream moved onto the new file, locked there), a few times at most.
bool LockOnNamedFile(FSFILE *stream, int64_t start, int64_t length) {
  if (!IsShare) {
    RenewIfReplaced(stream);
    return true;
  }
  for (int attempt = 0;; ++attempt) {
    if (!LockWithRetry(stream, start, length)) return false;
    if (attempt == kRenewAttempts || stream->HeldLength > 0 || !PlatformPathNamesAnotherFile(stream->Id, stream->Name))
      return true;
    UnlockRange(stream, start, length);
    RenewIfReplaced(stream);
  }
}
}  // namespace

bool HoldRange(FSFILE *stream, int64_t start, int64_t length) {
  if (stream->Fd < 0 || length <= 0) return false;
  if (!LockOnNamedFile(stream, start, length)) return false;
  stream->HeldStart = start;
  stream->HeldLength = length;
  return true;
}

void ReleaseRange(FSFILE *stream) {
  if (stream->HeldLength == 0) return;
  if (stream->HoldFd >= 0) {
    // Unlocked before the close: a copy of the descriptor (a child between fork and
    // exec) would keep the open, and its lock, alive.
    if (IsShare) PlatformUnlockRange(stream->HoldFd, stream->HeldStart, stream->HeldLength);
    PlatformCloseFile(stream->HoldFd);
    stream->HoldFd = -1;
  } else if (IsShare && stream->Fd >= 0) {
    UnlockRange(stream, stream->HeldStart, stream->HeldLength);
  }
  stream->HeldLength = 0;
}

bool CarryHold(FSFILE *old, FSFILE *fresh) {
  int64_t start = old->HeldStart, length = old->HeldLength;
  if (length == 0) return true;
  int holder = old->HoldFd >= 0 ? old->HoldFd : old->Fd;
  if (!IsShare) {
    old->HeldLength = 0;
  } else if (holder >= 0 && PlatformSameFile(holder, fresh->Fd)) {
    fresh->HoldFd = holder;
    if (holder == old->Fd) {  // the old open lives on as the holder; fsclose(old) leaves it
      Unlink(old);
      old->Fd = -1;
    } else {
      old->HoldFd = -1;
    }
    old->HeldLength = 0;
  } else {
    ReleaseRange(old);
    if (!LockWithRetry(fresh, start, length)) return false;
  }
  fresh->HeldStart = start;
  fresh->HeldLength = length;
  return true;
}

namespace {
// A transfer inside the held range is already covered: locking it again is harmless, but
// unlocking it afterwards would drop the hold.
bool InsideHeld(const FSFILE *stream, int64_t pos, uint32_t len) {
  return stream->HeldLength > 0 && pos >= stream->HeldStart && pos + len <= stream->HeldStart + stream->HeldLength;
}
}  // namespace

void TBCheckForShareExe() { IsShare = PlatformRecordLocksWork() ? 1 : 0; }

namespace {
const char *SeparatorAfter(const char *dir, size_t dir_length) {
  return dir_length > 0 && dir[dir_length - 1] == '\\' ? "" : "\\";
}
}  // namespace

size_t TBPathNameLength(const char *dir, const char *name) {
  size_t dir_length = strlen(dir);
  return dir_length + strlen(SeparatorAfter(dir, dir_length)) + strlen(name);
}

char *TBMakePathName(char *dst, const char *dir, const char *name) {
  size_t dir_length = strlen(dir);
  const char *separator = SeparatorAfter(dir, dir_length);
  size_t total = TBPathNameLength(dir, name);
  if (total > kDosPathLength) {
    dst[0] = '\0';
    TBErrorRoutine("Path longer than 80 characters: %s%s%s", dir, separator, name);
    return dst;
  }
  // Through a copy: dst may be dir itself.
  char path[kDosPathSize];
  size_t separator_length = strlen(separator);
  memcpy(path, dir, dir_length);
  memcpy(path + dir_length, separator, separator_length);
  memcpy(path + dir_length + separator_length, name, total - dir_length - separator_length + 1);
  memcpy(dst, path, total + 1);
  return dst;
}

int16_t TBFileExist(const char *path) { return PlatformFileExists(path) ? 1 : 0; }

int32_t TBFileLength(FSFILE *stream) {
  if (!stream || stream->Fd < 0) return -1;
  int64_t size = PlatformFileSize(stream->Fd);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool TruncateStream(FSFILE *stream, int64_t length) {
  return stream && stream->Fd >= 0 && PlatformTruncateFile(stream->Fd, length);
}

int64_t StreamSize(FSFILE *stream) { return stream && stream->Fd >= 0 ? PlatformFileSize(stream->Fd) : -1; }

int16_t ByteAt(FSFILE *stream, int64_t offset) {
  uint8_t byte = 0;
  if (!stream || stream->Fd < 0 || PlatformReadAt(stream->Fd, &byte, 1, offset) != 1) return -1;
  return byte;
}

FSFILE *fsopen(const char *name, const char *mode, int16_t shflag) {
  bool text = false;
  int flags = ParseMode(mode, text);
  if (flags == 0) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = -1;
  PlatformFileId id;
  {
    ShareWait wait;
    int error = 0;
    auto describe = [&](char *notice, int size) {
      std::snprintf(notice, static_cast<size_t>(size), "Waiting to open %s (%s) ...", ShownName(name).c_str(),
                    std::strerror(error));
    };
    while ((fd = PlatformOpenFile(name, flags, shflag, &id)) < 0) {
      error = errno;
      if (!WorthRetrying(error) || !wait.PauseAfterFailure(describe)) {
        errno = error;
        return nullptr;
      }
    }
  }
  FSFILE *stream = new FSFILE;
  std::snprintf(stream->Name, sizeof stream->Name, "%s", name);
  stream->Fd = fd;
  stream->Id = id;
  stream->Text = text;
  stream->Append = flags & PlatformOpenAppend;
  stream->Writable = flags & PlatformOpenWrite;
  stream->ReopenFlags = flags & (PlatformOpenRead | PlatformOpenWrite | PlatformOpenAppend);
  Link(stream);
  return stream;
}

int fsclose(FSFILE *stream) {
  if (!stream) return -1;
  if (stream->Fd >= 0) Unlink(stream);
  CloseDescriptors(stream);
  delete stream;
  return 0;
}

void fscloseall() {
  // The objects stay: their owners still hold them and free them with fsclose, which
  // then has no descriptor left to close (so none is ever closed twice).
  while (open_streams) {
    FSFILE *s = open_streams;
    Unlink(s);
    CloseDescriptors(s);
  }
}

int fsseek(FSFILE *stream, int32_t offset, int whence) {
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = stream->Position;
  } else if (whence == SEEK_END) {
    base = PlatformFileSize(stream->Fd);
    if (base < 0) return -1;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  stream->Position = base + offset;
  stream->AtEnd = false;
  return 0;
}

int32_t fstell(FSFILE *stream) { return stream->Position > INT32_MAX ? -1 : static_cast<int32_t>(stream->Position); }

int fseof(FSFILE *stream) { return stream->AtEnd ? 1 : 0; }
int fserror(FSFILE *stream) { return stream->Failed ? 1 : 0; }

int16_t fsread(void *buf, uint16_t size, uint16_t count, FSFILE *stream) {
  int64_t pos = stream->Position;
  uint32_t len = static_cast<uint32_t>(size) * count;
  stream->LockRefused = false;
  if (stream->Fd < 0 || size == 0) return 0;
  bool locking = IsShare && len > 0 && !InsideHeld(stream, pos, len);
  // A read whose lock the next write takes over is a read for a write; any other locks
  // shared: readers never wait for readers.
  bool for_write = TBLeaveLocked && len > 0 && stream->HeldLength == 0;
  if (for_write ? !LockOnNamedFile(stream, pos, len) : locking && !LockWithRetry(stream, pos, len, !TBLeaveLocked))
    return 0;
  int64_t got = PlatformReadAt(stream->Fd, buf, len, pos);
  if (got < static_cast<int64_t>(len)) (errno == 0 ? stream->AtEnd : stream->Failed) = true;
  stream->Position = pos + got;
  if (locking && !TBLeaveLocked) UnlockRange(stream, pos, len);
  return static_cast<int16_t>(got / size);
}

int16_t fswrite(const void *buf, uint16_t size, uint16_t count, FSFILE *stream) {
  int64_t pos = stream->Position;
  uint32_t len = static_cast<uint32_t>(size) * count;
  stream->LockRefused = false;
  if (stream->Fd < 0 || size == 0) return 0;
  if (stream->Append) {
    // The bytes land at the end, wherever that is by now: lock from the size seen here.
    pos = PlatformFileSize(stream->Fd);
    if (pos < 0) return 0;
  }
  bool locking = IsShare && len > 0 && !InsideHeld(stream, pos, len);
  if (locking && !TBLeaveLocked && !LockWithRetry(stream, pos, len)) return 0;
  TBLeaveLocked = 0;
  // An append stream's write goes to the end whatever the offset (platform/files.h).
  int64_t put = PlatformWriteAt(stream->Fd, buf, len, pos);
  if (put < static_cast<int64_t>(len)) stream->Failed = true;
  stream->Position = pos + put;
  if (locking) UnlockRange(stream, pos, len);
  return static_cast<int16_t>(put / size);
}
