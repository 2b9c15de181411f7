// The fuzz targets' scripted keyboard (see fuzz_keys.h).
#include "fuzz/support/fuzz_keys.h"

#include "fuzz/support/fuzz_env.h"
#include "platform/keys.h"

FuzzKeys::FuzzKeys(const uint8_t *bytes, size_t size, std::string closing_keys_, int most)
    : keys(reinterpret_cast<const char *>(bytes), size), closing(std::move(closing_keys_)), most_closing_keys(most) {
  SetConsole(this);
}

FuzzKeys::~FuzzKeys() { FuzzQuietConsole(); }

int FuzzKeys::ReadKey() {
  ++read;
  if (next < keys.size()) {
    // The cast keeps bytes 0x80 to 0xFF positive where char is signed.
    uint8_t c = static_cast<uint8_t>(keys[next++]);
    return c == 0 ? kKeyUp : c;
  }
  // Checked before the count grows: with a limit of 1, one closing key is delivered and the next
  // read aborts.
  FUZZ_CHECK(closing_keys < most_closing_keys, "still asking after %d closing keys", closing_keys);
  // The closing sequence must not be empty, since its size is the divisor.
  return static_cast<uint8_t>(closing[closing_keys++ % closing.size()]);
}
