// SaveUser: the record held locked, index replacements for a changed name or alias,
// then the record read again, the changes applied, and written, all under that lock.
#include "app/save_user.h"

#include <cstdint>
#include <cstring>

#include "app/audit.h"
#include "app/config.h"
#include "app/editor.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "bbsdata/error.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"

// The indexes change before the record (docs/kill-states.md: what a kill between leaves).
void SaveUser() {
  USERSDATA &user = TBUsers_Dat.Data;
  // Another program cut USERS.DAT short meanwhile: the record would read as zeros, and
  // the edits written onto it would make up a user of them. Nothing is saved, not even
  // the names in the indexes, and the operator is told.
  if (CurrentUser > TBUsers_Dat.Length()) {
    ReportConfigProblem("\nUser %d is no longer in USERS.DAT: not saved.\n", CurrentUser);
    return;
  }
  USERSDATA edited;
  std::memcpy(&edited, &user, sizeof edited);
  uint16_t number = static_cast<uint16_t>(CurrentUser);
  // The record is locked before the indexes change and stays locked until it is
  // written: a record another node keeps locked past the retry time leaves the indexes
  // as they were, instead of renamed for a record that was never written.
  const int64_t start = static_cast<int64_t>(number - 1) * sizeof(USERSDATA);
  if (!HoldRange(TBUsers_Dat.Stream, start, sizeof(USERSDATA))) {
    TBErrorRoutine("Unable to lock record %d of %s", number, TBUsers_Dat.FileName);
    return;
  }
  // Case-sensitive on purpose: the index keeps the name as it was typed.
  if (std::strncmp(edited.Name, LoadedName, 60) != 0) TBUsers_Idx.Replace(LoadedName, edited.Name);
  if (std::strncmp(edited.Alias, LoadedAlias, 60) != 0) TBAlias_Idx.Replace(LoadedAlias, edited.Alias);

  TBUsers_Dat.Read(number);
  USERSDATA before;
  std::memcpy(&before, &user, sizeof before);
  ApplyUserChanges(user, edited);
  ApplyWriteRule(user);
  TBUsers_Dat.Write(number);
  if (TBUsers_Dat.IsOpen) ReleaseRange(TBUsers_Dat.Stream);
  AuditUserSaved(CurrentUser, before, user);

  CopyField(LoadedName, sizeof LoadedName, user.Name, sizeof user.Name);
  CopyField(LoadedAlias, sizeof LoadedAlias, user.Alias, sizeof user.Alias);
  ForgetUserChanges();
}
