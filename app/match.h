// Finding the next or previous user that satisfies the search criteria, and the test of
// one user against a search. The door's search is set by the menu (app/menu.h).
#pragma once
#include <cstdint>

#include "app/criteria.h"

// Users CurrentUser + 1 onwards: ScreenEditUser (or ScreenDumpUser while a report file
// is open) at the first match, ScreenSearchMenu past the last user.
uint8_t SearchForward();
// Users CurrentUser - 1 down to 1, with the same results.
uint8_t SearchBackward();
// Reads the record of user into the user buffer and tests it against the search.
bool MatchUser(const Search &search, int16_t user);
// While one lives, MatchUser takes the records of USERS.DAT from chunks read ahead under
// shared locks (bbsdata/record_chunks.h) instead of a locked read each: a pass over many
// users in order. A pass starts afresh, nothing read before it used; with keep, it goes
// on with what the pass before it read (a dump's next scan, which nobody came between).
class UserPass {
 public:
  explicit UserPass(bool forward = true, bool keep = false);
  ~UserPass();
  UserPass(const UserPass &) = delete;
  UserPass &operator=(const UserPass &) = delete;
  // The users in USERS.DAT, asked once for each chunk: as when the chunk holding user
  // next was read.
  int32_t Length(int32_t next);
};
// The user a scan matched for the dump step, its record in the user buffer as the match
// read it; 0 when none. The dump step takes it instead of reading the record again.
extern int16_t MatchedForDump;

// The highest user number a scan reaches: user numbers are signed 16-bit.
inline constexpr int32_t HighestReachableUser = 32767;
