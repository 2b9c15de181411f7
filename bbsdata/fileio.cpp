// Streams: the shared open with its retries, positioning, the record transfers and the
// lock retry loop (see fileio.h). Whole-file operations: fswhole.cpp; the buffered
// reader: bfile.cpp; strings: strings.cpp; copying: copyfile.cpp.
#include "bbsdata/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bbsdata/error.h"
#include "bbsdata/sharelock.h"
#include "platform/clock.h"
#include "platform/files.h"

int16_t IsShare = 0;
int16_t TBLeaveLocked = 0;

namespace {
FSFILE *open_streams = nullptr;
constexpr int kUnlockAttempts = 3;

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
    case 'r': flags = PlatformOpenRead; break;
    case 'w': flags = PlatformOpenWrite | PlatformOpenCreate | PlatformOpenTruncate; break;
    case 'a': flags = PlatformOpenWrite | PlatformOpenCreate | PlatformOpenAppend; break;
    default: return 0;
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

bool TBLockWithRetry(FSFILE *stream, int64_t start, int64_t length) {
  for (int attempt = 1;; ++attempt) {
    if (PlatformLockRange(stream->Fd, start, length, !stream->Writable)) return true;
    Clock().DelayMs(kShareRetryMs);
    if (attempt == kShareAttempts) {
      stream->LockRefused = true;
      return false;
    }
  }
}

void TBUnlock(FSFILE *stream, int64_t start, int64_t length) {
  // A lock left behind would keep every other node out of the record for the rest of the
  // run: an unlock that keeps failing gives up all of the stream's locks instead, and
  // takes back a range it was holding on purpose.
  for (int attempt = 0; attempt < kUnlockAttempts; ++attempt) {
    if (PlatformUnlockRange(stream->Fd, start, length)) return;
  }
  PlatformDropLocks(stream->Fd);
  bool inside_held = stream->HeldLength > 0 && start >= stream->HeldStart &&
                     start + length <= stream->HeldStart + stream->HeldLength;
  if (stream->HeldLength > 0 && !inside_held &&
      !PlatformLockRange(stream->Fd, stream->HeldStart, stream->HeldLength, !stream->Writable))
    stream->HeldLength = 0;
}

bool TBHoldRange(FSFILE *stream, int64_t start, int64_t length) {
  if (stream->Fd < 0 || length <= 0) return false;
  if (IsShare && !TBLockWithRetry(stream, start, length)) return false;
  stream->HeldStart = start;
  stream->HeldLength = length;
  return true;
}

void TBReleaseRange(FSFILE *stream) {
  if (stream->HeldLength == 0) return;
  if (IsShare && stream->Fd >= 0) TBUnlock(stream, stream->HeldStart, stream->HeldLength);
  stream->HeldLength = 0;
}

namespace {
// A transfer inside the held range is already covered: locking it again is harmless, but
// unlocking it afterwards would drop the hold.
bool InsideHeld(const FSFILE *stream, int64_t pos, uint32_t len) {
  return stream->HeldLength > 0 && pos >= stream->HeldStart &&
         pos + len <= stream->HeldStart + stream->HeldLength;
}
}  // namespace

void TBCheckForShareExe() { IsShare = PlatformRecordLocksWork() ? 1 : 0; }

char *TBMakePathName(char *dst, const char *dir, const char *name) {
  size_t dir_length = strlen(dir);
  const char *separator = dir_length > 0 && dir[dir_length - 1] == '\\' ? "" : "\\";
  size_t total = dir_length + strlen(separator) + strlen(name);
  if (total > 80) {
    dst[0] = '\0';
    TBErrorRoutine("Path longer than 80 characters: %s%s%s", dir, separator, name);
    return dst;
  }
  // Through a copy: dst may be dir itself.
  char path[81];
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

FSFILE *fsopen(const char *name, const char *mode, int16_t shflag) {
  bool text = false;
  int flags = ParseMode(mode, text);
  if (flags == 0) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = -1;
  for (int attempt = 1;; ++attempt) {
    fd = PlatformOpenFile(name, flags, shflag);
    if (fd >= 0) break;
    int error = errno;
    if (!WorthRetrying(error)) return nullptr;
    Clock().DelayMs(kShareRetryMs);
    if (attempt == kShareAttempts) {
      errno = error;
      return nullptr;
    }
  }
  FSFILE *stream = new FSFILE;
  stream->Fd = fd;
  stream->Text = text;
  stream->Append = flags & PlatformOpenAppend;
  stream->Writable = flags & PlatformOpenWrite;
  Link(stream);
  return stream;
}

int fsclose(FSFILE *stream) {
  if (!stream) return -1;
  if (stream->Fd >= 0) {
    Unlink(stream);
    PlatformCloseFile(stream->Fd);
  }
  delete stream;
  return 0;
}

void fscloseall() {
  // The objects stay: their owners still hold them and free them with fsclose, which
  // then has no descriptor left to close (so none is ever closed twice).
  while (open_streams) {
    FSFILE *s = open_streams;
    Unlink(s);
    PlatformCloseFile(s->Fd);
    s->Fd = -1;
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

int32_t fstell(FSFILE *stream) {
  return stream->Position > INT32_MAX ? -1 : static_cast<int32_t>(stream->Position);
}

int fseof(FSFILE *stream) { return stream->AtEnd ? 1 : 0; }
int fserror(FSFILE *stream) { return stream->Failed ? 1 : 0; }

int16_t fsread(void *buf, uint16_t size, uint16_t count, FSFILE *stream) {
  int64_t pos = stream->Position;
  uint32_t len = static_cast<uint32_t>(size) * count;
  stream->LockRefused = false;
  if (stream->Fd < 0 || size == 0) return 0;
  bool locking = IsShare && len > 0 && !InsideHeld(stream, pos, len);
  if (locking && !TBLockWithRetry(stream, pos, len)) return 0;
  int64_t got = PlatformReadAt(stream->Fd, buf, len, pos);
  if (got < static_cast<int64_t>(len)) (errno == 0 ? stream->AtEnd : stream->Failed) = true;
  stream->Position = pos + got;
  if (locking && !TBLeaveLocked) TBUnlock(stream, pos, len);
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
  if (locking && !TBLeaveLocked && !TBLockWithRetry(stream, pos, len)) return 0;
  TBLeaveLocked = 0;
  int64_t put = stream->Append ? (PlatformAppend(stream->Fd, buf, len) < 0 ? 0 : len)
                               : PlatformWriteAt(stream->Fd, buf, len, pos);
  if (put < static_cast<int64_t>(len)) stream->Failed = true;
  stream->Position = pos + put;
  if (locking) TBUnlock(stream, pos, len);
  return static_cast<int16_t>(put / size);
}
