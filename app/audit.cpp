// Writing the audit trail (see audit.h). A line is built whole in memory and appended by
// one locked write while the file's append lock (one byte far past any audit file's end)
// is held, so lines of several nodes never mix. Texts are written as UTF-8, quoted, with
// a quote, a backslash and control characters escaped, so that a line is one line and
// its values can be told apart. A line that cannot be written is told to the operator.
#include "app/audit.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/operator.h"
#include "app/user_fields.h"
#include "bbsdata/fileio.h"
#include "door/globals.h"
#include "platform/clock.h"
#include "platform/cp437.h"

namespace {

// The lock keeps nodes apart only while they all take this same byte, so a new value must reach
// every node that shares the file at once.
constexpr int64_t kAppendLockByte = 0x7FFFFFFF;

// Stops at the first NUL or after size bytes, so a record field that fills its whole array without
// a terminator is still read within bounds. The text a"b comes out as "a\"b", and an empty field
// as "".
std::string Quoted(const char *text, size_t size) {
  std::string out = "\"";
  for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
    // Plain char may be signed, and then a byte from 0x80 up would be negative and pass the c <
    // 0x20 test below. As uint8_t it reaches the CP437 branch.
    auto c = static_cast<uint8_t>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else if (c >= 0x80) {
      out += Cp437Utf8(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char *YesNo(bool on) { return on ? "yes" : "no"; }

std::string node_name;  // SetAuditNode's; empty: the door's node number

FSFILE *kept_open = nullptr;  // KeepAuditOpen's
bool keep_open = false;

// Where the last line this program wrote ends, and the file it went to: a trail that
// still ends there ends with that line's end, and its last byte needs no reading.
int64_t own_end = -1;
PlatformFileId own_file;

void TellUnwritable() {
  ReportConfigProblem("\nUnable to write the audit file %s: %s\n", AuditPath, std::strerror(errno != 0 ? errno : EIO));
}

void Append(int16_t user, const std::string &what) {
  if (AuditPath[0] == '\0') return;
  PlatformDateTime now = Clock().Now();
  FSFILE *file = kept_open != nullptr ? kept_open : fsopen(AuditPath, "a+b", SH_DENYNO);
  bool written = false;
  if (file != nullptr) {
    if (HoldRange(file, kAppendLockByte, 1)) {
      // Under the append lock the file's end is where this line goes: its offset is the
      // change's identifier, unique within the file and the same for ever (past 2 GiB too).
      int64_t end = StreamSize(file);
      // A last line a kill left cut is ended first, so that this one does not join it.
      bool own = end == own_end && file->Id.device == own_file.device && file->Id.inode == own_file.inode;
      int16_t last = end > 0 && !own ? ByteAt(file, end - 1) : '\n';
      bool cut = last >= 0 && last != '\n';
      char head[96];
      std::snprintf(head, sizeof head, "%s%04d-%02d-%02d %02d:%02d:%02d #%lld node %s operator ", cut ? "\n" : "",
                    now.year, now.month, now.day, now.hour, now.minute, now.second, static_cast<long long>(end + cut),
                    node_name.empty() ? std::to_string(TDNode).c_str() : node_name.c_str());
      // With roles in use the operator's level is part of every line.
      std::string level = TheOperator().RolesInUse() ? " level " + std::to_string(TheOperator().Level()) : "";
      std::string line =
          head + Quoted(TDUserName, sizeof TDUserName) + level + " user " + std::to_string(user) + ": " + what + "\n";
      written = fswrite(line.data(), static_cast<uint16_t>(line.size()), 1, file) == 1;
      if (written) {
        own_end = end + cut + static_cast<int64_t>(line.size());
        own_file = file->Id;
      }
      if (!written && end >= 0) {
        // A line the disk took only part of is taken back: the next line must not join it.
        int error = errno;
        TruncateStream(file, end);
        errno = error;
      }
      ReleaseRange(file);
    }
    kept_open = keep_open && written ? file : nullptr;
    if (kept_open == nullptr && fsclose(file) != 0) written = false;
  }
  if (!written) TellUnwritable();
}

// The record's fields in the order they stand in it, each Flags bit at its place.
const std::vector<const UserField *> &FieldsInRecordOrder() {
  static const std::vector<const UserField *> fields = [] {
    std::vector<const UserField *> in_order;
    for (const UserField &f : UserFields) {
      if (f.value != FieldValue::UserNumber) in_order.push_back(&f);
    }
    std::stable_sort(in_order.begin(), in_order.end(), [](const UserField *a, const UserField *b) {
      return a->offset != b->offset ? a->offset < b->offset : a->bit < b->bit;
    });
    return in_order;
  }();
  return fields;
}

// A change of one field, a password only as changed.
std::string Change(const UserField &f, const USERSDATA &before, const USERSDATA &after) {
  const char *a = reinterpret_cast<const char *>(&before) + f.offset,
             *b = reinterpret_cast<const char *>(&after) + f.offset;
  bool text = f.value == FieldValue::Text || f.value == FieldValue::Secret;
  if (text ? std::strncmp(a, b, f.size) == 0 : FieldNumber(f, before) == FieldNumber(f, after)) return {};
  std::string name = f.member;
  if (f.value == FieldValue::Secret) return name + " changed";
  return name + " " + AuditValue(f, before) + " -> " + AuditValue(f, after);
}

void AddChange(std::string &what, const std::string &change) { what += (what.empty() ? "" : ", ") + change; }

}  // namespace

const char *const AuditRightNames[4] = {"PrivateAccess", "Queued", "CoSysop", "Access"};

void SetAuditNode(const char *name) { node_name = name; }

void KeepAuditOpen(bool keep) {
  keep_open = keep;
  if (!keep && kept_open != nullptr) {
    fsclose(kept_open);
    kept_open = nullptr;
  }
}

bool OpenAuditTrail() {
  if (AuditPath[0] == '\0' || kept_open != nullptr) return true;
  kept_open = fsopen(AuditPath, "a+b", SH_DENYNO);
  if (kept_open == nullptr) TellUnwritable();
  return kept_open != nullptr;
}

std::string AuditValue(const UserField &f, const USERSDATA &record) {
  if (f.value == FieldValue::Text || f.value == FieldValue::Secret)
    return Quoted(reinterpret_cast<const char *>(&record) + f.offset, f.size);
  if (f.bit >= 0) return YesNo(FieldNumber(f, record) != 0);
  return std::to_string(FieldNumber(f, record));
}

void AuditUserSaved(int16_t user, const USERSDATA &before, const USERSDATA &after) {
  if (AuditPath[0] == '\0') return;
  std::string what;
  for (const UserField *f : FieldsInRecordOrder()) {
    std::string change = Change(*f, before, after);
    if (!change.empty()) AddChange(what, change);
  }
  Append(user, "saved " + (what.empty() ? std::string("nothing changed") : what));
}

void AuditConferenceRights(int16_t user, int16_t conference, const USERSSUPMESSAGES &before,
                           const USERSSUPMESSAGES &after) {
  if (AuditPath[0] == '\0') return;
  std::string what;
  struct Right {
    const char *name;
    bool was, is;
  };
  const Right rights[] = {
      {AuditRightNames[0], GetBit(before.Flags, SPM_PrivateAccess), GetBit(after.Flags, SPM_PrivateAccess)},
      {AuditRightNames[1], before.Queued != 0, after.Queued != 0},
      {AuditRightNames[2], GetBit(before.Flags, SPM_CoSysop), GetBit(after.Flags, SPM_CoSysop)},
  };
  for (const Right &r : rights)
    if (r.was != r.is) AddChange(what, std::string(r.name) + " " + YesNo(r.was) + " -> " + YesNo(r.is));
  Append(user, "conference " + std::to_string(conference) + " " + (what.empty() ? std::string("unchanged") : what));
}

void AuditFileAreaAccess(int16_t user, int16_t area, bool before, bool after) {
  Append(user,
         "file area " + std::to_string(area) + " " + AuditRightNames[3] + " " + YesNo(before) + " -> " + YesNo(after));
}

void AuditValidated(int16_t user, int16_t conference, int32_t message) {
  Append(user, "validated, message " + std::to_string(message) + " posted in conference " + std::to_string(conference));
}

void AuditUsergramSent(int16_t user) { Append(user, "usergram sent"); }
