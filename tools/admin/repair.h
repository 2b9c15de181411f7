// fernwick-admin repair-index: USERS.IDX and ALIAS.IDX made to agree with USERS.DAT in
// place, slot by slot, under the index change locks, with the entries that are right
// left where they are; or, with --dry-run, the changes it would make.
#pragma once
#include <string>
#include <vector>

#include "tools/admin/dataset.h"

struct SlotChange {
  int32_t slot;
  USERSINDEX before, after;
};
struct IndexPlan {
  std::vector<SlotChange> changes;     // in the order they are to be written
  std::vector<std::string> unfixable;  // what no index can hold (a name two users share)
};
// The slot changes that make table agree with the users: wrong entries emptied, the
// entries left that cannot be reached moved nearer their home slot, missing users added.
// Written in their order, they never hide an entry that could be found before: slots
// are filled first, entries replaced next, slots emptied last.
IndexPlan PlanIndex(int which, const UserNames &users, const IndexTable &table);
// Repairs both indexes (or shows what it would change); the exit status.
int RepairIndexes(bool dry_run);
