// The record layer: DATAFILE<T>, one data file of fixed-size records of type T with one
// record buffer, under which every record file of the BBS is read and written. The file
// classes (one per data file, each knowing its path) derive from it: the user files in
// users.h, the others in their own units; their global objects are defined together in
// fileobjects.cpp. Transfers go through the shared I/O of fileio.h.
#pragma once
#include <cstdint>

#include "bbsdata/error.h"
#include "bbsdata/fileio.h"

// Main directory of node 1 (the BBS-wide files, directly or in MWORK) and of the current
// node (SYSDAT2.DAT, NODE.DAT, NWORK); DOS paths of at most 80 characters.
extern char TBNode1sMainDirectory[kDosPathSize];
extern char TBNodesMainDirectory[kDosPathSize];

// Clears bits first .. 8 * bytes - 1 of a bit array (bit i is bit i % 8 of byte i / 8);
// the record write rules use it on every bit array before a write.
void ZeroBits(unsigned char *bits, int16_t first, int16_t bytes);
inline bool GetBit(const unsigned char *bits, int bit) { return bits[bit / 8] >> (bit % 8) & 1; }
inline void SetBit(unsigned char *bits, int bit, bool on) {
  if (on) bits[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
  else bits[bit / 8] &= static_cast<unsigned char>(~(1u << (bit % 8)));
}

// Registers (once) the exit hook that closes every open stream at normal termination.
// It runs before the global file objects are destroyed, since it is registered after
// they were built; their destructors then find no descriptor left to close.
void ArmExitHook();

// What DATAFILE<T> does, independent of T (datafile.cpp). How a transfer that keeps
// failing ends is told there.
void DataFileOpen(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling, const char *path, uint16_t size);
void DataFileClose(int16_t &is_open, FSFILE *&stream);
bool DataFileTransfer(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling, void *data, uint16_t size,
                      int32_t n, bool write);
int32_t DataFileLength(int16_t &is_open, FSFILE *&stream, char *file_name, char *spelling, uint16_t size);
// "Unable to open: " and name as on disk, through TBErrorRoutine; when the path was refused for
// matching several names that differ only in case, those names too.
void ReportUnableToOpen(const char *name);
// Whether record n of records of size bytes can be reached at all: from record 1, and
// ending within the 2 GB a DOS offset reaches. A transfer of another record is refused
// before the file is touched; callers that must tell the operator ask this first.
inline bool RecordInReach(int32_t n, uint16_t size) {
  return n >= 1 && static_cast<int64_t>(n - 1) * size <= INT32_MAX - size;
}

template <typename T>
struct DATAFILE {
  static_assert(sizeof(T) <= 0xFFFF, "a record is moved in one transfer of at most 65535 bytes");

  int16_t IsOpen = 0;
  FSFILE *Stream = nullptr;          // meaningful only while IsOpen
  char FileName[kDosPathSize] = {};  // the path last opened, as on disk, as the messages give it
  char Spelling[kDosPathSize] = {};  // the same path as given, opened (and reopened) in this spelling
  T Data{};                          // the record buffer

  DATAFILE() = default;
  DATAFILE(const DATAFILE &) = delete;
  DATAFILE &operator=(const DATAFILE &) = delete;
  ~DATAFILE() { Close(); }

  // Opens path for reading and writing (created empty when missing), closing first.
  void Open(const char *path) { DataFileOpen(IsOpen, Stream, FileName, Spelling, path, sizeof(T)); }
  // Reports a file with fewer than minimum records as possibly corrupted.
  void CheckIt(int32_t minimum) {
    if (IsOpen && Length() < minimum) TBErrorRoutine("Possibly Corrupted Data File: %s", FileName);
  }
  // Record n (from 1) into Data; a record wholly past the end of the file reads as zeros.
  // A record out of reach (RecordInReach) is neither read nor written, and ends a
  // TBLeaveLocked pairing: nothing was locked for it.
  // True when Data holds the record (false after a failure the error routine was told
  // of, for a record out of reach, or on a closed object).
  bool Read(int32_t n) { return DataFileTransfer(IsOpen, Stream, FileName, Spelling, &Data, sizeof(T), n, false); }
  // Data as record n; one past the last appends. True when the record reached the file
  // (false as for Read).
  bool Write(int32_t n) { return DataFileTransfer(IsOpen, Stream, FileName, Spelling, &Data, sizeof(T), n, true); }
  // Whole records in the file (a trailing partial one not counted); 0 when closed.
  int32_t Length() { return DataFileLength(IsOpen, Stream, FileName, Spelling, sizeof(T)); }
  void Close() { DataFileClose(IsOpen, Stream); }
  // Moves onto the file the path names by now, when another program renamed a new one
  // over the open one (RenewIfReplaced, fileio.h). Where a search starts.
  void FollowReplacement() {
    if (IsOpen) RenewIfReplaced(Stream);
  }
};
