// fernwick-admin repair-index: USERS.IDX and ALIAS.IDX made to agree with USERS.DAT in
// place, slot by slot, under the index change locks, with the entries that are right
// left where they are; or, with --dry-run, the changes it would make.
#pragma once
#include <cstdio>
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
// The report's lines on out: a slot change (on a dry run, one it would make), and the
// totals that end it.
void PrintSlotChange(FILE *out, int which, const SlotChange &change, bool dry_run);
void PrintRepairTotals(FILE *out, bool dry_run, const size_t changed[2], size_t unfixable);
// Repairs both indexes (or shows what it would change); the exit status.
int RepairIndexes(bool dry_run);
