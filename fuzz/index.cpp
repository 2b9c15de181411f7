// Fuzz target: a name index (USERS_IDX Search and Replace) over an arbitrary table. The
// input's 65-byte slots are laid into a sparse USERS.IDX from a base slot on (slot 1000,
// or 65515 so that the cluster runs on from slot 65521 to slot 1); the other slots are
// empty. A slot whose name starts with byte 1 gets a name homed at base + its byte 1 % 16
// (two such names per home, so names collide as they do in a full table). Every Search
// must answer as linear probing from the name's home slot over that table does; after a
// Replace, every other name found before is found again with its user number, and the
// new name finds the old one's.
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "fuzz/support/fuzz_env.h"
#include "tests/support/error_capture.h"

namespace {

constexpr size_t kSlot = sizeof(USERSINDEX);
constexpr int kHomes = 16;

// The key of a name: its first 60 characters.
std::string Key(const char *name) { return std::string(name, strnlen(name, sizeof(USERSINDEX::Name) - 1)); }

std::string Folded(std::string text) {
  for (char &c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

int32_t Home(const std::string &key) {
  int32_t hash = TBHashIt(key.c_str());
  return (hash < 0 ? hash + kIndexSlots : hash) + 1;
}

int32_t SlotAfter(int32_t slot, int32_t steps) {
  return static_cast<int32_t>((static_cast<int64_t>(slot) - 1 + steps) % kIndexSlots) + 1;
}

// Two names homed at each of the kHomes slots from base on.
struct HomedNames {
  std::string name[kHomes][2];
  explicit HomedNames(int32_t base) {
    int found = 0;
    for (int n = 0; found < 2 * kHomes; ++n) {
      std::string candidate = "User " + std::to_string(n);
      int32_t offset = (Home(candidate) - base + kIndexSlots) % kIndexSlots;
      if (offset >= kHomes) continue;
      for (std::string &slot : name[offset]) {
        if (slot.empty()) {
          slot = candidate;
          ++found;
          break;
        }
      }
    }
  }
};

const int32_t kBases[2] = {1000, kIndexSlots - 6};
const HomedNames &Homed(int which) {
  static const HomedNames names[2] = {HomedNames(kBases[0]), HomedNames(kBases[1])};
  return names[which];
}

// A name of the input, or (first byte 1) a homed name, lower case when byte 3 is odd.
std::string NameOf(const char *bytes, size_t size, int which) {
  if (size < 4 || bytes[0] != '\x01') return Key(std::string(bytes, strnlen(bytes, size)).c_str());
  std::string name = Homed(which).name[static_cast<uint8_t>(bytes[1]) % kHomes][bytes[2] & 1];
  if (bytes[3] & 1) {
    for (char &c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return name;
}

struct Table {
  std::map<int32_t, USERSINDEX> slots;  // the slots that are not empty

  // Linear probing as it must be: the slot holding key, 0 when an empty slot comes first.
  int32_t Search(const std::string &key, int32_t &number) const {
    int32_t slot = Home(key);
    for (int32_t probes = 0; probes < kIndexSlots; ++probes) {
      auto it = slots.find(slot);
      if (it == slots.end()) return 0;
      const char *stored = it->second.Name;
      // A stored name of 61 characters is longer than any key.
      if (strnlen(stored, sizeof(USERSINDEX::Name)) < sizeof(USERSINDEX::Name) && Folded(stored) == Folded(key)) {
        number = it->second.UserNumber;
        return slot;
      }
      slot = SlotAfter(slot, 1);
    }
    return 0;
  }
};

std::vector<std::string> Lines(const std::string &text, int which) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size() && lines.size() < 16) {
    size_t at = text.find('\n', from);
    std::string line = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    lines.push_back(NameOf(line.data(), line.size(), which));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  static bool share = (TBCheckForShareExe(), true);
  (void)share;
  if (size < 1) return 0;
  int which = data[0] & 1;
  int32_t base = kBases[which];
  FuzzParts parts(data + 1, size - 1, 3);
  const std::string &raw = parts.part[0];
  size_t count = raw.size() / kSlot;

  Table table;
  std::string path = FuzzWriteFile("USERS.IDX", "");
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = 0; i < count; ++i) {
      USERSINDEX entry;
      std::memcpy(&entry, raw.data() + i * kSlot, kSlot);
      if (entry.Name[0] == '\x01') {
        std::string name = NameOf(entry.Name, sizeof entry.Name, which);
        std::memset(entry.Name, 0, sizeof entry.Name);
        std::memcpy(entry.Name, name.c_str(), name.size());
      }
      int32_t slot = SlotAfter(base, static_cast<int32_t>(i));
      file.seekp(static_cast<std::streamoff>(slot - 1) * kSlot);
      file.write(reinterpret_cast<const char *>(&entry), kSlot);
      if (entry.Name[0] != '\0') table.slots[slot] = entry;
    }
  }

  ErrorCapture errors;
  USERS_IDX index;
  index.DATAFILE<USERSINDEX>::Open(path.c_str());
  FUZZ_CHECK(index.IsOpen, "the index did not open");

  std::vector<std::string> keys;
  for (const auto &[slot, entry] : table.slots) keys.push_back(Key(entry.Name));
  for (const auto &homed : Homed(which).name) keys.insert(keys.end(), {homed[0], homed[1]});
  for (const std::string &line : Lines(parts.count > 1 ? parts.part[1] : "", which)) keys.push_back(line);
  std::map<std::string, int32_t> found;  // folded key -> user number
  for (const std::string &key : keys) {
    int32_t number = 0;
    int32_t expected = table.Search(key, number);
    int32_t slot = index.Search(key.c_str());
    FUZZ_CHECK(slot == expected, "Search(\"%s\") gave slot %d, probing gives %d", key.c_str(), slot, expected);
    if (slot != 0) {
      FUZZ_CHECK(index.Data.UserNumber == number, "Search(\"%s\") left user %d, the slot holds %d", key.c_str(),
                 index.Data.UserNumber, number);
      found[Folded(key)] = number & 0xFFFF;
    }
  }

  // The Replace: of the stored name that byte 0 picks, to the third part's name.
  if (parts.count == 3 && !table.slots.empty()) {
    auto pick = table.slots.begin();
    std::advance(pick, (data[0] >> 1) % table.slots.size());
    std::string old_key = Key(pick->second.Name);
    std::string new_key = NameOf(parts.part[2].data(), parts.part[2].size(), which);
    auto old_found = found.find(Folded(old_key));
    int32_t slot = index.Replace(old_key.c_str(), new_key.c_str());
    FUZZ_CHECK((slot != 0) == (old_found != found.end()), "Replace of \"%s\" gave slot %d", old_key.c_str(), slot);
    if (slot != 0) {
      for (const auto &[key, number] : found) {
        if (key == Folded(old_key) || key == Folded(new_key)) continue;
        FUZZ_CHECK(index.Search(key.c_str()) != 0 && (index.Data.UserNumber & 0xFFFF) == number,
                   "\"%s\" (user %d) lost by the Replace of \"%s\"", key.c_str(), number, old_key.c_str());
      }
      bool clash = new_key.empty();
      for (const auto &[s, entry] : table.slots) clash = clash || Folded(Key(entry.Name)) == Folded(new_key);
      if (!clash) {
        FUZZ_CHECK(index.Search(new_key.c_str()) == slot && (index.Data.UserNumber & 0xFFFF) == old_found->second,
                   "the new name \"%s\" does not find user %d", new_key.c_str(), old_found->second);
      }
    }
  }
  FUZZ_CHECK(errors.messages.empty(), "reported: %s", errors.messages.empty() ? "" : errors.messages[0].c_str());
  index.Close();
  return 0;
}
