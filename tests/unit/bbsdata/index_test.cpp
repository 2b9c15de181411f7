// The name indexes: lookups without regard to case, probe chains across collisions and
// the wrap from slot 65521 to 1, deletion that keeps every remaining entry reachable, and
// bad tables that must still end.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "tests/support/error_capture.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

int32_t Home(const std::string &name) {
  int32_t hash = TBHashIt(name.c_str());
  return (hash < 0 ? hash + kIndexSlots : hash) + 1;
}

// Four-letter names (first letter upper case) whose home slots lie in [first, last],
// counted round the table, in a fixed order.
std::vector<std::string> NamesHomedIn(int32_t first, int32_t last, size_t wanted) {
  std::vector<std::string> names;
  auto inside = [&](int32_t slot) {
    return first <= last ? slot >= first && slot <= last : slot >= first || slot <= last;
  };
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b)
      for (char c = 'a'; c <= 'z'; ++c)
        for (char d = 'a'; d <= 'z'; ++d) {
          std::string name{a, b, c, d};
          if (inside(Home(name))) {
            names.push_back(name);
            if (names.size() == wanted) return names;
          }
        }
  return names;
}

struct IndexTest : ::testing::Test {
  BbsDir bbs;
  void SetUp() override {
    TBUsers_Idx.Open(0);
    TBAlias_Idx.Open(1);
  }
  void TearDown() override {
    TBUsers_Idx.Close();
    TBAlias_Idx.Close();
  }
  USERSINDEX Slot(int32_t s) { return bbs.Record<USERSINDEX>("MWORK/USERS.IDX", s); }
  // Every occupied slot of USERS.IDX: slot -> (name, number).
  std::map<int32_t, std::pair<std::string, int32_t>> Occupied() {
    std::vector<uint8_t> bytes = bbs.Bytes("MWORK/USERS.IDX");
    std::map<int32_t, std::pair<std::string, int32_t>> slots;
    for (size_t at = 0; at + sizeof(USERSINDEX) <= bytes.size(); at += sizeof(USERSINDEX)) {
      USERSINDEX slot;
      std::memcpy(&slot, bytes.data() + at, sizeof slot);
      if (slot.Name[0] != '\0')
        slots[static_cast<int32_t>(at / sizeof slot) + 1] = {std::string(slot.Name, strnlen(slot.Name, 61)),
                                                             slot.UserNumber + 0};
    }
    return slots;
  }
};

TEST_F(IndexTest, SearchIgnoresCaseAndKeepsTheStoredCase) {
  int32_t slot = TBUsers_Idx.Insert("John Smith", 7);
  EXPECT_EQ(slot, Home("John Smith"));
  for (const char *asked : {"JOHN SMITH", "john smith", "John Smith"}) {
    EXPECT_EQ(TBUsers_Idx.Search(asked), slot) << asked;
    EXPECT_EQ(TBUsers_Idx.Data.UserNumber + 0, 7);
  }
  EXPECT_STREQ(Slot(slot).Name, "John Smith");
  EXPECT_EQ(TBUsers_Idx.Search("John Smit"), 0);
  EXPECT_EQ(TBUsers_Idx.Search(""), 0);
}

TEST_F(IndexTest, InsertKeepsTheLowSixteenBitsOfTheNumber) {
  int32_t slot = TBUsers_Idx.Insert("Big Number", 70000);
  EXPECT_EQ(Slot(slot).UserNumber + 0, 4464);
}

TEST_F(IndexTest, ReplaceOfTheFirstOfTwoCollidingNamesMovesTheSecondHome) {
  std::vector<std::string> same = NamesHomedIn(30000, 30000, 2);
  ASSERT_EQ(same.size(), 2u);
  std::string renamed = NamesHomedIn(40000, 40000, 1).at(0);
  EXPECT_EQ(TBUsers_Idx.Insert(same[0].c_str(), 1), 30000);
  EXPECT_EQ(TBUsers_Idx.Insert(same[1].c_str(), 2), 30001);
  EXPECT_EQ(TBUsers_Idx.Search(same[1].c_str()), 30001);

  EXPECT_EQ(TBUsers_Idx.Replace(same[0].c_str(), renamed.c_str()), 40000);
  std::map<int32_t, std::pair<std::string, int32_t>> expected{{30000, {same[1], 2}}, {40000, {renamed, 1}}};
  EXPECT_EQ(Occupied(), expected);
  EXPECT_EQ(TBUsers_Idx.Search(same[0].c_str()), 0);
}

