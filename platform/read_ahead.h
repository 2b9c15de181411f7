// The bytes a line back end read before they were asked for (so that InputWaiting can
// answer without a wait), handed out in order by the next reads. Used by the tty line
// (platform/line.cpp) and the stream line (platform/stream_line.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ReadAhead {
  uint8_t bytes[256];
  size_t start = 0, end = 0;

  bool Waiting() const { return start < end; }
  void Clear() { start = end = 0; }
  void Filled(size_t count) {
    start = 0;
    end = count;
  }
  // Up to size of the waiting bytes into buffer; how many.
  int Take(uint8_t *buffer, size_t size) {
    size_t n = end - start;
    if (n > size) n = size;
    std::memcpy(buffer, bytes + start, n);
    start += n;
    return static_cast<int>(n);
  }
};
