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
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bbsdata/datafile.h"
#include "bbsdata/index.h"
#include "bbsdata/record_chunks.h"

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

// Records first .. first + count - 1 of file into out through chunks (bbsdata/record_chunks.h),
// a record past the end of the file reading as zeros, as the record layer reads it.
template <typename T>
void ReadRecords(DATAFILE<T> &file, int32_t first, int32_t count, T *out) {
  RecordChunks<T> chunks(file);
  for (int32_t r = 0; r < count; ++r) {
    if (!chunks.Read(first + r)) file.Data = T{};
    out[r] = file.Data;
  }
}

// A name field as the indexes take it (its first 60 characters), and the same with
// a-z folded to capitals, which is how the indexes compare names.
std::string IndexKey(const char *field);
std::string FoldedKey(const std::string &key);
// The same, without a copy: a view of the field's first 60 characters; names hashed and
// compared with a-z folded, as the indexes compare them.
std::string_view IndexKeyView(const char *field);
bool SameFolded(std::string_view a, std::string_view b);
struct FoldedHash {
  size_t operator()(std::string_view key) const;
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const { return SameFolded(a, b); }
};
// Names to a number (the first slot or user with each), keyed by views into names that
// outlive the map.
using FoldedNames = std::unordered_map<std::string_view, int32_t, FoldedHash, FoldedEqual>;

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
// A UTF-8 text as a JSON string: a quote and a backslash escaped, control bytes as \u00XX.
std::string JsonString(const std::string &utf8);
