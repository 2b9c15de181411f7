// Planning and writing the index repair (see repair.h). While it writes, it holds all of
// USERS.DAT and both change locks: a save of the door holds its user's record before it
// renames through an index, so neither can see the other half done; a node reading the
// index meanwhile meets whole slots only, each written by one locked transfer.
#include "tools/admin/repair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbsdata/fileio.h"
#include "bbsdata/users.h"

namespace {

bool SameSlot(const USERSINDEX &a, const USERSINDEX &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// How far slot lies past home along the probe sequence.
int32_t Distance(int32_t home, int32_t slot) { return (slot - home + kIndexSlots) % kIndexSlots; }

// For each name the user who is to hold it: the lowest-numbered user not marked for
// deletion, else the lowest-numbered one. Keyed by views into the users' names.
FoldedNames Owners(int which, const UserNames &users, std::vector<std::string> &unfixable) {
  FoldedNames owner;
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t u = 1; u <= users.count; ++u) {
      const std::string &key = users.Of(which, u);
      if (key.empty() || users.deleted[u] != (pass == 1)) continue;
      auto [it, fresh] = owner.emplace(key, u);
      if (!fresh && pass == 0) {
        unfixable.push_back("MWORK/USERS.DAT record " + std::to_string(u) + ": " + IndexFieldName(which) + " " +
                            Quoted(key) + " is also user " + std::to_string(it->second) + "'s; only user " +
                            std::to_string(it->second) + " can be found by it");
      }
    }
  }
  return owner;
}

std::string Describe(const USERSINDEX &e) {
  if (IndexTable::Empty(e)) return "empty";
  return Quoted(IndexKey(e.Name)) + " user " + std::to_string(e.UserNumber);
}

}  // namespace

void PrintSlotChange(FILE *out, int which, const SlotChange &c, bool dry_run) {
  std::fprintf(out, "%sMWORK/%s slot %d: %s -> %s\n", dry_run ? "would change " : "", IndexFileName(which), c.slot,
               Describe(c.before).c_str(), Describe(c.after).c_str());
}

void PrintRepairTotals(FILE *out, bool dry_run, const size_t changed[2], size_t unfixable) {
  std::fprintf(out, "repair-index: %s %zu slot%s of USERS.IDX and %zu of ALIAS.IDX; %zu problem%s it cannot mend\n",
               dry_run ? "would change" : "changed", changed[0], changed[0] == 1 ? "" : "s", changed[1], unfixable,
               unfixable == 1 ? "" : "s");
}