TEST_F(IndexTest, ProbesWrapFromTheLastSlotToTheFirst) {
  std::vector<std::string> last = NamesHomedIn(kIndexSlots, kIndexSlots, 2);
  ASSERT_EQ(last.size(), 2u);
  std::string other = NamesHomedIn(100, 100, 1).at(0);
  EXPECT_EQ(TBUsers_Idx.Insert(last[0].c_str(), 11), kIndexSlots);
  EXPECT_EQ(TBUsers_Idx.Insert(last[1].c_str(), 12), 1);
  EXPECT_EQ(TBUsers_Idx.Search(last[1].c_str()), 1);

  TBUsers_Idx.Replace(last[0].c_str(), other.c_str());
  std::map<int32_t, std::pair<std::string, int32_t>> expected{{kIndexSlots, {last[1], 12}}, {100, {other, 11}}};
  EXPECT_EQ(Occupied(), expected);
}

TEST_F(IndexTest, ReplaceOfAnAbsentNameChangesNoByte) {
  for (const std::string &name : NamesHomedIn(500, 503, 6)) TBUsers_Idx.Insert(name.c_str(), 3);
  std::vector<uint8_t> before = bbs.Bytes("MWORK/USERS.IDX");
  EXPECT_EQ(TBUsers_Idx.Replace("Nobody Here", "Somebody New"), 0);
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.IDX"), before);
  EXPECT_EQ(TBUsers_Idx.Search("Somebody New"), 0);
}

// A few thousand inserts and renames among names crowded into a few home slots on both
// sides of the wrap, against a model of which names are live: afterwards every live
// name is found with its number, and the file holds exactly the model's entries.
TEST_F(IndexTest, RandomInsertsAndRenamesKeepEveryEntryReachable) {
  std::vector<std::string> pool = NamesHomedIn(kIndexSlots - 40, 40, 200);
  ASSERT_EQ(pool.size(), 200u);
  std::mt19937 random(20261222);
  std::map<std::string, int32_t> live;
  std::vector<std::string> free_names = pool;
  int32_t next_number = 1;
  for (int step = 0; step < 3000; ++step) {
    bool insert = live.size() < 30 || (live.size() < 120 && random() % 3 == 0);
    size_t pick = random() % free_names.size();
    std::string fresh = free_names[pick];
    free_names.erase(free_names.begin() + static_cast<long>(pick));
    if (insert) {
      ASSERT_NE(TBUsers_Idx.Insert(fresh.c_str(), next_number), 0);
      live[fresh] = next_number++;
    } else {
      auto old = std::next(live.begin(), static_cast<long>(random() % live.size()));
      std::string old_name = old->first;
      int32_t number = old->second;
      ASSERT_NE(TBUsers_Idx.Replace(old_name.c_str(), fresh.c_str()), 0);
      live.erase(old);
      live[fresh] = number;
      free_names.push_back(old_name);
    }
  }
  std::map<std::string, int32_t> stored;
  for (const auto &[slot, entry] : Occupied()) {
    EXPECT_TRUE(stored.emplace(entry.first, entry.second).second) << "twice: " << entry.first;
  }
  EXPECT_EQ(stored, live);
  for (const auto &[name, number] : live) {
    ASSERT_NE(TBUsers_Idx.Search(name.c_str()), 0) << name;
    EXPECT_EQ(TBUsers_Idx.Data.UserNumber + 0, number) << name;
  }
}

TEST_F(IndexTest, SearchIndicesTriesNamesThenAliases) {
  TBUsers_Idx.Insert("Mary Jones", 12);
  TBAlias_Idx.Insert("Night Owl", 12);
  TBAlias_Idx.Insert("Mary Jones", 40);  // someone's alias equal to another's name
  EXPECT_EQ(TBSearchIndices("NIGHT OWL"), 12);
  EXPECT_EQ(TBSearchIndices("mary jones"), 12);
  EXPECT_EQ(TBSearchIndices("Nobody"), -1);
}

