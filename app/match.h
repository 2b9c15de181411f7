// Finding the next or previous user that satisfies the search criteria, and the test of
// one user against them. The criteria are set by the search menu (app/menu.h).
#pragma once
#include <cstdint>

// Users CurrentUser + 1 onwards: ScreenEditUser (or ScreenDumpUser while a report file
// is open) at the first match, ScreenSearchMenu past the last user.
uint8_t SearchForward();
// Users CurrentUser - 1 down to 1, with the same results.
uint8_t SearchBackward();
// Reads user CurrentUser into the user buffer and tests it; WorkBuffer is scratch.
bool MatchUser();
// The user a scan matched for the dump step, its record in the user buffer as the match
// read it; 0 when none. The dump step takes it instead of reading the record again.
extern int16_t MatchedForDump;

// The highest user number a scan reaches: user numbers are signed 16-bit.
inline constexpr int32_t HighestReachableUser = 32767;
