// The user record as the editor holds it: whether it changed, whether it is read only, and
// which of its fields the operator or the validation has changed since it was loaded or
// saved, so that a save applies exactly those changes to the record as it stands in the
// file by then (app/save_user.cpp). The editor's keys are app/edit_keys.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bbsdata/users.h"

// Which bytes of the record (whole bytes for fields, single bits for the flags) hold the
// operator's values, and the amounts added to counters beside them.
struct UserChanges {
  struct Addition {
    size_t offset;
    int32_t amount;
  };
  static constexpr int kMaxAdditions = 8;
  uint8_t bits[sizeof(USERSDATA)] = {};
  Addition additions[kMaxAdditions] = {};
  int addition_count = 0;
};

// The editor's state of the user on show, all of it reset when a user is loaded.
struct EditorState {
  bool changed = false;    // a field has a new value since the load or the last save
  bool read_only = false;  // the operator may not change this user (app/operator.h)
  UserChanges changes;
};
extern EditorState Editing;

// Forgets every change: the buffer now holds the record as loaded, saved or read again.
void ForgetUserChanges();

// The record is packed, so its numbers are reached by offset (offsetof(USERSDATA, ...))
// and copied, never through a reference, which would be misaligned.

// The bytes at offset of TBUsers_Dat.Data now hold the operator's value.
void NoteUserChange(size_t offset, size_t size);
// Stores value in the number at offset and notes the change.
template <typename T>
void SetUserNumber(size_t offset, T value) {
  std::memcpy(reinterpret_cast<uint8_t *>(&TBUsers_Dat.Data) + offset, &value, sizeof value);
  NoteUserChange(offset, sizeof value);
}
// One bit of its Flags array now holds the operator's value.
void NoteUserFlagChange(int bit);
// Adds amount to the 32-bit counter at offset (wrapping as the PC does). Unless the
// operator has set that counter, the save adds the same amount to the file's value.
void AddToUserCounter(size_t offset, int32_t amount);
// True when no change is noted.
bool UserChangesEmpty();

// Applies the noted changes of edited to fresh, a copy of the same record as read again.
void ApplyUserChanges(USERSDATA &fresh, const USERSDATA &edited);
