// Saving the edited user: the name indexes kept in step with a changed name or alias,
// and the record written back. The changes themselves are tracked in app/user_edit.h;
// validation, which also saves, is app/validate.h.
#pragma once

#include <cstdint>
#include <functional>

#include "bbsdata/users.h"

struct SaveResult {
  bool written = false;  // the record reached USERS.DAT (a failure was told)
  // A rename refused because the index gives the name (or alias) to another user: that
  // user's number, else 0.
  int32_t name_owner = 0, alias_owner = 0;
};
// Writes the editor's changes to record CurrentUser of USERS.DAT. The record is read
// again under its lock, the noted changes are applied to it, the write rule too, and it
// is written under the same lock: what another node wrote meanwhile (a logon, the time
// left) stays. The buffer then holds the record as written, and no change is noted. When still_wanted is given and says
// no to the record as read again, nothing is written and the changes stay noted. A refused rename is not told (the
// caller tells it).
SaveResult SaveUserQuietly(const std::function<bool(const USERSDATA &fresh)> &still_wanted = {});
// The same for the editor, a refused rename told on the prompt row; true when the
// record was written.
bool SaveUser();
