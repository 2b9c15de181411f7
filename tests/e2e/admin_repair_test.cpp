// repair-index under stress: killed by SIGKILL at each of its system calls over an index
// with several faults, every user who could be found before still can be, and a second
// run leaves an index check passes; and run again and again while test nodes rename
// users through the indexes, no entry is lost and no run finds anything to change
// after the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/index.h"
#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kKillRepair = std::string(E2E_PROGRAM_DIR) + "/kill_repair";

std::string Mwork(const std::string &dir, const std::string &name) { return dir + "/MWORK/" + name; }

// The user number a lookup of name in the index file's bytes finds, 0 for none: the
// probing of USERS_IDX::Search on the raw slots.
int32_t LookUp(const std::string &index, const char *name) {
  std::string key(name, strnlen(name, 60));
  for (char &c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  int32_t slot = IndexHomeSlot(name);
  for (int32_t probes = 0; probes < kIndexSlots; ++probes, slot = slot == kIndexSlots ? 1 : slot + 1) {
    USERSINDEX e{};
    size_t at = static_cast<size_t>(slot - 1) * sizeof e;
    if (at + sizeof e <= index.size()) std::memcpy(&e, index.data() + at, sizeof e);
    if (e.Name[0] == '\0') return 0;
    std::string stored(e.Name, strnlen(e.Name, 60));
    for (char &c : stored) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (stored == key) return e.UserNumber;
  }
  return 0;
}

// For each user, whether a lookup of its name (which 0) or alias (1) finds it.
std::vector<bool> Findable(const std::string &dir, int which) {
  std::string users = FileBytes(Mwork(dir, "USERS.DAT"));
  std::string index = FileBytes(Mwork(dir, which == 0 ? "USERS.IDX" : "ALIAS.IDX"));
  std::vector<bool> found(users.size() / sizeof(USERSDATA) + 1);
  for (size_t u = 1; u < found.size(); ++u) {
    USERSDATA d;
    std::memcpy(&d, users.data() + (u - 1) * sizeof d, sizeof d);
    found[u] = LookUp(index, which == 0 ? d.Name : d.Alias) == static_cast<int32_t>(u);
  }
  return found;
}

// Faults of several kinds at once in both indexes of dir.
void PlantFaults(const std::string &dir) {
  std::string names = Mwork(dir, "USERS.IDX"), aliases = Mwork(dir, "ALIAS.IDX");
  auto home = [&](int which, int32_t u) {
    USERSDATA d = RecordAt<USERSDATA>(Mwork(dir, "USERS.DAT"), u);
    return IndexHomeSlot(which == 0 ? d.Name : d.Alias);
  };
  USERSINDEX empty{};
  USERSINDEX moved = RecordAt<USERSINDEX>(names, home(0, 2));  // behind a gap
  SetRecordAt(names, home(0, 2), empty);
  SetRecordAt(names, home(0, 2) + 2, moved);
  SetRecordAt(names, home(0, 5), empty);                         // missing
  USERSINDEX wrong = RecordAt<USERSINDEX>(aliases, home(1, 3));  // another user's
  wrong.UserNumber = 4;
  SetRecordAt(aliases, home(1, 3), wrong);
  USERSINDEX twice = RecordAt<USERSINDEX>(aliases, home(1, 8));  // twice, the copy first
  int32_t free_slot = home(1, 8) + 1;
  while (RecordAt<USERSINDEX>(aliases, free_slot).Name[0] != '\0') ++free_slot;
  SetRecordAt(aliases, free_slot, twice);
  SetRecordAt(aliases, home(1, 8), RecordAt<USERSINDEX>(aliases, home(1, 8)));
  USERSINDEX stray{};
  stray.UserNumber = 17;
  SetRecordAt(names, 3, stray);
}

TEST(AdminRepair, AKillAtAnyCallLosesNoUserAndASecondRunRepairs) {
  TempDir temp;
  std::string bbs = temp.Path("bbs"), dir = temp.Path("run");
  ASSERT_TRUE(MakeSampleBbs(bbs, 40, 5));
  CopySampleBbs(bbs, dir);
  PlantFaults(dir);
  const std::string faulty_names = FileBytes(Mwork(dir, "USERS.IDX")),
                    faulty_aliases = FileBytes(Mwork(dir, "ALIAS.IDX"));
  const std::vector<bool> before[2] = {Findable(dir, 0), Findable(dir, 1)};

  ProgramRun clean = RunProgram({kKillRepair, SampleConfig(dir)});
  ASSERT_EQ(clean.status, 0) << clean.out;
  long long calls = std::stoll(clean.out.substr(clean.out.rfind('\n', clean.out.size() - 2) + 1));
  ASSERT_GT(calls, 10);
  std::printf("a repair of %lld system calls\n", calls);
  ASSERT_EQ(RunAdmin({"check", SampleConfig(dir)}).status, 0);

  for (long long k = 1; k <= calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls));
    SetFileBytes(Mwork(dir, "USERS.IDX"), faulty_names);
    SetFileBytes(Mwork(dir, "ALIAS.IDX"), faulty_aliases);
    ProgramRun killed = RunProgram({kKillRepair, SampleConfig(dir), std::to_string(k)});
    ASSERT_EQ(killed.status, -1) << "not killed:\n" << killed.out;
    for (int which = 0; which < 2; ++which) {
      std::vector<bool> now = Findable(dir, which);
      for (size_t u = 1; u < now.size(); ++u)
        EXPECT_TRUE(now[u] || !before[which][u]) << (which ? "alias" : "name") << " of user " << u << " lost";
    }
    ProgramRun second = RunAdmin({"repair-index", SampleConfig(dir)});
    EXPECT_EQ(second.status, 0) << second.out;
    ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
    ASSERT_EQ(check.status, 0) << check.out;
  }
}

