// DATAFILE<T>'s operations for any record size, the bit-array routine, the main
// directories and the exit hook (see datafile.h).
#include "bbsdata/datafile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsdata/sharelock.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

char TBNode1sMainDirectory[kDosPathSize];
char TBNodesMainDirectory[kDosPathSize];

namespace {
// A transfer that failed for another reason than a refused lock (an I/O error, a short
// transfer, a full disk) is tried again after reopening the file, this many times, with
// a pause of a second before each reopen. A lock refused for the whole minute of the
// share retries ends it at once: reopening cannot free another process's lock.
constexpr int kReopenCycles = 3;
constexpr int32_t kReopenPauseMs = 1000;
}  // namespace

void ZeroBits(unsigned char *bits, int16_t first, int16_t bytes) {
  int16_t end = static_cast<int16_t>(8 * bytes);
  for (int16_t i = first; i < end; ++i) bits[i / 8] &= static_cast<unsigned char>(~(1u << (i % 8)));
}

void ArmExitHook() {
  static bool armed = false;
  if (!armed) armed = atexit(fscloseall) == 0;
}

void DataFileClose(int16_t &is_open, FSFILE *&stream) {
  if (!is_open) return;
  fsclose(stream);
  stream = nullptr;
  is_open = 0;
}

void ReportUnableToOpen(const char *name) {
  std::string shown = PlatformShownPath(name);
  if (errno == ENOTUNIQ) {
    TBErrorRoutine("Unable to open: %s (it matches %s, which differ only in case: rename all but one)", shown.c_str(),
                   PlatformAmbiguousNames());
  } else {
    TBErrorRoutine("Unable to open: %s", shown.c_str());
  }
}

void DataFileOpen(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling, const char *path, uint16_t size) {
  DataFileClose(is_open, stream);
  // An empty path is what TBMakePathName leaves after refusing one too long: that was
  // reported already, and no file has an empty name.
  if (path[0] == '\0') return;
  size_t length = strlen(path);
  if (length > kDosPathLength) {  // never cut into the name of some other file
    TBErrorRoutine("Path longer than 80 characters: %s", path);
    return;
  }
  // path may be spelling itself (a reopen). The file is opened in the spelling given: the
  // configured directory as the sysop wrote it decides between directories that differ
  // only in case. The messages show the file as it is on disk (a missing part as
  // written), which is what the sysop will look for.
  memmove(spelling, path, length + 1);
  std::string shown = PlatformShownPath(spelling);
  size_t shown_length = shown.size() < 80 ? shown.size() : 80;
  memcpy(file_name, shown.data(), shown_length);
  file_name[shown_length] = '\0';
  FSFILE *s = fsopen(spelling, "r+b", SH_DENYNO);
  if (!s && errno == ENOENT) {
    // Created only if still missing: a plain "w+b" would truncate a file that another
    // node created in the meantime.
    s = fsopen(spelling, "w+bx", SH_DENYNO);
    if (!s && errno == EEXIST) s = fsopen(spelling, "r+b", SH_DENYNO);
  }
  if (!s) {
    ReportUnableToOpen(file_name);
    return;
  }
  s->RecordSize = size;
  stream = s;
  is_open = 1;
}

namespace {
// Opens the file again for another try of a failed transfer. A range held on the stream
// stays held throughout (CarryHold); when it cannot be had on the file opened now,
// that is reported and the file left closed, so that nothing goes on as if it were held.
void Reopen(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling) {
  FSFILE *old = stream;
  int64_t start = old->HeldStart, length = old->HeldLength;
  is_open = 0;
  stream = nullptr;
  DataFileOpen(is_open, stream, file_name, spelling, spelling, old->RecordSize);
  if (is_open && !CarryHold(old, stream)) {
    char what[120];
    DescribeRange(stream, start, length, what, sizeof what);
    DataFileClose(is_open, stream);
    TBErrorRoutine("Unable to lock %s again after reopening it (locked by another program)", what);
  }
  fsclose(old);
}
}  // namespace

