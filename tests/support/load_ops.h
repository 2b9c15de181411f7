// What the test nodes (tests/node/fernwick-node.cpp) write and log, shared with the
// data-set checker (dataset_check.h): the stamps they leave in a record's not-used bytes,
// the texts, subjects and names they post and rename with, and their log lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"

// A stamp fills every not-used stretch of a record with bytes that follow from (node,
// seq) alone: node 1-255 and seq from the first stretch, the rest a pattern of them, so a
// record whose stretches come from two writes is told apart from any one write. Node 0
// means no stamp was read (a record no node has written).
struct LoadStamp {
  uint8_t node = 0;
  uint32_t seq = 0;
  bool operator==(const LoadStamp &) const = default;
};

void LoadStampUser(USERSDATA &record, LoadStamp stamp);
void LoadStampSpm(USERSSUPMESSAGES &record, LoadStamp stamp);
// SYSDAT1.DAT's not-used bytes 0-80: a count of the nodes' writes (int32, bytes 0-3),
// then the stamp.
void LoadStampSysDat(SYSDAT1DATA &record, LoadStamp stamp);
int32_t LoadSysDatCount(const SYSDAT1DATA &record);
void LoadSetSysDatCount(SYSDAT1DATA &record, int32_t count);

// The stamp a record carries; whole is false when its stretches do not all belong to it.
LoadStamp LoadReadUserStamp(const USERSDATA &record, bool &whole);
LoadStamp LoadReadSpmStamp(const USERSSUPMESSAGES &record, bool &whole);
LoadStamp LoadReadSysDatStamp(const SYSDAT1DATA &record, bool &whole);

// Post k of a node: its subject and its text as stored (lines ended by CR, then a NUL).
std::string LoadPostSubject(int node, uint32_t k);
std::string LoadPostText(int node, uint32_t k);
// A name or alias (which 0 or 1) no generated user has, unique to (node, k).
std::string LoadRenamedName(int node, uint32_t k, int which);

// One line of a node's log per operation. The door, driven by the soak test, logs as
// node 0 what its saves must have left: bytes of a user record (Bytes), an amount added
// to a 32-bit counter of it (Add), a new name or alias (Text, the field's bytes after the
// terminator left to the door) and a validation's welcome message (DoorPost).
enum class LoadOp { User, Spm, SysDat, Rename, Post, Bytes, Add, Text, DoorPost, End };
struct LoadEntry {
  LoadOp op = LoadOp::End;
  int node = 0;
  uint32_t seq = 0;                             // the stamp's sequence number (a post's k)
  int32_t record = 0;                           // user (User, Rename, Bytes, Add, Text), USERS.SPM record (Spm),
                                                // conference (Post, DoorPost)
  int64_t value = 0;                            // the counter as written; a post's message number (0: refused);
                                                // the amount added (Add)
  int which = 0;                                // Rename, Text: 0 name, 1 alias; Bytes, Add: the offset
  int32_t from = 0, to = 0;                     // Post, DoorPost: the users (0: a recipient no index knows)
  std::string name;                             // Rename, Text: the new text; Bytes: the bytes in hex;
                                                // DoorPost: the recipient's name as given
  int64_t elapsedMs = 0;                        // End
  uint32_t writes = 0, posts = 0, renames = 0;  // End
  uint32_t waits = 0;                           // End: the pauses of the lock retries (a second each)
};
std::string LoadFormat(const LoadEntry &entry);
// A Bytes entry's bytes (hex) and back.
std::string LoadHex(const void *bytes, size_t length);
std::string LoadUnhex(const std::string &hex);
// false for a line that is no log entry.
bool LoadParse(const std::string &line, LoadEntry &entry);
// Every entry of a log file; false when it cannot be read or a line is bad.
bool LoadReadLog(const std::string &path, std::vector<LoadEntry> &entries, std::string &error);