TEST(AdminRepair, BesideNodesRenamingUsersNoEntryIsLost) {
  TempDir temp;
  std::string bbs = temp.Path("bbs"), dir = temp.Path("run");
  ASSERT_TRUE(MakeSampleBbs(bbs, 60, 7));
  CopySampleBbs(bbs, dir);
  constexpr int kNodes = 3;
  std::vector<pid_t> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    nodes.push_back(SpawnProgram({std::string(E2E_PROGRAM_DIR) + "/fernwick-node", dir, "--node", std::to_string(n),
                                  "--nodes", std::to_string(kNodes), "--writes", "0", "--seconds", "6", "--seed", "11",
                                  "--log", temp.Path("node-" + std::to_string(n) + ".log")}));
    ASSERT_GT(nodes.back(), 0);
  }
  int runs = 0;
  for (bool running = true; running; ++runs) {
    ProgramRun repair = RunAdmin({"repair-index", SampleConfig(dir)});
    EXPECT_EQ(repair.status, 0) << repair.out;
    if (runs > 0) {
      EXPECT_EQ(repair.out.find("MWORK/"), std::string::npos) << "run " << runs << ":\n" << repair.out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    running = false;
    for (pid_t pid : nodes) running = running || waitpid(pid, nullptr, WNOHANG) == 0;
  }
  for (pid_t pid : nodes) waitpid(pid, nullptr, 0);
  EXPECT_GT(runs, 5);
  std::string logs;
  for (int n = 1; n <= kNodes; ++n) logs += FileBytes(temp.Path("node-" + std::to_string(n) + ".log"));
  EXPECT_NE(logs.find(" Renamed "), std::string::npos) << "the nodes renamed nobody";
  // The nodes' counters of waiting messages stand for nothing in the message base; the
  // names are what counts here.
  ProgramRun check = RunAdmin({"check", SampleConfig(dir)});
  for (size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = check.out.substr(at, end - at);
    EXPECT_TRUE(line.find(".IDX") == std::string::npos && line.find("USERS.DAT record") == std::string::npos) << line;
  }
}

}  // namespace
