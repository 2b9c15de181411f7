// Reading the configuration, starting the data layer and loading names and indexes for
// the admin tool (see dataset.h).
#include "tools/admin/dataset.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/config.h"
#include "bbsdata/datafile.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/users.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

bool ReadAdminConfig(const std::string &path, AdminConfig &config, std::string &error) {
  // Read as the door's scanner reads it, so that both mean the same data set.
  ConfigurationRead read;
  if (!ReadConfigurationFile(path.c_str(), read)) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (read.fixed.size() < kFixedConfigLines) {
    error = path + " ends before its line " + std::to_string(read.fixed.size() + 1);
    return false;
  }
  if (!TakesBbsType(read.fixed[0])) {
    std::string type = read.fixed[0].c_str();
    type.resize(strlen(TrimLineEnd(type.data())));
    error = path + " is not a door configuration for a TRIBBS system (line 1: " + type + ")";
    return false;
  }
  config.node1 = read.Text(Setting::Node1);
  config.audit = read.Text(Setting::Audit);
  ApplyScannerSettings(read);  // the validation's and the audit's settings, as the door has them
  return true;
}

void OpenDataSet(const AdminConfig &config) {
  // A lock another node holds for longer than a moment is told, so that a wait is not
  // taken for a hang.
  WaitNoticeRoutine = [](const char *waiting_for) {
    if (waiting_for != nullptr) std::fprintf(stderr, "fernwick-admin: %s\n", waiting_for);
  };
  // The notice routine and the directory are both set before TBInitialize starts the data layer. A
  // path longer than the buffer is cut and still terminated.
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", config.node1.c_str());
  TBInitialize();
}

// strnlen stops at the limit, so a field without a terminator is not read past its end.
std::string IndexKey(const char *field) { return std::string(field, strnlen(field, sizeof(USERSINDEX::Name) - 1)); }

std::string FoldedKey(const std::string &key) { return UpperCasedAscii(key); }

std::string_view IndexKeyView(const char *field) {
  return std::string_view(field, strnlen(field, sizeof(USERSINDEX::Name) - 1));
}

namespace {
char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

size_t FoldedHash::operator()(std::string_view key) const {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : key) hash = (hash ^ static_cast<uint8_t>(Folded(c))) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

// Streamed through chunks: only the names are kept, not the 1024-byte records.
UserNames ReadUserNames() {
  UserNames users;
  RecordChunks<USERSDATA> chunks(TBUsers_Dat);
  users.count = chunks.Length(1);
  users.name.resize(static_cast<size_t>(users.count) + 1);
  users.alias.resize(users.name.size());
  users.deleted.resize(users.name.size());
  for (int32_t u = 1; u <= users.count; ++u) {
    if (!chunks.Read(u)) TBUsers_Dat.Data = USERSDATA{};
    const USERSDATA &d = TBUsers_Dat.Data;
    users.name[u] = IndexKey(d.Name);
    users.alias[u] = IndexKey(d.Alias);
    users.deleted[u] = GetBit(d.Flags, USERS_DeleteUser);
  }
  return users;
}

int32_t IndexTable::Find(const std::string &key) const {
  int32_t slot = IndexHomeSlot(key.c_str());
  for (int32_t probes = 0; probes < kIndexSlots; ++probes, slot = NextIndexSlot(slot)) {
    if (Empty(slots[slot])) return 0;
    if (SameFolded(IndexKeyView(slots[slot].Name), key)) return slot;
  }
  return 0;
}

int32_t IndexTable::EmptyBefore(int32_t home, int32_t at) const {
  // The slot at itself is not tested, so an entry in its home slot gives 0.
  for (int32_t s = home; s != at; s = NextIndexSlot(s))
    if (Empty(slots[s])) return s;
  return 0;
}

IndexTable ReadIndexTable(USERS_IDX &index) {
  IndexTable table;
  table.slots.resize(kIndexSlots + 1);
  // Slots past the end of a short file come back as zeros and so count as empty.
  ReadRecords(index, 1, kIndexSlots, table.slots.data() + 1);
  return table;
}

const char *IndexFileName(int which) { return which == 0 ? "USERS.IDX" : "ALIAS.IDX"; }
const char *IndexFieldName(int which) { return which == 0 ? "name" : "alias"; }
USERS_IDX &IndexObject(int which) { return which == 0 ? TBUsers_Idx : TBAlias_Idx; }

std::string Quoted(const std::string &cp437) {
  std::string text = "\"";
  for (char c : cp437) text += Cp437Utf8(static_cast<uint8_t>(c));
  return text + "\"";
}

std::string JsonString(const std::string &utf8) {
  std::string text = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<uint8_t>(c));
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "\"";
}
