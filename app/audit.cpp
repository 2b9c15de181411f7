// Writing the audit trail (see audit.h). A line is built whole in memory and appended by
// one locked write while the file's append lock (one byte far past any audit file's end)
// is held, so lines of several nodes never mix. Texts are written as UTF-8, quoted, with
// a quote, a backslash and control characters escaped, so that a line is one line and
// its values can be told apart. A line that cannot be written is told to the operator.
#include "app/audit.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/config.h"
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

// Adds the time, node, operator and user number in front of what and the line feed after it, so
// callers pass only the middle part. Usergram sent to user 7 from node 2 ends in: node 2 operator
// "Ann" user 7: usergram sent.
void Append(int16_t user, const std::string &what) {
  if (AuditPath[0] == '\0') return;
  PlatformDateTime now = Clock().Now();
  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d node %d operator ", now.year, now.month, now.day,
                now.hour, now.minute, now.second, TDNode);
  std::string line =
      head + Quoted(TDUserName, sizeof TDUserName) + " user " + std::to_string(user) + ": " + what + "\n";
  FSFILE *file = fsopen(AuditPath, "ab", SH_DENYNO);
  // Stays false when the open or the lock fails, so these are reported below in the same way as a
  // failed write.
  bool written = false;
  if (file != nullptr) {
    if (HoldRange(file, kAppendLockByte, 1)) {
      // The line is passed as one item of its full length, so a result of 1 means that all of it
      // was accepted.
      written = fswrite(line.data(), static_cast<uint16_t>(line.size()), 1, file) == 1;
      ReleaseRange(file);
    }
    // Closing a file can still bring up a write error, so a failed close also counts as a line not
    // written.
    if (fsclose(file) != 0) written = false;
  }
  if (!written) {
    // A failure that left errno at 0 is shown as an I/O error, as the text for 0 would read like
    // success.
    ReportConfigProblem("\nUnable to write the audit file %s: %s\n", AuditPath,
                        std::strerror(errno != 0 ? errno : EIO));
  }
}

// The named fields of a user record as the audit names them.
enum class Kind { Text, Int16, Int32, Secret };
struct UserField {
  const char *name;
  size_t offset, size;
  Kind kind;
};
// The member's name gives the printed name, the offset and the size, so the three can't drift
// apart. Renaming a member of USERSDATA also renames it in the audit lines.
#define FIELD(f, kind) \
  { #f, offsetof(USERSDATA, f), sizeof(USERSDATA::f), kind }
// Changes appear in a line in the order of this table. A member left out of it is not reported,
// and a save that changed only such a member reads as "nothing changed".
const UserField kUserFields[] = {
    FIELD(Name, Kind::Text),
    FIELD(Alias, Kind::Text),
    FIELD(Password, Kind::Secret),
    FIELD(Address1, Kind::Text),
    FIELD(Address2, Kind::Text),
    FIELD(City, Kind::Text),
    FIELD(State, Kind::Text),
    FIELD(Country, Kind::Text),
    FIELD(ZipCode, Kind::Text),
    FIELD(PhoneNumber, Kind::Text),
    FIELD(Birthday, Kind::Text),
    FIELD(FirstCallDate, Kind::Text),
    FIELD(ExpireDate, Kind::Text),
    FIELD(LastCall, Kind::Text),
    FIELD(ExpertMode, Kind::Int16),
    FIELD(SecurityLevel, Kind::Int16),
    FIELD(Logons, Kind::Int16),
    FIELD(TimeLeftToday, Kind::Int16),
    FIELD(Protocol, Kind::Int16),
    FIELD(CallsToday, Kind::Int16),
    FIELD(Editor, Kind::Int16),
    FIELD(InitialChatOff, Kind::Int16),
    FIELD(FilesToday, Kind::Int16),
    FIELD(UploadedFiles, Kind::Int32),
    FIELD(DownloadedFiles, Kind::Int32),
    FIELD(UploadedKbytes, Kind::Int32),
    FIELD(DownloadedKbytes, Kind::Int32),
    FIELD(MessagesPosted, Kind::Int32),
    FIELD(KbytesToday, Kind::Int32),
};
#undef FIELD
struct FlagField {
  const char *name;
  int bit;
};
const FlagField kUserFlags[] = {
    {"LockedOut", USERS_LockedOut}, {"DeleteUser", USERS_DeleteUser}, {"NoWaitingCheck", USERS_NoWaitingCheck}};

// Numbers are copied out with memcpy because the bytes at offset need not be aligned for their
// type. Anything that is neither Text nor Int16 is read as four bytes, so a Secret field must not
// be passed here; AuditUserSaved keeps it out.
std::string Value(const UserField &f, const USERSDATA &u) {
  const char *at = reinterpret_cast<const char *>(&u) + f.offset;
  if (f.kind == Kind::Text) return Quoted(at, f.size);
  int32_t n = 0;
  if (f.kind == Kind::Int16) {
    int16_t v;
    std::memcpy(&v, at, sizeof v);
    n = v;
  } else {
    std::memcpy(&n, at, sizeof n);
  }
  return std::to_string(n);
}

void AddChange(std::string &what, const std::string &change) { what += (what.empty() ? "" : ", ") + change; }

}  // namespace

