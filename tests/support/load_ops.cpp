// The test nodes' stamps, texts and log lines (see load_ops.h).
#include "tests/support/load_ops.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The pattern byte i of a stamp: splitmix64 over (node, seq, i / 8).
uint8_t PatternByte(LoadStamp stamp, size_t i) {
  // Node sits in bits 40-47, seq in bits 8-39 and the block number i / 8 in the low byte, so the
  // three never overlap for the short stretches stamped here (at most 72 pattern bytes, blocks 0
  // to 8).
  uint64_t z = (static_cast<uint64_t>(stamp.node) << 40) ^ (static_cast<uint64_t>(stamp.seq) << 8) ^ (i / 8);
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // One 64-bit word serves eight bytes, lowest first: i = 10 takes bits 16-23 of the word for
  // block 1.
  return static_cast<uint8_t>(z >> (8 * (i % 8)));
}

// The stretches of one record as (pointer, length); the first holds node and seq in its
// first five bytes.
struct Stretch {
  uint8_t *bytes;
  size_t length;
};

// Writes the stamp over the stretches as if they were one run of bytes. k counts pattern bytes
// only and runs on from one stretch to the next, so the order of the list is part of the format.
// The first stretch must have at least five bytes for node and seq.
void Fill(std::initializer_list<Stretch> stretches, LoadStamp stamp) {
  size_t k = 0;
  bool first = true;
  for (Stretch s : stretches) {
    size_t i = 0;
    if (first) {
      s.bytes[0] = stamp.node;
      // seq lands at offset 1, where a uint32_t may be misaligned, hence memcpy; the bytes are in
      // the machine's own order and Read copies them back the same way.
      std::memcpy(s.bytes + 1, &stamp.seq, 4);
      i = 5;
      first = false;
    }
    for (; i < s.length; ++i) s.bytes[i] = PatternByte(stamp, k++);
  }
}

// The mirror of Fill: takes node and seq from the first stretch, then works out the pattern again
// and compares it byte by byte. One byte that differs clears whole. With node 0 nothing is
// compared, so whole stays true whatever the other bytes hold.
LoadStamp Read(std::initializer_list<Stretch> stretches, bool &whole) {
  LoadStamp stamp;
  const Stretch &head = *stretches.begin();
  stamp.node = head.bytes[0];
  std::memcpy(&stamp.seq, head.bytes + 1, 4);
  whole = true;
  size_t k = 0;
  bool first = true;
  for (Stretch s : stretches) {
    for (size_t i = 0; i < s.length; ++i) {
      // Skips the header without counting it, so k is 0 at byte 5, just as in Fill.
      if (first && i < 5) continue;
      if (stamp.node != 0 && s.bytes[i] != PatternByte(stamp, k)) whole = false;
      ++k;
    }
    first = false;
  }
  return stamp;
}

// Casts const away so that the read functions can share Stretch with Fill; Read never writes
// through the pointer.
template <typename T>
uint8_t *Bytes(const T &field) {
  return const_cast<uint8_t *>(reinterpret_cast<const uint8_t *>(&field));
}

}  // namespace

void LoadStampUser(USERSDATA &r, LoadStamp stamp) {
  // 19 bytes in five stretches: 5 of header and 14 of pattern. LoadReadUserStamp must list the
  // same stretches in the same order, or every stamp reads as broken.
  Fill({{r.NotUsed373, 9}, {r.NotUsed414, 4}, {r.NotUsed422, 2}, {r.NotUsed430, 2}, {r.NotUsed456, 2}}, stamp);
}

void LoadStampSpm(USERSSUPMESSAGES &r, LoadStamp stamp) { Fill({{r.NotUsed0, 8}}, stamp); }

// Starts at byte 4 to leave the write count in bytes 0-3 alone, and covers bytes 4-80.
void LoadStampSysDat(SYSDAT1DATA &r, LoadStamp stamp) { Fill({{r.NotUsed0 + 4, 77}}, stamp); }

