// The user record as the editor holds it: which of its fields the operator or the
// validation has changed since it was loaded or saved, so that a save
// applies exactly those changes to the record as it stands in the file by then
// (app/save_user.cpp). The editor's keys are app/edit_keys.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/users.h"

// Forgets every change: the buffer now holds the record as loaded, saved or read again.
// (LoadedName and LoadedAlias, which tell a save about the name indexes, are the
// editor's: app/editor.h.)
void ForgetUserChanges();

// The bytes of a field of TBUsers_Dat.Data now hold the operator's value.
void NoteUserChange(const void *field, size_t size);
// One bit of its Flags array now holds the operator's value.
void NoteUserFlagChange(int bit);
// Adds amount to a 32-bit counter of the buffer (wrapping as the PC does). Unless the
// operator has set that counter, the save adds the same amount to the file's value.
void AddToUserCounter(int32_t &counter, int32_t amount);
// True when no change is noted.
bool UserChangesEmpty();

// Applies the noted changes of edited to fresh, a copy of the same record as read again.
void ApplyUserChanges(USERSDATA &fresh, const USERSDATA &edited);