// A partial record at the end (a full disk in an append) is not counted (docs/kill-states.md).
int32_t DataFileLength(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling, uint16_t size) {
  // A size that cannot be had is never taken for an empty file: a record appended at
  // Length() + 1 would overwrite record 1. It is tried again like a transfer; when it
  // keeps failing the file is reported and left closed, so that nothing is written on
  // the strength of a wrong count.
  for (int cycle = 0;; ++cycle) {
    if (!is_open) return 0;
    int32_t bytes = TBFileLength(stream);
    if (bytes >= 0) return bytes / size;
    int error = errno;
    if (cycle == kReopenCycles) {
      TBErrorRoutine("Unable to find the length of %s (%s)", file_name, strerror(error));
      DataFileClose(is_open, stream);
      return 0;
    }
    Clock().DelayMs(kReopenPauseMs);
    Reopen(is_open, stream, file_name, spelling);
  }
}

bool DataFileTransfer(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling, void *data, uint16_t size,
                      int32_t n, bool write) {
  if (!is_open) return false;
  // Below record 1 there is no record; past 2 GB no DOS offset reaches. Both are
  // refused before the file is touched. No lock was taken for such a record, so a
  // TBLeaveLocked pairing ends here: left set, the flag would keep the locks of the
  // transfers after it.
  if (!RecordInReach(n, size)) {
    TBLeaveLocked = 0;
    return false;
  }
  int64_t offset = static_cast<int64_t>(n - 1) * size;
  // A record written into a file that another program removed meanwhile would be lost
  // without a word (and a reopen would make up a new file of this record alone).
  if (write && PlatformFileRemoved(stream->Fd)) {
    if (TBLeaveLocked) {  // the read's lock goes, as the write would have released it
      TBLeaveLocked = 0;
      if (IsShare) UnlockRange(stream, offset, size);
    }
    TBErrorRoutine("Unable to write record %ld of %s (the file was removed)", static_cast<long>(n), file_name);
    return false;
  }
  // The write of a TBLeaveLocked pairing holds the lock its read took until it is done:
  // a write that fails and is tried again after a reopen must not leave the record free
  // for another program in between, which could change it under the record read here.
  bool held_for_write = write && TBLeaveLocked && IsShare && stream->HeldLength == 0;
  if (held_for_write) {
    stream->HeldStart = offset;
    stream->HeldLength = size;
    TBLeaveLocked = 0;
  }
  bool done = false;
  for (int cycle = 0; is_open; ++cycle) {  // closed: a reopen failed and was reported
    fsseek(stream, static_cast<int32_t>(offset), SEEK_SET);
    errno = 0;
    int16_t items = write ? fswrite(data, size, 1, stream) : fsread(data, size, 1, stream);
    if (items == 1) {
      done = true;
      break;
    }
    int error = errno;
    int32_t file_size = write || stream->LockRefused ? -1 : TBFileLength(stream);
    if (file_size >= 0 && file_size <= offset) {
      // The record lies wholly past the end (a user or area added since the file was last
      // extended): it reads as all zero bytes, and a later Write extends the file.
      memset(data, 0, size);
      done = true;
      break;
    }
    if (stream->LockRefused || cycle == kReopenCycles) {
      const char *why = stream->LockRefused ? "locked by another program"
                        : error != 0        ? strerror(error)
                        : write             ? "short transfer"
                                            : "the file ends inside the record";
      // A read given up ends its TBLeaveLocked pairing: the write after it takes a lock
      // of its own, none being held for it.
      if (!write && TBLeaveLocked) {
        bool inside_held = stream->HeldLength > 0 && offset >= stream->HeldStart &&
                           offset + size <= stream->HeldStart + stream->HeldLength;
        if (IsShare && !stream->LockRefused && !inside_held) UnlockRange(stream, offset, size);
        TBLeaveLocked = 0;
      }
      TBErrorRoutine("Unable to %s record %ld of %s (%s)", write ? "write" : "read", static_cast<long>(n), file_name,
                     why);
      break;
    }
    Clock().DelayMs(kReopenPauseMs);
    Reopen(is_open, stream, file_name, spelling);
  }
  if (held_for_write && is_open) ReleaseRange(stream);
  return done;
}
