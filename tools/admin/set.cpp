// fernwick-admin set (see set.h): the fields by the export's column names from the user
// field table, each value checked by the table's own text form before anything is read,
// and stored in each matching user as the editor's keys store theirs: a line-prompt
// text cleaned up as the editor cleans it, the bytes or the Flags bit noted for the save.
#include "tools/admin/set.h"

#include <cstdio>
#include <cstring>

#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/user_fields.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "platform/cp437.h"
#include "tools/admin/bulk.h"
#include "tools/admin/criteria.h"
#include "tools/admin/present.h"

namespace {

void Usage(const std::string &why) { std::fprintf(stderr, "fernwick-admin set: %s\n", why.c_str()); }

struct Assignment {
  const UserField *field;
  std::string value;  // CP437, as it is to be stored
};

// FIELD=VALUE: a field of the table that a value may be given to, the value within what
// it takes.
bool ParseAssignment(const std::string &arg, Assignment &a) {
  size_t equals = arg.find('=');
  std::string name = arg.substr(0, equals), typed = arg.substr(equals + 1);
  a.field = FindUserField(name);
  if (a.field == nullptr) {
    std::string names;
    for (const UserField &f : UserFields) {
      if (f.value != FieldValue::UserNumber && f.value != FieldValue::Secret) names += std::string(" ") + f.name;
    }
    Usage("no field " + name + "; the fields are the export's columns:" + names);
    return false;
  }
  if (a.field->value == FieldValue::UserNumber || a.field->value == FieldValue::Secret) {
    Usage(name + " cannot be set (" +
          (a.field->value == FieldValue::Secret ? "a password is changed in the door"
                                                : "the user's number is its place") +
          ")");
    return false;
  }
  if (!Utf8ToCp437(typed, a.value)) {
    Usage(arg + ": a character the PC's character set does not have");
    return false;
  }
  // A text the editor asks on its line prompt is stored as that prompt stores it.
  if (a.field->prompt.kind == PromptKind::Text) {
    std::vector<char> text(a.value.begin(), a.value.end());
    text.push_back('\0');
    a.value = TBInitialCaps(TBStripSpaces(text.data()));
  }
  USERSDATA scratch{};
  std::string why;
  if (!SetFieldText(*a.field, scratch, a.value, why)) {
    Usage(arg + ": " + name + " " + why);
    return false;
  }
  return true;
}

class SetCommand : public BulkCommand {
 public:
  explicit SetCommand(std::vector<Assignment> assignments) : assignments_(std::move(assignments)) {}

  ChangeMade Change(size_t, bool, std::string &why) override {
    USERSDATA &user = TBUsers_Dat.Data;
    for (const Assignment &a : assignments_) {
      if (USERS_IDX *index = NameIndexOf(*a.field)) {
        int32_t owner = index->OtherUserNamed(a.value.c_str(), CurrentUser);
        if (owner != 0) {
          why = "that name belongs to user " + std::to_string(owner);
          return ChangeMade::Refused;
        }
      }
      std::string unused;
      SetFieldText(*a.field, user, a.value, unused);  // checked when parsed
      if (a.field->bit >= 0) NoteUserFlagChange(a.field->bit);
      else NoteUserChange(a.field->offset, a.field->size);
    }
    return ChangeMade::Noted;
  }

 private:
  std::vector<Assignment> assignments_;
};

}  // namespace

int SetUsers(const AdminConfig &config, const std::vector<std::string> &args) {
  Criteria criteria;
  BulkOptions options;
  std::vector<Assignment> assignments;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string why;
    BulkArgument taken = TakeBulkArgument(args, i, criteria, options, why);
    if (taken == BulkArgument::Bad) {
      Usage(why);
      return -1;
    }
    if (taken == BulkArgument::Taken) continue;
    if (args[i].rfind("--", 0) == 0 || args[i].find('=') == std::string::npos) {
      Usage("no option " + args[i] + " (a field is given as FIELD=VALUE)");
      return -1;
    }
    Assignment a;
    if (!ParseAssignment(args[i], a)) return -1;
    assignments.push_back(a);
  }
  if (assignments.empty()) {
    Usage("no FIELD=VALUE given");
    return -1;
  }
  if (!AuditAllows("set", config, options)) return -1;
  if (!DataSetFilesPresent(config, "set")) return 1;
  OpenDataSet(config);
  if (std::string why; !CriteriaFitDataSet(criteria, why)) {
    Usage(why);
    return -1;
  }
  PrepareBulkRun("set");
  bool rename = false;
  for (const Assignment &a : assignments) rename = rename || NameIndexOf(*a.field) != nullptr;
  SetCommand command(assignments);
  BulkTargets targets;
  targets.criteria = &criteria;
  return RunBulk("set", targets, command, options, rename);
}
