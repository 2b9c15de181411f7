// Names with a chosen hash (see hashed_name.h).
#include "tests/support/hashed_name.h"

#include "bbsdata/fileio.h"

std::string NameWithHash(const std::string &prefix, int32_t hash) {
  for (int i = 0;; ++i) {
    std::string base = prefix + " " + std::to_string(i) + " ";
    int64_t h = TBHashIt(base.c_str());
    // Two more characters turn a hash h into (h * 65536 + c1 * 256 + c2) % 65521, so d is the pair
    // still needed; adding 65521 lifts a negative remainder into range.
    int64_t d = ((hash - h * 65536) % 65521 + 65521) % 65521;
    int c1 = static_cast<int>(d / 256), c2 = static_cast<int>(d % 256);
    if (c1 >= 'A' && c1 <= 'Z' && c2 >= 'A' && c2 <= 'Z') {
      std::string name = base + static_cast<char>(c1) + static_cast<char>(c2);
      if (TBHashIt(name.c_str()) == hash) return name;
    }
  }
}
