// fernwick-admin undo (see undo.h). A field of the record goes back only while it still
// holds, byte for byte as the trail writes it, the value the change gave it: compared on
// the read that plans the user and again on the read under the record's lock that the
// save makes. The latest change is undone first, so that changes of one field undo in
// turn back to the oldest's old value.
#include "tools/admin/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/audit.h"
#include "app/match.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/user_fields.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "door/settings.h"
#include "platform/cp437.h"
#include "tools/admin/bulk.h"
#include "tools/admin/present.h"
#include "tools/admin/trail.h"

namespace {

void Usage(const std::string &why) { std::fprintf(stderr, "fernwick-admin undo: %s\n", why.c_str()); }

const UserField *FieldByTrailName(const std::string &name) {
  for (const UserField &f : UserFields) {
    if (f.member != nullptr && name == f.member) return &f;
  }
  return nullptr;
}

// Stores the value as the trail wrote it into record's field; false when the trail's
// value cannot be what the field held (then the record is as it was).
bool StoreTrailValue(const UserField &field, const TrailValue &value, USERSDATA &record) {
  USERSDATA stored = record;
  char *at = reinterpret_cast<char *>(&stored) + field.offset;
  if (field.value == FieldValue::Text && value.kind == TrailValue::Text) {
    std::string cp437;
    if (!Utf8ToCp437(value.text, cp437) || cp437.size() >= field.size) return false;
    std::memset(at, 0, field.size);
    std::memcpy(at, cp437.data(), cp437.size());
  } else if (field.bit >= 0 && value.kind == TrailValue::YesNo) {
    SetBit(stored.Flags, field.bit, value.yes);
  } else if (field.bit < 0 && value.kind == TrailValue::Number) {
    if (field.size == sizeof(int16_t)) {
      auto n = static_cast<int16_t>(value.number);
      std::memcpy(at, &n, sizeof n);
    } else {
      auto n = static_cast<int32_t>(value.number);
      std::memcpy(at, &n, sizeof n);
    }
  } else {
    return false;
  }
  // The value read back must be the one written: a number out of the field's size or a
  // text cut short is not the old value.
  if (AuditValue(field, stored) != value.written) return false;
  record = stored;
  return true;
}

// The other user the index gives the name or alias in record to (a name given back that
// another user has taken since would make one of the two unfindable); 0 for the others.
int32_t NameOwner(const UserField &field, const USERSDATA &record) {
  USERS_IDX *index = NameIndexOf(field);
  return index ? index->OtherUserNamed(reinterpret_cast<const char *>(&record) + field.offset, CurrentUser) : 0;
}

class UndoCommand : public BulkCommand {
 public:
  explicit UndoCommand(std::vector<TrailLine> lines) : lines_(std::move(lines)) {}

  ChangeMade Change(size_t target, bool, std::string &why) override {
    const TrailLine &line = lines_[target];
    std::string change = "#" + std::to_string(line.id) + " ";
    if (line.action == "validated") {
      why = change + "posted message " + std::to_string(line.message) + " in conference " +
            std::to_string(line.conference) + ": a message posted is not deleted";
      return ChangeMade::Refused;
    }
    if (line.action != "saved") {
      why = change + "is no change of the user record (" + line.action + "): not undone";
      return ChangeMade::Refused;
    }
    std::vector<std::string> left;
    restoring_.clear();
    for (const TrailChange &c : line.changes) {
      const UserField *field = FieldByTrailName(c.field);
      USERSDATA restored = TBUsers_Dat.Data;
      if (field == nullptr) {
        left.push_back(c.field + " is no field of the user record");
      } else if (field->value == FieldValue::Secret) {
        left.push_back(c.field + " cannot be undone: the trail never holds a password");
      } else if (std::string now = AuditValue(*field, TBUsers_Dat.Data); now != c.after.written) {
        left.push_back(c.field + " has changed since (now " + now + "): left");
      } else if (!StoreTrailValue(*field, c.before, restored)) {
        left.push_back(c.field + " cannot be given " + c.before.written + " again: left");
      } else if (int32_t owner = NameOwner(*field, restored); owner != 0) {
        left.push_back(c.field + " " + c.before.written + " belongs to user " + std::to_string(owner) +
                       " by now: left");
      } else {
        TBUsers_Dat.Data = restored;
        if (field->bit >= 0) NoteUserFlagChange(field->bit);
        else NoteUserChange(field->offset, field->size);
        restoring_.push_back({field, &c});
      }
    }
    for (const std::string &l : left) why += (why.empty() ? change : "; ") + l;
    return !restoring_.empty() || left.empty() ? ChangeMade::Noted : ChangeMade::Refused;
  }

