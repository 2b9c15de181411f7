// Saving the edited user: the name indexes kept in step with a changed name or alias,
// and the record written back. The changes themselves are tracked in app/user_edit.h;
// validation, which also saves, is app/validate.h.
#pragma once

// Writes the editor's changes to record CurrentUser of USERS.DAT. The record is read
// again under its lock, the noted changes are applied to it, the write rule too, and it
// is written under the same lock: what another node wrote meanwhile (a logon, the time
// left) stays. The buffer then holds the record as written, the editor's loaded names
// its name and alias, and no change is noted.
void SaveUser();