IndexPlan PlanIndex(int which, const UserNames &users, const IndexTable &table) {
  IndexPlan plan;
  FoldedNames owner = Owners(which, users, plan.unfixable);
  IndexTable target = table;
  const USERSINDEX empty{};

  // Entries kept: a name that its owner has, once (the copy nearest its home slot).
  FoldedNames kept;  // name (its owner's view) -> slot
  for (int32_t s = 1; s <= kIndexSlots; ++s) {
    USERSINDEX &e = target.slots[s];
    if (IndexTable::Empty(e)) {
      if (e.UserNumber != 0) e = empty;  // what a name left after its terminator is harmless
      continue;
    }
    auto it = owner.find(IndexKeyView(e.Name));
    if (it == owner.end() || it->second != e.UserNumber) {
      e = empty;
      continue;
    }
    auto [at, fresh] = kept.emplace(it->first, s);
    if (fresh) continue;
    int32_t home = IndexHomeSlot(IndexKey(e.Name).c_str());
    if (Distance(home, s) < Distance(home, at->second)) {
      target.slots[at->second] = empty;
      at->second = s;
    } else {
      e = empty;
    }
  }

  // Entries that an emptied slot (or an old gap) now hides move into the first empty slot
  // from their home, going round from an empty slot so that each is seen after the slots
  // before it in its cluster.
  int32_t start = 1;
  while (start < kIndexSlots && !IndexTable::Empty(target.slots[start])) ++start;
  for (bool moved = true; moved;) {
    moved = false;
    for (int32_t i = 0, s = start; i < kIndexSlots; ++i, s = NextIndexSlot(s)) {
      if (IndexTable::Empty(target.slots[s])) continue;
      int32_t gap = target.EmptyBefore(IndexHomeSlot(IndexKey(target.slots[s].Name).c_str()), s);
      if (gap == 0) continue;
      target.slots[gap] = target.slots[s];
      target.slots[s] = empty;
      moved = true;
    }
  }

  // Users the index misses, in user order.
  for (int32_t u = 1; u <= users.count; ++u) {
    const std::string &key = users.Of(which, u);
    if (key.empty() || users.deleted[u]) continue;
    if (auto o = owner.find(key); o == owner.end() || o->second != u || target.Find(key) != 0) continue;
    int32_t home = IndexHomeSlot(key.c_str()), s = home;
    for (int32_t probes = 0; probes < kIndexSlots && !IndexTable::Empty(target.slots[s]); ++probes)
      s = NextIndexSlot(s);
    if (!IndexTable::Empty(target.slots[s])) {
      plan.unfixable.push_back(std::string("MWORK/") + IndexFileName(which) + ": no empty slot left for " +
                               Quoted(key));
      break;
    }
    USERSINDEX &e = target.slots[s];
    e = empty;
    std::memcpy(e.Name, key.data(), key.size());
    e.UserNumber = u & 0xFFFF;
  }

  for (int32_t s = 1; s <= kIndexSlots; ++s)
    if (!SameSlot(table.slots[s], target.slots[s])) plan.changes.push_back({s, table.slots[s], target.slots[s]});
  // Fill, then replace, then empty; in each, in probe order from an empty slot of the
  // file as it is, so that an entry moves into its new slot before its old one changes.
  int32_t origin = 1;
  while (origin < kIndexSlots && !IndexTable::Empty(table.slots[origin])) ++origin;
  auto phase = [](const SlotChange &c) {
    if (IndexTable::Empty(c.after)) return 2;
    return IndexTable::Empty(c.before) ? 0 : 1;
  };
  std::stable_sort(plan.changes.begin(), plan.changes.end(), [&](const SlotChange &a, const SlotChange &b) {
    if (phase(a) != phase(b)) return phase(a) < phase(b);
    return Distance(origin, a.slot) < Distance(origin, b.slot);
  });
  return plan;
}

int RepairIndexes(bool dry_run) {
  // What the repair holds while it reads and writes: all of USERS.DAT first (as a save
  // holds its record first), then each index's change lock.
  int32_t count = TBUsers_Dat.Length();
  bool held_users = false;
  if (!dry_run) {
    if (count > 0 && IsShare) {
      held_users = HoldRange(TBUsers_Dat.Stream, 0, static_cast<int64_t>(count) * sizeof(USERSDATA));
      if (!held_users) {
        std::printf("repair-index: USERS.DAT stays locked by another program; nothing changed\n");
        return 1;
      }
    }
    for (int which = 0; which < 2; ++which) {
      if (!LockIndexForChange(IndexObject(which))) {
        if (which == 1) UnlockIndexAfterChange(IndexObject(0));
        if (held_users) ReleaseRange(TBUsers_Dat.Stream);
        std::printf("repair-index: %s stays locked for a change; nothing changed\n", IndexFileName(which));
        return 1;
      }
    }
  }
  UserNames users = ReadUserNames();
  size_t changed[2] = {0, 0}, unfixable = 0;
  for (int which = 0; which < 2; ++which) {
    USERS_IDX &index = IndexObject(which);
    IndexPlan plan = PlanIndex(which, users, ReadIndexTable(index));
    for (const SlotChange &c : plan.changes) {
      PrintSlotChange(stdout, which, c, dry_run);
      if (dry_run) continue;
      index.Data = c.after;
      index.Write(c.slot);
    }
    for (const std::string &line : plan.unfixable) std::printf("%s\n", line.c_str());
    changed[which] = plan.changes.size();
    unfixable += plan.unfixable.size();
  }
  if (!dry_run) {
    UnlockIndexAfterChange(IndexObject(1));
    UnlockIndexAfterChange(IndexObject(0));
    if (held_users) ReleaseRange(TBUsers_Dat.Stream);
  }
  PrintRepairTotals(stdout, dry_run, changed, unfixable);
  if (unfixable > 0) return 1;
  return dry_run && changed[0] + changed[1] > 0 ? 1 : 0;
}