void AuditUserSaved(int16_t user, const USERSDATA &before, const USERSDATA &after) {
  if (AuditPath[0] == '\0') return;
  std::string what;
  for (const UserField &f : kUserFields) {
    const char *a = reinterpret_cast<const char *>(&before) + f.offset,
               *b = reinterpret_cast<const char *>(&after) + f.offset;
    // Texts are compared up to their NUL, so leftover bytes behind it make no change. Numbers need
    // all their bytes compared: 256 and 512 both begin with a zero byte on a little-endian
    // machine, and strncmp would stop there and call them equal.
    bool differ = f.kind == Kind::Int16 || f.kind == Kind::Int32 ? std::memcmp(a, b, f.size) != 0
                                                                 : std::strncmp(a, b, f.size) != 0;
    if (!differ) continue;
    // A password must not reach Value, so only the fact that it changed goes into the line.
    AddChange(what, f.kind == Kind::Secret ? std::string(f.name) + " changed"
                                           : std::string(f.name) + " " + Value(f, before) + " -> " + Value(f, after));
  }
  for (const FlagField &f : kUserFlags) {
    bool was = GetBit(before.Flags, f.bit), is = GetBit(after.Flags, f.bit);
    if (was != is) AddChange(what, std::string(f.name) + " " + YesNo(was) + " -> " + YesNo(is));
  }
  // A save without differences still leaves a line, so the trail shows that it took place.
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
  // Queued is reduced to zero or not zero, so going from 1 to 2 is no change, while 0 to 1 gives
  // "Queued no -> yes".
  const Right rights[] = {
      {"PrivateAccess", GetBit(before.Flags, SPM_PrivateAccess), GetBit(after.Flags, SPM_PrivateAccess)},
      {"Queued", before.Queued != 0, after.Queued != 0},
      {"CoSysop", GetBit(before.Flags, SPM_CoSysop), GetBit(after.Flags, SPM_CoSysop)},
  };
  for (const Right &r : rights)
    if (r.was != r.is) AddChange(what, std::string(r.name) + " " + YesNo(r.was) + " -> " + YesNo(r.is));
  Append(user, "conference " + std::to_string(conference) + " " + (what.empty() ? std::string("unchanged") : what));
}

// Unlike the conference line, this one is written even when the answer matches the old state, and
// then reads "yes -> yes" or "no -> no".
void AuditFileAreaAccess(int16_t user, int16_t area, bool before, bool after) {
  Append(user, "file area " + std::to_string(area) + " Access " + YesNo(before) + " -> " + YesNo(after));
}

void AuditValidated(int16_t user, int16_t conference, int32_t message) {
  Append(user, "validated, message " + std::to_string(message) + " posted in conference " + std::to_string(conference));
}

void AuditUsergramSent(int16_t user) { Append(user, "usergram sent"); }
