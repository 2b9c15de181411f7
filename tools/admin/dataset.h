// What every subcommand of the sysop's admin tool starts from: the door's configuration
// file read for node 1's directory and the audit file, the data layer started on that
// directory with its locks, and the users' names and the name indexes read into memory
// with the lookups the indexes make (home slot, probing, case-blind names).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/datafile.h"
#include "bbsdata/index.h"

struct AdminConfig {
  std::string node1;  // NODE1=
  std::string audit;  // AUDIT=, empty when off
};
// False with error set when the file cannot be read or is not a configuration the door
// takes.
bool ReadAdminConfig(const std::string &path, AdminConfig &config, std::string &error);
// Starts the data layer on config.node1 (TBInitialize), lock waits told on standard
// error; a data set it cannot open ends the program through TBErrorRoutine with status 1.
void OpenDataSet(const AdminConfig &config);

// Records first .. first + count - 1 of file into out, thousands per locked transfer, a
// record past the end of the file reading as zeros, as the record layer reads it. A chunk
// that one transfer could not bring whole (a lock not had in time) is read again record
// by record through the record layer's Read, with its retries and reports.
template <typename T>
void ReadRecords(DATAFILE<T> &file, int32_t first, int32_t count, T *out) {
  constexpr int32_t kChunk = 16384;  // a transfer's item count is 16-bit signed
  for (int32_t done = 0; done < count; done += kChunk) {
    int32_t n = std::min(kChunk, count - done), got = 0;
    if (file.IsOpen) {
      fsseek(file.Stream, static_cast<int32_t>((first + done - 1) * static_cast<int64_t>(sizeof(T))), SEEK_SET);
      got = std::max<int32_t>(0, fsread(out + done, sizeof(T), static_cast<uint16_t>(n), file.Stream));
    }
    std::memset(static_cast<void *>(out + done + got), 0, static_cast<size_t>(n - got) * sizeof(T));
    int32_t present = std::min(n, file.Length() - (first + done - 1));
    for (int32_t r = got; r < present; ++r) {
      file.Read(first + done + r);
      out[done + r] = file.Data;
    }
  }
}

// A name field as the indexes take it (its first 60 characters), and the same with
// a-z folded to capitals, which is how the indexes compare names.
std::string IndexKey(const char *field);
std::string FoldedKey(const std::string &key);

struct UserNames {
  // By user number; [0] unused.
  std::vector<std::string> name, alias;
  std::vector<bool> deleted;
  int32_t count = 0;
  const std::string &Of(int which, int32_t user) const { return which == 0 ? name[user] : alias[user]; }
};
// Every user of USERS.DAT, through the data layer.
UserNames ReadUserNames();

// A name index in memory: slots[s] is slot s, [0] unused.
struct IndexTable {
  std::vector<USERSINDEX> slots;
  static bool Empty(const USERSINDEX &slot) { return slot.Name[0] == '\0'; }
  // The slot Search would stop on for key, 0 when none; as USERS_IDX::Search.
  int32_t Find(const std::string &key) const;
  // The first empty slot between key's home slot and at (0 when at is reached without
  // passing one).
  int32_t EmptyBefore(int32_t home, int32_t at) const;
};
inline int32_t NextIndexSlot(int32_t slot) { return slot >= kIndexSlots ? 1 : slot + 1; }
IndexTable ReadIndexTable(USERS_IDX &index);
// "USERS.IDX" or "ALIAS.IDX", and the field each is keyed by.
const char *IndexFileName(int which);
const char *IndexFieldName(int which);
USERS_IDX &IndexObject(int which);

// A name as the sysop's terminal shows it: CP437 bytes as UTF-8, in double quotes.
std::string Quoted(const std::string &cp437);
