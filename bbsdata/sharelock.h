// The lock retry loop shared by the transfers and whole-file operations of fileio.h:
// 60 attempts, 1000 ms after each failed one, waited through the injected clock.
#pragma once
#include <cstdint>

#include "bbsdata/fileio.h"

// Locks [start, start + length) of the stream's file; false (and the stream marked
// LockRefused) when all attempts failed.
bool TBLockWithRetry(FSFILE *stream, int64_t start, int64_t length);
void TBUnlock(FSFILE *stream, int64_t start, int64_t length);
