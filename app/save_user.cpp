// SaveUser: the record held locked and read again, the changes applied, the indexes
// following a changed name or alias, and the record written, all under that lock.
#include "app/save_user.h"

#include <cstdint>
#include <cstring>

#include "app/audit.h"
#include "app/config.h"
#include "app/editor.h"
#include "app/operator.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "bbsdata/error.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"

namespace {
// The index follows a rename from the name the record has in the file (whoever gave it)
// to the one it is written with. Where it cannot (the name is another user's by now, or
// a failure, reported), the record keeps the name from the file, so that the index and
// the record never disagree; the other user's number, or 0.
int32_t FollowRename(USERS_IDX &index, const char *was, char (&now)[61], int32_t number) {
  if (std::strncmp(was, now, 60) == 0) return 0;  // case-sensitive: the index keeps the case typed
  int32_t taken_by = 0;
  if (!index.Rename(was, now, number, taken_by)) std::memcpy(now, was, sizeof now);
  return taken_by;
}

// A name another node gave the other user while this one was edited.
void TellNameTaken(int32_t owner, const char *field) {
  if (owner != 0) TellOnPromptRow("That name belongs to user %d: the %s was not changed", owner, field);
}
}  // namespace

// The indexes change before the record (docs/kill-states.md: what a kill between leaves).
SaveResult SaveUserQuietly(const std::function<bool(const USERSDATA &fresh)> &still_wanted) {
  SaveResult result;
  USERSDATA &user = TBUsers_Dat.Data;
  USERSDATA edited;
  std::memcpy(&edited, &user, sizeof edited);
  uint16_t number = static_cast<uint16_t>(CurrentUser);
  // The record is locked before the indexes change and stays locked until it is
  // written: a record another node keeps locked past the retry time leaves the indexes
  // as they were, instead of renamed for a record that was never written. Under the
  // lock the record is as the indexes know it (the BBS renames a user the same way), so
  // a rename starts from the name read here, not from the one the editor loaded. The
  // lock is taken on the USERS.DAT the path names by now: one that a maintenance program
  // renamed over the open one (a pack, a restore) gets the changes, on its own record.
  const int64_t start = static_cast<int64_t>(number - 1) * sizeof(USERSDATA);
  if (!HoldRange(TBUsers_Dat.Stream, start, sizeof(USERSDATA))) {
    TBErrorRoutine("Unable to lock record %d of %s", number, TBUsers_Dat.FileName);
    return result;
  }
  // Another program cut USERS.DAT short meanwhile: the record would read as zeros, and
  // the edits written onto it would make up a user of them. Nothing is saved, not even
  // the names in the indexes, and the operator is told.
  if (CurrentUser > TBUsers_Dat.Length()) {
    ReleaseRange(TBUsers_Dat.Stream);
    ReportConfigProblem("\nUser %d is no longer in USERS.DAT: not saved.\n", CurrentUser);
    return result;
  }
  // A read that failed (told) leaves nothing to apply the changes to.
  if (!TBUsers_Dat.Read(number) || (still_wanted && !still_wanted(user))) {
    if (TBUsers_Dat.IsOpen) ReleaseRange(TBUsers_Dat.Stream);
    std::memcpy(&user, &edited, sizeof user);
    return result;
  }
  USERSDATA before;
  std::memcpy(&before, &user, sizeof before);
  ApplyUserChanges(user, edited);
  // A co-sysop's limits, on the record as it is in the file now: nothing of a user at or
  // above their level is written, nor a level above their own given.
  const Operator &op = TheOperator();
  bool level_given = user.SecurityLevel != before.SecurityLevel;
  if (std::memcmp(&before, &user, sizeof before) != 0 &&
      (!op.MayChange(before) || (level_given && !op.MaySetLevel(user.SecurityLevel)))) {
    ReleaseRange(TBUsers_Dat.Stream);
    ForgetUserChanges();
    TellOnPromptRow("%s: not saved", op.MayChange(before) ? "A level above your own" : kReadOnlyUser);
    return result;
  }
  result.name_owner = FollowRename(TBUsers_Idx, before.Name, user.Name, number);
  result.alias_owner = FollowRename(TBAlias_Idx, before.Alias, user.Alias, number);
  ApplyWriteRule(user);
  result.written = TBUsers_Dat.Write(number);
  // The line goes in while the record is still held, so that the saves of one record
  // stand in the trail in the order they were made, each line's old values the last one's new.
  if (result.written) AuditUserSaved(CurrentUser, before, user);
  if (TBUsers_Dat.IsOpen) ReleaseRange(TBUsers_Dat.Stream);

  ForgetUserChanges();
  return result;
}

bool SaveUser() {
  SaveResult result = SaveUserQuietly();
  TellNameTaken(result.name_owner, "name");
  TellNameTaken(result.alias_owner, "alias");
  return result.written;
}
