// USERS.IDX and ALIAS.IDX: the user-name hash tables of 65521 slots with linear probing,
// keyed by name or alias without regard to case, and TBSearchIndices over both. The
// user records they point into live in users.h; the hash itself in fileio.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct USERSINDEX {
  char Name[61];       // empty (first byte NUL) marks an empty slot
  int32_t UserNumber;  // written with its high 16 bits zero
};
#pragma pack(pop)

static_assert(sizeof(USERSINDEX) == 65);
static_assert(offsetof(USERSINDEX, UserNumber) == 61);

constexpr int32_t kIndexSlots = 65521;

// One name index: which 0 is USERS.IDX (own names), 1 ALIAS.IDX (aliases).
struct USERS_IDX : DATAFILE<USERSINDEX> {
  void Open(int16_t which);
  // The slot holding name (any case), or 0; the buffer holds the last slot read.
  int32_t Search(const char *name);
  // Stores name in the first empty slot of its probe sequence, without looking for a
  // copy already there; the slot, or 0 when the table has no empty slot.
  int32_t Insert(const char *name, int32_t userNumber);
  // Moves oldName's entry to newName with its user number: the new entry is stored
  // first, then the old one removed, so that the user stays findable by one of the names
  // wherever a failure stops it. The new slot, or 0 when oldName is not there or the new
  // entry could not be stored (no empty slot: reported; a failed write: reported too),
  // the old entry then left as it was.
  int32_t Replace(const char *oldName, const char *newName);
  // The number of a user other than userNumber to whom the index gives name (any case);
  // 0 when it gives it to nobody else.
  int32_t OtherUserNamed(const char *name, int32_t userNumber);
  // Moves user userNumber's own entry from oldName to newName, the user's record having
  // oldName in the file: an entry of oldName that is another user's is left alone, and
  // when the user has none the new name is inserted all the same. A newName the index
  // gives to another user changes nothing and sets takenBy to that user (0 otherwise).
  // True when the index now gives newName to the user; false when it does not (taken,
  // no empty slot: reported, a failed transfer: reported), the index as it was or with
  // the user still found by oldName.
  bool Rename(const char *oldName, const char *newName, int32_t userNumber, int32_t &takenBy);
  // With locks in use, Insert, Replace and Rename each run under the index's change lock (the
  // byte just past slot 65521, exclusive, retried like a record lock), so that changes by
  // other instances come before or after, never in between; 0, reported through
  // TBErrorRoutine and nothing changed, when it cannot be had.
  ~USERS_IDX() { Close(); }
};

// The home slot of a name (its first 60 characters), 1 .. 65521.
int32_t IndexHomeSlot(const char *name);
// The index's change lock, taken and given back by a program that changes many slots in
// one go (the sysop's index repair) so that no Insert or Replace runs in between. false,
// reported through TBErrorRoutine, when it cannot be had. Held on the index's stream,
// which then holds no other range until it is given back.
bool LockIndexForChange(USERS_IDX &index);
void UnlockIndexAfterChange(USERS_IDX &index);

extern USERS_IDX TBUsers_Idx;
extern USERS_IDX TBAlias_Idx;

// The user number of name, looked up as an own name first and then as an alias; -1 when
// neither index holds it.
int16_t TBSearchIndices(const char *name);
