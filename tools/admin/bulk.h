// The run that set, validate and undo share: each user's change made on the editor's
// buffer and noted as the editor's keys note theirs, then saved as the editor saves
// (app/save_user.h: the record locked, read again, only the noted fields applied, the
// indexes following a rename, the audit line), one user after another beside the live
// nodes; a dry run that prints each change and writes nothing; the confirmation, the
// progress, the summary and the exit status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tools/admin/criteria.h"
#include "tools/admin/dataset.h"

struct BulkOptions {
  bool dry_run = false, yes = false, no_audit = false;
};
// True when arg is --dry-run, --yes or --no-audit (then set in options).
bool TakeBulkOption(const std::string &arg, BulkOptions &options);
// What one of set's or validate's arguments is: a criterion (i moved onto its value when
// it has one) or a bulk option, taken; a criterion whose value is wrong or missing (why
// set); or neither, left to the command.
enum class BulkArgument { Taken, Bad, Other };
BulkArgument TakeBulkArgument(const std::vector<std::string> &args, size_t &i, Criteria &criteria, BulkOptions &options,
                              std::string &why);
// The help lines of those options.
extern const char BulkOptionsHelp[];

// What a command does to one user.
enum class ChangeMade {
  Noted,    // the change is in the buffer and noted; the run saves it
  Saved,    // the command saved it itself (a validation that posts)
  Refused,  // not for this user; why says so
};
class BulkCommand {
 public:
  virtual ~BulkCommand() = default;
  // Makes target's change on TBUsers_Dat.Data, which holds user CurrentUser's record as
  // just read, nothing noted. In a dry run nothing may be written.
  virtual ChangeMade Change(size_t target, bool dry_run, std::string &why) = 0;
  // Whether the record as read again under its lock still takes the change (undo: the
  // fields still hold what the undone change wrote); the run then plans the user again.
  virtual bool StillWanted(size_t /*target*/, const USERSDATA & /*fresh*/) { return true; }
  // A line a dry run prints after a user's changes (validate: the message it would post).
  virtual std::string DryRunNote(size_t /*target*/) { return {}; }
};

// Who a run goes over: every user from criteria->from that matches the criteria (set,
// validate), or the users given, one change each in their order (undo).
struct Criteria;
struct BulkTargets {
  const Criteria *criteria = nullptr;
  std::vector<int32_t> users;
};
// Runs command over the targets on the open data set (after PrepareBulkRun): the exit
// status. name is the command's, for messages; one_user, a change that may be made to
// one user only (a rename), refused as a usage error when more match.
int RunBulk(const char *name, const BulkTargets &targets, BulkCommand &command, const BulkOptions &options,
            bool one_user = false);

// The name index a field is the key of (Name: USERS.IDX, Alias: ALIAS.IDX); null for the
// other fields.
struct USERS_IDX;
struct UserField;
USERS_IDX *NameIndexOf(const UserField &field);

// Whether the configuration lets the command change anything: an audit trail is set,
// or --no-audit was given; otherwise told, false.
bool AuditAllows(const char *name, const AdminConfig &config, const BulkOptions &options);
// fernwick-admin's own way of meeting failures while it changes records: data-layer
// errors and the app's problem reports told on standard error and counted, never ended
// on; the audit lines name the node "admin" and the Unix account as the operator.
void PrepareBulkRun(const char *name);
