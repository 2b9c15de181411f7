// Fuzz target: the key decoder (DecodeKey) fed arbitrary terminal bytes, decoded as the
// console does: as many keys as the bytes give, waiting on a possible sequence's start,
// and with the escape time-out once no more bytes come. Every answer uses bytes that
// are there, a time-out always makes progress, and the keys do not depend on how the
// bytes were split into reads.
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_env.h"
#include "platform/keys.h"

namespace {

struct Decoder {
  std::vector<uint8_t> pending;
  std::vector<int> keys;

  void Decode(bool expired) {
    size_t front = 0;
    while (front < pending.size()) {
      int key = -1;
      size_t length = pending.size() - front;
      size_t used = DecodeKey(pending.data() + front, length, expired, key);
      FUZZ_CHECK(used <= length, "used %zu of %zu bytes", used, length);
      FUZZ_CHECK(key >= 0 && key < 512, "key code %d", key);
      if (used == 0) {
        FUZZ_CHECK(!expired, "no progress after the time-out (%zu bytes left)", length);
        FUZZ_CHECK(length < 33, "still waiting on %zu bytes", length);
        break;
      }
      if (pending[front] != 0x1b && pending[front] < 0x80) {
        FUZZ_CHECK(used == 1 && key != 0, "plain byte %d gave %zu bytes, key %d", pending[front], used, key);
      }
      front += used;
      if (key != 0) keys.push_back(key);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(front));
  }

  // Bytes arriving in reads of the given sizes (cycled), then the keyboard's end.
  std::vector<int> Run(const uint8_t *data, size_t size, const std::vector<size_t> &reads) {
    size_t at = 0;
    for (size_t r = 0; at < size; ++r) {
      size_t n = reads[r % reads.size()];
      if (n > size - at) n = size - at;
      pending.insert(pending.end(), data + at, data + at + n);
      at += n;
      Decode(false);
    }
    Decode(true);
    FUZZ_CHECK(pending.empty(), "%zu bytes never decoded", pending.size());
    return keys;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  std::vector<int> whole = Decoder().Run(data, size, {size > 0 ? size : 1});
  std::vector<int> bytewise = Decoder().Run(data, size, {1});
  FUZZ_CHECK(bytewise == whole, "byte-by-byte reads decode other keys");
  if (size > 2) {
    // Uneven reads whose sizes come from the input itself.
    std::vector<size_t> reads = {static_cast<size_t>(data[0] % 7 + 1), static_cast<size_t>(data[1] % 5 + 1)};
    FUZZ_CHECK(Decoder().Run(data, size, reads) == whole, "split reads decode other keys");
  }
  return 0;
}
