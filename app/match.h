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
// The user a scan matched for the dump step, its record in the user buffer as the match
// read it; 0 when none. The dump step takes it instead of reading the record again.
extern int16_t MatchedForDump;

// The highest user number a scan reaches: user numbers are signed 16-bit.
inline constexpr int32_t HighestReachableUser = 32767;
