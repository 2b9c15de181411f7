// Files, sharing and locks: the DOS file services on Linux. Paths are DOS paths, resolved
// by paths.h; every descriptor is close-on-exec, so a shell started from the door never
// inherits the data files or their locks. The shared, retrying layer over this is
// bbsdata/fileio.h; the system-call table behind it is syscalls.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// DOS sharing modes. Linux has none: deny-none and deny-write (and the others) are all a
// plain open, and the record locks do the exclusion. A whole-file lock standing in for
// deny-write would clash with the program's own record locks.
constexpr int16_t kPlatformDenyAll = 0x10;
constexpr int16_t kPlatformDenyWrite = 0x20;
constexpr int16_t kPlatformDenyRead = 0x30;
constexpr int16_t kPlatformDenyNone = 0x40;

enum PlatformOpenFlags : int {
  PlatformOpenRead = 1,
  PlatformOpenWrite = 2,
  PlatformOpenCreate = 4,  // create when missing (with the name as given)
  PlatformOpenTruncate = 8,
  PlatformOpenAppend = 16,     // every write goes to the end
  PlatformOpenExclusive = 32,  // with Create: fail with EEXIST when the file exists
  // An existing file opens only when it is a regular file of this user's own with one
  // name, not reached through a symbolic link (else EPERM, or ELOOP for a link); one
  // given to be emptied is emptied only then.
  PlatformOpenOwnFile = 64
};

// What tells one file from another, as an open found it: kept beside the descriptor, it
// makes asking whether a path still names the open file one look at the path.
struct PlatformFileId {
  uint64_t device = 0, inode = 0;
};

// A descriptor, or -1 with errno set (ENOENT when the file or a directory is missing).
// Opening a directory fails with EISDIR, whatever the flags. Only a regular file or
// /dev/null opens: a FIFO, a device or a socket fails with EINVAL, at once (the open
// never waits for a FIFO's other end). id, when given, gets the opened file's.
int PlatformOpenFile(const char *dos_path, int flags, int16_t share, PlatformFileId *id = nullptr);
void PlatformCloseFile(int fd);

// Positioned transfers: they go on after EINTR and short transfers until all length
// bytes are moved, the end of the file is reached (reads) or an error stops them. They
// return the bytes moved; when that is less than length, errno tells why (0: the end of
// the file).
// A write has reached the file (visible to every other process) when it returns. On a
// descriptor opened with PlatformOpenAppend a write goes to the end, whatever the offset.
int64_t PlatformReadAt(int fd, void *buffer, size_t length, int64_t offset);
int64_t PlatformWriteAt(int fd, const void *buffer, size_t length, int64_t offset);
// For a descriptor opened with PlatformOpenAppend: writes at the end. The file's new size,
// or -1 with errno set when not all bytes were written.
int64_t PlatformAppend(int fd, const void *buffer, size_t length);
int64_t PlatformFileSize(int fd);                 // -1 on failure
bool PlatformTruncateFile(int fd, int64_t size);  // the file cut to size bytes; false on failure
// True when the open file no longer has a name (removed by another program while open:
// DOS file sharing would have refused that). false when it has one or cannot be told.
bool PlatformFileRemoved(int fd);
// True when both descriptors are opens of one file; false when not or when it cannot be told.
bool PlatformSameFile(int fd, int other);
// True when dos_path names a file and it is another one than the open file (its id from
// PlatformOpenFile: a program renamed a new file over it); false when it names that file
// or nothing, or when it cannot be told.
bool PlatformPathNamesAnotherFile(const PlatformFileId &open, const char *dos_path);

// Exclusive byte-range locks on the open file description (F_OFD_SETLK): they conflict
// with every other open of the file, in this process or another, and never wait. false
// when the range is held by another open (or the lock cannot be taken at all). Linux
// gives a descriptor opened for reading only no exclusive lock: it takes a shared one
// (shared = true), which still keeps every writer out while it reads.
bool PlatformLockRange(int fd, int64_t start, int64_t length, bool shared = false);
bool PlatformUnlockRange(int fd, int64_t start, int64_t length);
// Gives up every lock the descriptor's open holds, for when an unlock keeps failing: the
// descriptor keeps its number and file but gets a fresh open of its own, and the old
// one, with its locks, is closed. false when no fresh open could be had.
bool PlatformDropLocks(int fd);
// The sharing check: true when open-file-description locks work on this system.
bool PlatformRecordLocksWork();

// This process's id, for the names of temporary files of its own beside other programs'.
int64_t PlatformProcessId();

// false with errno ENOTUNIQ when the path matches several names that differ only in case.
bool PlatformFileExists(const char *dos_path);
bool PlatformDeleteFile(const char *dos_path);
bool PlatformRenameFile(const char *from, const char *to);

// A file's date and time stamp (its modification time).
struct PlatformFileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};
bool PlatformGetFileTime(int fd, PlatformFileTime &time);
bool PlatformSetFileTime(int fd, const PlatformFileTime &time);

// The current directory (the drive is implied); false when it does not fit in size.
bool PlatformCurrentDirectory(char *buffer, size_t size);

// A standard-I/O stream reading a file of the sysop's own that is neither shared nor
// locked (the start-up's files), binary, close-on-exec. Only a regular file opens: a
// directory, a FIFO, a device or a link to one gives null with errno EINVAL, at once
// (a FIFO's open does not wait for a writer). Its transfers bypass the system-call
// table; reports use PlatformOpenLineWriter.
FILE *PlatformOpenRegularFile(const char *dos_path);
// A standard-I/O stream writing the file a command line names (a Linux path, taken as
// written), created or emptied, close-on-exec. Only a regular file or /dev/null opens: a
// directory gives null with errno EISDIR, a FIFO, a device or a socket null with EINVAL,
// at once (a FIFO's open does not wait for a reader).
FILE *PlatformOpenOutputFile(const char *path);
// A standard-I/O stream writing a text file of the sysop's own (a report) through the
// system-call table. how: PlatformOpenExclusive for a new file (EEXIST when there is
// one), PlatformOpenTruncate to empty a file or make it, PlatformOpenAppend to write at its
// end. Each transfer ends at a line end, so a process stopped between two of them leaves
// whole lines. Null with errno set when the file cannot be opened; fclose also reports a
// failed last transfer or close.
FILE *PlatformOpenLineWriter(const char *dos_path, int how);