int32_t LoadSysDatCount(const SYSDAT1DATA &r) {
  int32_t count;
  std::memcpy(&count, r.NotUsed0, 4);
  return count;
}

void LoadSetSysDatCount(SYSDAT1DATA &r, int32_t count) { std::memcpy(r.NotUsed0, &count, 4); }

LoadStamp LoadReadUserStamp(const USERSDATA &r, bool &whole) {
  return Read({{Bytes(r.NotUsed373), 9},
               {Bytes(r.NotUsed414), 4},
               {Bytes(r.NotUsed422), 2},
               {Bytes(r.NotUsed430), 2},
               {Bytes(r.NotUsed456), 2}},
              whole);
}

LoadStamp LoadReadSpmStamp(const USERSSUPMESSAGES &r, bool &whole) { return Read({{Bytes(r.NotUsed0), 8}}, whole); }

LoadStamp LoadReadSysDatStamp(const SYSDAT1DATA &r, bool &whole) { return Read({{Bytes(r.NotUsed0) + 4, 77}}, whole); }

std::string LoadPostSubject(int node, uint32_t k) {
  return "Load test: node " + std::to_string(node) + " post " + std::to_string(k);
}

std::string LoadPostText(int node, uint32_t k) {
  // Lengths vary with k so that texts of different sizes follow one another.
  std::string text = "Posted by test node " + std::to_string(node) + " as number " + std::to_string(k) + ".\r";
  for (uint32_t line = 0; line < k % 7; ++line)
    text += line % 3 == 1 ? " \r" : "Line " + std::to_string(line) + " of the text.\r";
  // Adding a char rather than a literal keeps the NUL inside the string, so size() counts it.
  return text + '\0';
}

std::string LoadRenamedName(int node, uint32_t k, int which) {
  return std::string(which == 0 ? "Loadnode " : "Loadalias ") + std::to_string(node) + " Renamed " + std::to_string(k);
}

// Writes a letter for the kind and then its fields, parted by spaces, in the order LoadParse reads
// them; a change to either needs the same change in the other. The line has no newline at its end,
// and snprintf cuts it at 255 characters.
std::string LoadFormat(const LoadEntry &e) {
  char line[256];
  switch (e.op) {
    case LoadOp::User:
      std::snprintf(line, sizeof line, "U %d %" PRIu32 " %" PRId32 " %" PRId64, e.node, e.seq, e.record, e.value);
      break;
    case LoadOp::Spm:
      std::snprintf(line, sizeof line, "S %d %" PRIu32 " %" PRId32 " %" PRId64, e.node, e.seq, e.record, e.value);
      break;
    case LoadOp::SysDat:
      std::snprintf(line, sizeof line, "Y %d %" PRIu32 " %" PRId64, e.node, e.seq, e.value);
      break;
    case LoadOp::Rename:
      // The name goes last because it may hold spaces; LoadParse takes the rest of the line for
      // it.
      std::snprintf(line, sizeof line, "R %d %" PRIu32 " %" PRId32 " %" PRId64 " %d %s", e.node, e.seq, e.record,
                    e.value, e.which, e.name.c_str());
      break;
    case LoadOp::Post:
      std::snprintf(line, sizeof line, "P %d %" PRIu32 " %" PRId32 " %" PRId64 " %" PRId32 " %" PRId32, e.node, e.seq,
                    e.record, e.value, e.from, e.to);
      break;
    case LoadOp::Bytes:
      std::snprintf(line, sizeof line, "B %d %" PRId32 " %d %s", e.node, e.record, e.which, e.name.c_str());
      break;
    case LoadOp::Add:
      std::snprintf(line, sizeof line, "A %d %" PRId32 " %d %" PRId64, e.node, e.record, e.which, e.value);
      break;
    case LoadOp::Text:
      std::snprintf(line, sizeof line, "T %d %" PRId32 " %d %s", e.node, e.record, e.which, e.name.c_str());
      break;
    case LoadOp::DoorPost:
      std::snprintf(line, sizeof line, "M %d %" PRId32 " %" PRId32 " %" PRId32 " %s", e.node, e.record, e.from, e.to,
                    e.name.c_str());
      break;
    case LoadOp::End:
      std::snprintf(line, sizeof line, "E %d %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRId64 " %" PRIu32, e.node,
                    e.writes, e.posts, e.renames, e.elapsedMs, e.waits);
      break;
  }
  return line;
}

