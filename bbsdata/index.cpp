// The name indexes: open addressing with linear probing over slots 1..65521, the slot
// after 65521 being 1. A name is its first 60 characters (what a slot can hold), so that
// the hash of a stored entry is the hash it was stored under. An index file shorter than
// the table is as good as a complete one: a slot past its end reads as zeros (the record
// layer's rule), which is an empty slot, as a complete file would hold there. Changes by
// several instances of this program follow one another under the change lock below.
#include "bbsdata/index.h"

#include <cstring>

#include "bbsdata/error.h"
#include "bbsdata/fileio.h"
#include "platform/ascii.h"

namespace {

constexpr size_t kKeyLength = sizeof(USERSINDEX::Name) - 1;

// Copies at most 60 characters of a name, or of a slot's 61 bytes that another program
// may have left without a terminator.
void CopyKey(char (&key)[sizeof(USERSINDEX::Name)], const char *name) {
  std::memset(key, 0, sizeof key);  // nothing after the terminator reaches the file
  for (size_t n = 0; n < kKeyLength && name[n] != '\0'; ++n) key[n] = name[n];
}

int32_t HomeSlot(const char *key) {
  int32_t hash = TBHashIt(key);
  // A name whose running hash meets a byte 0xFF at 0 hashes below zero, where the table
  // has no slot; it is homed where the hash taken modulo the table size points.
  if (hash < 0) hash += kIndexSlots;
  return hash + 1;
}

int32_t NextSlot(int32_t slot) { return slot >= kIndexSlots ? 1 : slot + 1; }

char FoldCase(char c) { return UpperCaseAscii(c); }

bool SameName(const char (&stored)[sizeof(USERSINDEX::Name)], const char *key) {
  for (size_t i = 0; i < sizeof stored; ++i) {
    if (FoldCase(stored[i]) != FoldCase(key[i])) return false;
    if (key[i] == '\0') return true;
  }
  return false;  // a stored name of 61 characters: longer than any key
}

bool IsEmpty(const USERSINDEX &slot) { return slot.Name[0] == '\0'; }

// Is slot `home` on the way from just after `hole` to `at`, going round the table?
bool ReachedWithoutPassing(int32_t hole, int32_t home, int32_t at) {
  if (hole < at) return hole < home && home <= at;
  return home > hole || home <= at;
}

// Each slot transfer locks only its own slot, so two Replaces rearranging one cluster at
// the same time could lose or duplicate an entry. Every Insert and Replace therefore holds
// the byte just past the last slot exclusively for its whole run: no slot transfer touches
// it, the BBS never locks it, and a lock changes neither the file's size nor its bytes.
// Searches take no part. (One that runs beside a Replace of its cluster can still miss an
// entry just moved back behind it, for a moment, as beside any BBS node's rename.)
constexpr int64_t kChangeLockStart = int64_t{kIndexSlots} * sizeof(USERSINDEX);
constexpr int64_t kChangeLockLength = 1;

// The change lock is held on the index's own stream, open for the run: the slot transfers
// never touch its byte, and a slot transfer retried after a reopen carries it over to
// the new open (CarryHold). True when the change may go ahead; false, reported, when
// it may not.
bool LockForChange(USERS_IDX &index) {
  if (!IsShare || !index.IsOpen || index.Stream->Fd < 0) return true;
  if (HoldRange(index.Stream, kChangeLockStart, kChangeLockLength)) return true;
  TBErrorRoutine("Unable to lock %s for a change (locked by another program)", index.FileName);
  return false;
}

void UnlockAfterChange(USERS_IDX &index) {
  if (index.IsOpen) ReleaseRange(index.Stream);  // a reopen that failed closed it, and the lock
}

// The slot; 0 when the table has no empty slot, -1 when the write failed (reported).
int32_t StoreInFirstEmpty(USERS_IDX &index, const char *name, int32_t userNumber) {
  char key[sizeof(USERSINDEX::Name)];
  CopyKey(key, name);
  int32_t slot = HomeSlot(key);
  for (int32_t probes = 0; probes < kIndexSlots; ++probes) {
    if (!index.Read(slot)) return -1;  // the buffer is no slot's: nothing to probe on
    if (IsEmpty(index.Data)) {
      std::memset(&index.Data, 0, sizeof index.Data);
      std::memcpy(index.Data.Name, key, sizeof key);
      index.Data.UserNumber = userNumber & 0xFFFF;
      if (index.Write(slot)) return slot;
      // Whatever part of the entry reached the slot is taken back, if it can be.
      std::memset(&index.Data, 0, sizeof index.Data);
      index.Write(slot);
      return -1;
    }
    slot = NextSlot(slot);
  }
  return 0;
}

// Deletion for linear probing: walk the cluster after the emptied slot; an entry whose
// home slot no longer reaches it without crossing the hole moves into the hole, and its
// old slot becomes the hole. The walk ends at the first empty slot. The hole is only
// emptied at the end: until then it holds the old entry or a copy of the one moved out
// of it, so that another node searching meanwhile, or the file as left by a program
// ended half-way, never meets an empty slot in front of an entry of the cluster.
// An entry being moved back is briefly in two slots (docs/kill-states.md).
// followed is a slot whose entry is followed to wherever it moves. A transfer that fails
// (reported) ends the walk where it is: every entry is still reachable, the hole keeping
// the old entry or a copy of the one moved out of it.
void RemoveEntry(USERS_IDX &index, int32_t hole, int32_t &followed) {
  int32_t at = hole;
  for (int32_t steps = 1; steps < kIndexSlots; ++steps) {
    at = NextSlot(at);
    if (!index.Read(at)) return;
    if (IsEmpty(index.Data)) break;
    char key[sizeof(USERSINDEX::Name)];
    CopyKey(key, index.Data.Name);
    if (ReachedWithoutPassing(hole, HomeSlot(key), at)) continue;
    if (!index.Write(hole)) return;
    if (followed == at) followed = hole;
    hole = at;
  }
  std::memset(&index.Data, 0, sizeof index.Data);
  index.Write(hole);
}

// The new entry goes in before the old one is taken out, so that a failure on the way
// (a full disk, a slot locked past the retries) never leaves the user in neither place:
// an insert that fails leaves the old entry as it was, and the user's record, which is
// written after the index, keeps the name the index finds.
int32_t ReplaceEntry(USERS_IDX &index, const char *oldName, const char *newName) {
  int32_t old_slot = index.Search(oldName);
  if (old_slot == 0) return 0;
  int32_t number = index.Data.UserNumber & 0xFFFF;
  int32_t new_slot = StoreInFirstEmpty(index, newName, number);
  if (new_slot == 0) TBErrorRoutine("No room for %s in %s: not renamed", newName, index.FileName);
  if (new_slot <= 0) return 0;
  RemoveEntry(index, old_slot, new_slot);  // which may move the new entry back
  return new_slot;
}

// Along name's probe sequence up to its first empty slot, the first slot that gives name
// to userNumber (mine) or to any other user (!mine); 0 when there is none, -1 when a
// read failed (reported).
int32_t FindNamed(USERS_IDX &index, const char *name, int32_t userNumber, bool mine) {
  char key[sizeof(USERSINDEX::Name)];
  CopyKey(key, name);
  if (key[0] == '\0') return 0;
  int32_t slot = HomeSlot(key);
  for (int32_t probes = 0; probes < kIndexSlots; ++probes) {
    if (!index.Read(slot)) return -1;
    if (IsEmpty(index.Data)) return 0;
    bool same_user = (index.Data.UserNumber & 0xFFFF) == (userNumber & 0xFFFF);
    if (SameName(index.Data.Name, key) && same_user == mine) return slot;
    slot = NextSlot(slot);
  }
  return 0;
}

// A user's rename, from the name the user's record has: the new entry first, as in
// ReplaceEntry, and the user's own old entry, if there is one, taken out after it.
bool RenameEntry(USERS_IDX &index, const char *oldName, const char *newName, int32_t userNumber, int32_t &takenBy) {
  int32_t other = FindNamed(index, newName, userNumber, false);
  if (other < 0) return false;
  if (other > 0) {
    takenBy = index.Data.UserNumber & 0xFFFF;
    return false;
  }
  int32_t old_slot = FindNamed(index, oldName, userNumber, true);
  int32_t new_slot = FindNamed(index, newName, userNumber, true);
  if (old_slot < 0 || new_slot < 0) return false;
  // Already indexed under the new name (another program renamed the index only), the old
  // entry alone goes; the same slot is a change of case, which is stored. An empty name
  // has no entry.
  bool indexed_already = new_slot > 0 && new_slot != old_slot;
  if (!indexed_already && newName[0] != '\0') {
    new_slot = StoreInFirstEmpty(index, newName, userNumber);
    if (new_slot == 0) TBErrorRoutine("No room for %s in %s: not renamed", newName, index.FileName);
    if (new_slot <= 0) return false;
  }
  if (old_slot > 0) RemoveEntry(index, old_slot, new_slot);
  return true;
}

}  // namespace

