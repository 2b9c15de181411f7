// The chunk read under one shared lock (see record_chunks.h).
#include "bbsdata/record_chunks.h"

#include "bbsdata/sharelock.h"
#include "platform/files.h"

bool ReadChunkOnce(FSFILE *stream, uint16_t size, int32_t first, int32_t count, void *out) {
  if (!stream || stream->Fd < 0 || first < 1 || count < 1 || TBLeaveLocked) return false;
  // Widened to 64 bits before multiplying, so large offsets do not overflow: size 1024, first 3
  // and count 2 give start 2048 and length 2048.
  int64_t start = static_cast<int64_t>(first - 1) * size, length = static_cast<int64_t>(count) * size;
  int64_t held_end = stream->HeldStart + stream->HeldLength;
  // Both ranges are half-open: a hold ending exactly at start does not overlap.
  bool overlaps = stream->HeldLength > 0 && start < held_end && stream->HeldStart < start + length;
  bool inside = overlaps && start >= stream->HeldStart && start + length <= held_end;
  if (overlaps && !inside) return false;
  bool locking = IsShare && !inside;
  if (locking && !PlatformLockRange(stream->Fd, start, length, true)) return false;
  int64_t got = PlatformReadAt(stream->Fd, out, static_cast<size_t>(length), start);
  // Released before the length is judged, so a short read leaves no lock behind.
  if (locking) UnlockRange(stream, start, length);
  return got == length;
}