bool LoadParse(const std::string &line, LoadEntry &e) {
  std::istringstream in(line);
  char kind = 0;
  if (!(in >> kind)) return false;
  // Clears what an earlier line left in e, so fields this kind does not log keep their defaults. A
  // blank line returns before this and leaves e as it was.
  e = LoadEntry{};
  switch (kind) {
    case 'U':
      e.op = LoadOp::User;
      return static_cast<bool>(in >> e.node >> e.seq >> e.record >> e.value);
    case 'S':
      e.op = LoadOp::Spm;
      return static_cast<bool>(in >> e.node >> e.seq >> e.record >> e.value);
    case 'Y':
      e.op = LoadOp::SysDat;
      return static_cast<bool>(in >> e.node >> e.seq >> e.value);
    case 'R':
      e.op = LoadOp::Rename;
      if (!(in >> e.node >> e.seq >> e.record >> e.value >> e.which)) return false;
      in >> std::ws;
      // Takes inner spaces too, which >> would stop at; spaces before the name have already been
      // skipped.
      std::getline(in, e.name);
      return !e.name.empty();
    case 'P':
      e.op = LoadOp::Post;
      return static_cast<bool>(in >> e.node >> e.seq >> e.record >> e.value >> e.from >> e.to);
    case 'B':
      e.op = LoadOp::Bytes;
      // Hex digits hold no spaces, so >> reads them whole, and it fails when there are none.
      return static_cast<bool>(in >> e.node >> e.record >> e.which >> e.name);
    case 'A':
      e.op = LoadOp::Add;
      return static_cast<bool>(in >> e.node >> e.record >> e.which >> e.value);
    case 'T':
    case 'M':
      e.op = kind == 'T' ? LoadOp::Text : LoadOp::DoorPost;
      // The two kinds differ only in their numbers: T has the which field, M has from and to. Both
      // end in a text that may hold spaces.
      if (!(kind == 'T' ? static_cast<bool>(in >> e.node >> e.record >> e.which)
                        : static_cast<bool>(in >> e.node >> e.record >> e.from >> e.to)))
        return false;
      in >> std::ws;
      std::getline(in, e.name);
      return !e.name.empty();
    case 'E':
      e.op = LoadOp::End;
      if (!(in >> e.node >> e.writes >> e.posts >> e.renames >> e.elapsedMs)) return false;
      in >> e.waits;  // absent from the door's summary
      // The last read is not checked: without that field waits stays 0 and the line still counts
      // as good.
      return true;
    default:
      return false;
  }
}

std::string LoadHex(const void *bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = static_cast<const uint8_t *>(bytes)[i];
    // High half first, so 0x4f becomes "4f", the order LoadUnhex expects.
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

std::string LoadUnhex(const std::string &hex) {
  std::string bytes;
  // Takes whole pairs only, so a lone last digit is left out; stoi throws when a pair does not
  // begin with a number.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Appends to entries without clearing it, so several logs can be gathered in one vector. When a
// line is bad, the entries before it stay in the vector and error gives the path and the line
// number, counted from 1.
bool LoadReadLog(const std::string &path, std::vector<LoadEntry> &entries, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    LoadEntry entry;
    if (!LoadParse(line, entry)) {
      error = path + ":" + std::to_string(number) + ": not a log line: " + line;
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}