void USERS_IDX::Open(int16_t which) {
  char path[kDosPathSize];
  if (which == 0) {
    DATAFILE<USERSINDEX>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\USERS.IDX"));
  } else if (which == 1) {
    DATAFILE<USERSINDEX>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\ALIAS.IDX"));
  }
}

int32_t USERS_IDX::Search(const char *name) {
  FollowReplacement();
  char key[sizeof(USERSINDEX::Name)];
  CopyKey(key, name);
  int32_t slot = HomeSlot(key);
  // Every slot at most once: a table without an empty slot ends the search too.
  for (int32_t probes = 0; probes < kIndexSlots; ++probes) {
    if (!Read(slot)) return 0;  // reported; the buffer is no slot's
    if (IsEmpty(Data)) return 0;
    if (SameName(Data.Name, key)) return slot;
    slot = NextSlot(slot);
  }
  return 0;
}

int32_t USERS_IDX::Insert(const char *name, int32_t userNumber) {
  if (!LockForChange(*this)) return 0;
  int32_t slot = StoreInFirstEmpty(*this, name, userNumber);
  UnlockAfterChange(*this);
  return slot < 0 ? 0 : slot;
}

int32_t USERS_IDX::Replace(const char *oldName, const char *newName) {
  if (!LockForChange(*this)) return 0;
  int32_t slot = ReplaceEntry(*this, oldName, newName);
  UnlockAfterChange(*this);
  return slot;
}

