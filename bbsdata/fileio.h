// Shared file I/O and string utilities: the layer under every data-file access. Opening
// with a sharing mode and retrying, transfers that lock exactly the bytes they touch (when
// the sharing check passed), the whole-file text operations, the buffered text reader,
// path building, and the string routines the record formats rely on. The record layer
// over it is datafile.h; the platform's files and locks are platform/files.h.
#pragma once
#include <cstdint>

#include "platform/files.h"

// A DOS path: at most 80 characters and its terminator.
constexpr int kDosPathSize = 81;
constexpr int kDosPathLength = kDosPathSize - 1;

// A stream: an open data file. Unlike a stdio stream it has no buffer: every transfer is
// one positioned system call at Position, so nothing read can be stale by the time the
// next record is read, and a write has reached the file when it returns.
struct FSFILE {
  int Fd = -1;                              // -1 once closed by fscloseall (the object lives on until fsclose)
  int64_t Position = 0;                     // offset of the next transfer
  bool Text = false;                        // DOS text mode: reads fold CR LF to LF and end at Ctrl-Z; writes
                                            // turn LF into CR LF. fsread and fswrite move bytes untranslated.
  bool Append = false;                      // every write goes to the end
  bool Writable = false;                    // opened for writing (else its locks can only be shared ones)
  bool AtEnd = false;                       // a read met the end of the file (fseof)
  bool Failed = false;                      // a transfer failed (fserror)
  bool LockRefused = false;                 // the last failure was a lock not obtained in the retry time
  int64_t HeldStart = 0, HeldLength = 0;    // the range held by HoldRange (length 0: none)
  int HoldFd = -1;                          // after a reopen (CarryHold): the earlier open that keeps the range held
  uint16_t RecordSize = 0;                  // of a record file's stream: the size of its records
  int ReopenFlags = 0;                      // the open's access and appending (RenewIfReplaced)
  PlatformFileId Id;                        // the file open on Fd (RenewIfReplaced)
  char Name[kDosPathSize] = {};             // the name opened (up to 80 characters), for what a wait tells
  FSFILE *Prev = nullptr, *Next = nullptr;  // the list of open streams (fscloseall)
};

// Sharing modes of fsopen (platform/files.h maps them).
constexpr int16_t SH_DENYWR = 0x20;
constexpr int16_t SH_DENYNO = 0x40;

// Told while a lock or an open waits for another program (bbsdata/sharelock.h): once the
// wait has lasted about a second, what it waits for ("Waiting for record 3 of USERS.DAT,
// locked by another program ..."); null when that wait is over, had or given up. The
// routine must not use the data files. Null (the default): nobody is told.
typedef void (*WaitNoticeRoutineType)(const char *waiting_for);
extern WaitNoticeRoutineType WaitNoticeRoutine;
// The pause of ms milliseconds between two attempts of such a wait. The door's ends the
// program in order when it is asked to end or its caller has gone, so that neither waits
// for another program's lock; it must not use the data files. Null (the default): the
// clock's DelayMs.
typedef void (*WaitPauseRoutineType)(int32_t ms);
extern WaitPauseRoutineType WaitPauseRoutine;

extern int16_t IsShare;        // 1 when byte-range locks are used (TBCheckForShareExe)
extern int16_t TBLeaveLocked;  // set before a read whose lock the next write takes over

// Set-up and paths.
void TBCheckForShareExe();  // IsShare := 1 when the platform's record locks work
// dst := dir, a backslash unless dir is non-empty and ends with one, then name; dst holds
// kDosPathSize bytes. A result longer than kDosPathLength characters is never cut into another file's name: it
// is reported through TBErrorRoutine and dst is left empty (no file has that name).
char *TBMakePathName(char *dst, const char *dir, const char *name);
// The length of TBMakePathName's result for dir and name, asked before it refuses one.
size_t TBPathNameLength(const char *dir, const char *name);
int16_t TBFileExist(const char *path);
int32_t TBFileLength(FSFILE *stream);  // the size in bytes (-1 if unknown); the position stays
// Cuts the stream's file to length bytes (an append that failed part-way, taken back
// under the lock that orders the appends); false on failure.
bool TruncateStream(FSFILE *stream, int64_t length);
// The size in bytes, past 2 GiB too (-1 if unknown): for a file whose offsets are kept.
int64_t StreamSize(FSFILE *stream);
// The byte at offset (0-255), read without a lock (the caller holds what orders the
// file's writers); -1 when it cannot be read.
int16_t ByteAt(FSFILE *stream, int64_t offset);