// A user's rename starts from the name the user's record has, whatever the index holds
// by then: each case is the index before (name -> user), the rename of user 7, and the
// index after. Another user's entry of the old name is never taken, and a name that is
// another user's changes nothing.
TEST_F(IndexTest, RenameFollowsTheUsersOwnEntry) {
  struct Case {
    const char *what;
    std::map<std::string, int32_t> before;
    const char *from, *to;
    bool renamed;
    int32_t taken_by;
    std::map<std::string, int32_t> after;
  };
  const Case cases[] = {
      {"moved", {{"Old Name", 7}, {"Other", 8}}, "Old Name", "New Name", true, 0, {{"New Name", 7}, {"Other", 8}}},
      {"a change of case", {{"old name", 7}}, "old name", "Old Name", true, 0, {{"Old Name", 7}}},
      {"the old entry missing: inserted",
       {{"Other", 8}},
       "Old Name",
       "New Name",
       true,
       0,
       {{"New Name", 7}, {"Other", 8}}},
      {"the old name another user's",
       {{"Old Name", 8}},
       "Old Name",
       "New Name",
       true,
       0,
       {{"New Name", 7}, {"Old Name", 8}}},
      {"already indexed under the new name",
       {{"Old Name", 7}, {"New Name", 7}},
       "Old Name",
       "New Name",
       true,
       0,
       {{"New Name", 7}}},
      {"the new name another user's",
       {{"Old Name", 7}, {"NEW NAME", 9}},
       "Old Name",
       "New Name",
       false,
       9,
       {{"Old Name", 7}, {"NEW NAME", 9}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bbs.SetRecords("MWORK/USERS.IDX", std::vector<USERSINDEX>{});
    for (const auto &[name, number] : c.before) ASSERT_NE(TBUsers_Idx.Insert(name.c_str(), number), 0);
    int32_t taken_by = -1;
    EXPECT_EQ(TBUsers_Idx.Rename(c.from, c.to, 7, taken_by), c.renamed);
    EXPECT_EQ(taken_by, c.taken_by);
    std::map<std::string, int32_t> after;
    for (const auto &[slot, entry] : Occupied()) {
      EXPECT_EQ(TBUsers_Idx.Search(entry.first.c_str()), slot) << entry.first;
      EXPECT_TRUE(after.emplace(entry.first, entry.second).second) << "twice: " << entry.first;
    }
    EXPECT_EQ(after, c.after);
  }
}

// Tables another program may have left: full, with a 61-byte name and no terminator, or
// asked for a name whose hash is negative. Every operation must end and stay in bounds.
TEST_F(IndexTest, BadTablesAndNamesStillEnd) {
  ErrorCapture errors;
  std::vector<USERSINDEX> full(kIndexSlots);
  for (int32_t s = 0; s < kIndexSlots; ++s) {
    std::snprintf(full[s].Name, sizeof full[s].Name, "U%d", s);
    full[s].UserNumber = s + 1;
  }
  bbs.SetRecords("MWORK/USERS.IDX", full);
  EXPECT_EQ(TBUsers_Idx.Search("Not There"), 0);
  EXPECT_EQ(TBUsers_Idx.Insert("Not There", 1), 0);
  // No room for the new name: the old one stays, and the rename is reported.
  EXPECT_EQ(TBUsers_Idx.Replace("U5", "Not There"), 0);
  EXPECT_EQ(TBUsers_Idx.Search("U5"), 6);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], "No room for Not There in " + std::string(TBUsers_Idx.FileName) + ": not renamed");
  errors.messages.clear();

  std::string name = NamesHomedIn(2000, 2000, 1).at(0);
  USERSINDEX unterminated;
  std::memset(unterminated.Name, 'A', sizeof unterminated.Name);
  unterminated.UserNumber = 9;
  std::vector<USERSINDEX> odd(2000);
  odd[1999] = unterminated;
  bbs.SetRecords("MWORK/ALIAS.IDX", odd);
  EXPECT_EQ(TBAlias_Idx.Search(std::string(61, 'A').c_str()), 0);
  EXPECT_EQ(TBAlias_Idx.Insert(name.c_str(), 3), 2001);
  EXPECT_EQ(TBAlias_Idx.Search(name.c_str()), 2001);

  // 0xFF at hash 0 gives -1: homed at the last slot, and found again there.
  EXPECT_LT(TBHashIt("\xFF"), 0);
  EXPECT_EQ(TBAlias_Idx.Insert("\xFF", 4), kIndexSlots);
  EXPECT_EQ(TBAlias_Idx.Search("\xFF"), kIndexSlots);
}

}  // namespace