int32_t USERS_IDX::OtherUserNamed(const char *name, int32_t userNumber) {
  FollowReplacement();  // a search starts here, as in Search
  return FindNamed(*this, name, userNumber, false) > 0 ? Data.UserNumber & 0xFFFF : 0;
}

bool USERS_IDX::Rename(const char *oldName, const char *newName, int32_t userNumber, int32_t &takenBy) {
  takenBy = 0;
  if (!LockForChange(*this)) return false;
  bool renamed = RenameEntry(*this, oldName, newName, userNumber, takenBy);
  UnlockAfterChange(*this);
  return renamed;
}

int32_t IndexHomeSlot(const char *name) {
  char key[sizeof(USERSINDEX::Name)];
  CopyKey(key, name);
  return HomeSlot(key);
}

bool LockIndexForChange(USERS_IDX &index) { return LockForChange(index); }
void UnlockIndexAfterChange(USERS_IDX &index) { UnlockAfterChange(index); }

int16_t TBSearchIndices(const char *name) {
  if (TBUsers_Idx.Search(name) != 0) return static_cast<int16_t>(TBUsers_Idx.Data.UserNumber & 0xFFFF);
  if (TBAlias_Idx.Search(name) != 0) return static_cast<int16_t>(TBAlias_Idx.Data.UserNumber & 0xFFFF);
  return -1;
}