// fopen's modes ("r", "w", "a", "+", "b", "t", and "x": create only when missing), a DOS
// sharing mode. Attempts for up to a minute (sharelock.h). A missing file (or directory) gives null
// at once, as does a failure that no other process can clear on Linux (a directory, no
// permission, a read-only file system, a bad name); errno tells which.
FSFILE *fsopen(const char *name, const char *mode, int16_t shflag);
int fsclose(FSFILE *stream);
void fscloseall();                                       // the exit hook: closes the descriptor of every open stream
int fsseek(FSFILE *stream, int32_t offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
int32_t fstell(FSFILE *stream);
int fseof(FSFILE *stream);
int fserror(FSFILE *stream);

// Transfers of count items of size bytes, locking exactly [position, position + size *
// count) when IsShare; the items moved, 0 when the lock was not obtained. fsread's lock is
// shared (other readers go on, writers wait); with TBLeaveLocked set it is exclusive and
// kept, and the next fswrite uses it, clears the flag and releases the lock after writing.
int16_t fsread(void *buf, uint16_t size, uint16_t count, FSFILE *stream);
int16_t fswrite(const void *buf, uint16_t size, uint16_t count, FSFILE *stream);

// A range held locked across several operations (a conference's record while a message
// is added): locked with the retry loop when IsShare, and until ReleaseRange the
// stream's own transfers inside it neither lock nor unlock it. False, nothing held, when
// the lock was not obtained. One range per stream.
bool HoldRange(FSFILE *stream, int64_t start, int64_t length);
void ReleaseRange(FSFILE *stream);
// When the stream's name names another file by now than the one open (a maintenance
// program renamed a new file over it: a pack, a restore), the stream is moved onto that
// file, keeping its position, so that nothing is read from or written into a file that no
// path names. A stream that holds a range is left where its lock is. False when the new
// file could not be opened (the old one stays open). HoldRange and a TBLeaveLocked fsread,
// which lock for a write, do this themselves, before the lock and again once it is had;
// so does a search of a name index; the application where its searches start.
bool RenewIfReplaced(FSFILE *stream);
// Hands the range old holds to fresh, a new open of the same path that replaces it (the
// record layer's reopen after a failed transfer), with no moment in which the range is
// free: the old open stays open, holding it, until fresh releases it. When fresh is
// another file by now, the range is taken on it afresh (with the retry loop). False when
// that could not be had: old's range is given up and fresh holds nothing.
bool CarryHold(FSFILE *old, FSFILE *fresh);

// Whole-file operations: each locks all of the file that exists when it starts.
int16_t fsgetc(FSFILE *stream);                      // 0-255, -1 at the end or without the lock
int16_t fsputc(int16_t c, FSFILE *stream);           // c, or -1
char *fsgets(char *buf, int16_t n, FSFILE *stream);  // at most n - 1 characters, LF kept
int16_t fsputs(const char *s, FSFILE *stream);       // >= 0, or -1
int16_t fsprintf(FSFILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Reads a NUL-terminated string of at most n bytes into buf (n + 1 bytes); the end of the
// file reads as bytes 0xFF. Returns the terminating NUL of what was read; without the
// lock, buf holding an empty string.
char *fsgetstring(char *buf, int16_t n, FSFILE *stream);

// The buffered reader: a text file read 4096 bytes per locked transfer.
struct BFILE {
  FSFILE *Stream = nullptr;
  uint8_t *Buffer = nullptr;  // 4096 bytes from bopen to bclose
  int16_t Next = 0;           // index in Buffer of the next byte
  int16_t Left = 0;           // bytes of Buffer not yet delivered
  int32_t Loaded = 0;         // file bytes loaded so far
  int32_t FileSize = 0;       // taken at bopen
  int32_t PendingCRs = 0;     // CRs of a run already read that are still to be delivered
};
struct BFILETABLEENTRY {
  int16_t InUse = 0;
  BFILE *File = nullptr;
};
constexpr int kBFileTableSize = 20;
constexpr int kBFileBlock = 4096;
extern BFILETABLEENTRY BFileTable[kBFileTableSize];

BFILE *bopen(const char *name);  // null when 20 are open or the file cannot be opened
// 0-255 with CR LF folded to LF (any run of CRs before an LF folds into it); -1 at the end,
// at Ctrl-Z, and for ever after.
int16_t bgetc(BFILE *b);
char *bgets(char *buf, int16_t n, BFILE *b);  // at most n - 1 characters, LF kept; null at end
void bclose(BFILE *b);
void bcloseall();

// Case-insensitive name hash modulo 65521. The result is negative (-65520 .. -1) when a
// byte 0xFF arrives while the running value is 0; it is returned as computed, because
// message headers store it as the BBS computes it. A caller that indexes with a hash must
// never use a negative one as it is: the name indexes fold it into range by adding 65521.
int32_t TBHashIt(const char *s);
char *TBStripNewline(char *s);  // one trailing LF removed
char *TBStripSpaces(char *s);   // blanks (0x20 only) removed from both ends
char *TBInitialCaps(char *s);   // each word (separated by blanks) capital then lower case

// Copies source to destination in 16384-byte blocks, both opened deny-write, and gives
// the copy the source's date and time stamp. A failing block ends the copy where it got.
// True when all of it was copied and stamped: a copy cut short is not taken for whole.
bool TBCopyFile(const char *source, const char *destination);