  // Under the lock, every field being put back still holds what the change wrote.
  bool StillWanted(size_t, const USERSDATA &fresh) override {
    for (const Restoring &r : restoring_) {
      if (AuditValue(*r.field, fresh) != r.change->after.written) return false;
    }
    return true;
  }

 private:
  struct Restoring {
    const UserField *field;
    const TrailChange *change;
  };
  std::vector<TrailLine> lines_;
  std::vector<Restoring> restoring_;  // the fields the last Change put back
};

}  // namespace

int UndoChanges(const AdminConfig &config, const std::vector<std::string> &args) {
  BulkOptions options;
  std::vector<int64_t> ids;
  for (const std::string &a : args) {
    if (TakeBulkOption(a, options)) continue;
    std::string digits = a[0] == '#' ? a.substr(1) : a;
    char *end = nullptr;
    long long id = std::strtoll(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || id < 0) {
      Usage("no option " + a + " (a change is given by its identifier, #N or N, as audit prints it)");
      return -1;
    }
    ids.push_back(id);
  }
  if (ids.empty()) {
    Usage("no change given");
    return -1;
  }
  if (config.audit.empty()) {
    Usage("the configuration sets no " + SettingKey(Setting::Audit) + " trail to undo changes from");
    return -1;
  }
  std::vector<TrailLine> found;
  std::string why;
  bool read = !TBFileExist(config.audit.c_str()) ||
              ReadTrail(
                  config.audit,
                  [&](int64_t offset, const std::string &text) {
                    TrailLine line;
                    if (ParseTrailLine(text, offset, line) && std::find(ids.begin(), ids.end(), line.id) != ids.end())
                      found.push_back(line);
                  },
                  why);
  if (!read) {
    std::fprintf(stderr, "fernwick-admin undo: %s\n", why.c_str());
    return 1;
  }
  for (int64_t id : ids) {
    auto lines = std::count_if(found.begin(), found.end(), [&](const TrailLine &l) { return l.id == id; });
    if (lines == 0) {
      Usage("no change #" + std::to_string(id) + " in " + config.audit);
      return -1;
    }
    // Lines edited by hand can share an identifier: which of them was meant is not guessed.
    if (lines > 1) {
      std::fprintf(stderr, "fernwick-admin undo: #%lld names %ld lines of %s: nothing changed\n",
                   static_cast<long long>(id), static_cast<long>(lines), config.audit.c_str());
      return 1;
    }
  }
  // Nor is a user number no record can have (it would be cut to another user's).
  for (const TrailLine &l : found) {
    if (l.user < 1 || l.user > HighestReachableUser) {
      std::fprintf(stderr, "fernwick-admin undo: #%lld names user %ld, a number no user has: nothing changed\n",
                   static_cast<long long>(l.id), l.user);
      return 1;
    }
  }
  std::sort(found.begin(), found.end(), [](const TrailLine &a, const TrailLine &b) { return a.id > b.id; });
  if (!DataSetFilesPresent(config, "undo")) return 1;
  OpenDataSet(config);
  BulkTargets targets;
  for (const TrailLine &l : found) targets.users.push_back(static_cast<int32_t>(l.user));
  PrepareBulkRun("undo");
  UndoCommand command(found);
  return RunBulk("undo", targets, command, options);
}
