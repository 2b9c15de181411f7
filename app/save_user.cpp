// SaveUser: index replacements for a changed name or alias, then the locked
// read-apply-write of the record.
#include "app/save_user.h"

#include <cstring>

#include "app/config.h"
#include "app/editor.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"

void SaveUser() {
  USERSDATA &user = TBUsers_Dat.Data;
  // Another program cut USERS.DAT short meanwhile: the record would read as zeros, and
  // the edits written onto it would make up a user of them. Nothing is saved, not even
  // the names in the indexes, and the operator is told.
  if (CurrentUser > TBUsers_Dat.Length()) {
    ReportConfigProblem("\nUser %d is no longer in USERS.DAT: not saved.\n", CurrentUser);
    return;
  }
  // Case-sensitive on purpose: the index keeps the name as it was typed.
  if (std::strncmp(user.Name, LoadedName, 60) != 0) TBUsers_Idx.Replace(LoadedName, user.Name);
  if (std::strncmp(user.Alias, LoadedAlias, 60) != 0) TBAlias_Idx.Replace(LoadedAlias, user.Alias);

  USERSDATA edited;
  std::memcpy(&edited, &user, sizeof edited);
  uint16_t number = static_cast<uint16_t>(CurrentUser);
  TBLeaveLocked = 1;
  TBUsers_Dat.Read(number);
  ApplyUserChanges(user, edited);
  TBApplyWriteRule(user);
  TBUsers_Dat.Write(number);

  CopyField(LoadedName, sizeof LoadedName, user.Name, sizeof user.Name);
  CopyField(LoadedAlias, sizeof LoadedAlias, user.Alias, sizeof user.Alias);
  ForgetUserChanges();
}
