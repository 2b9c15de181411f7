// What the editor's writes cost. A save that reads the record again under its lock and
// applies the noted changes, against the plain write of the whole buffer it replaces; and
// one welcome message added to a conference (text, number and header under the
// conference's lock, then the three counters), with locks in use throughout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/editor.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/support/temp_dir.h"

namespace {

// Times two editor writes on a temporary board of 100 users, built once by Files() and shared by
// both benchmarks. BM_SaveUser runs the noted-change save and the whole-buffer write back to back
// in every iteration and clocks each half itself, while BM_AddWelcomeMessage leaves the timing to
// the library. Both work through global state, so each calls Files() before anything else.
constexpr int kUsers = 100;

struct Bbs {
  Bbs() {
    std::filesystem::create_directories(dir.path + "/MWORK");
    snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", dir.path.c_str());
    std::string users(sizeof(USERSDATA) * kUsers, '\0');
    // Slot u holds user u + 1, so offset 0 is "User 1" and slot 99 is "User 100"; the rest of each
    // record stays zero.
    for (int u = 0; u < kUsers; ++u) snprintf(&users[u * sizeof(USERSDATA)], 61, "User %d", u + 1);
    dir.Write("MWORK/USERS.DAT", users);
    MCONFDATA conference{};
    strcpy(conference.Name, "General");
    dir.Write("MWORK/MCONF.DAT", std::string(reinterpret_cast<char *>(&conference), sizeof conference));
    TBCheckForShareExe();
    TBSysDat1_Dat.Initialize();
    TBInitialize();
    // These names must be spelled as in the records above, so that each index entry leads to the
    // record bearing that name.
    for (int u = 1; u <= kUsers; ++u) {
      char name[16];
      snprintf(name, sizeof name, "User %d", u);
      TBUsers_Idx.Insert(name, u);
    }
  }
  TempDir dir;
};

Bbs &Files() {
  // Built on the first call and kept until the program exits, so the temporary directory outlasts
  // every iteration.
  static Bbs bbs;
  return bbs;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SaveUser(benchmark::State &state) {
  Files();
  CurrentUser = 50;
  TBUsers_Dat.Read(50);
  double save_seconds = 0, plain_seconds = 0;
  int16_t level = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    SetUserNumber<int16_t>(offsetof(USERSDATA, SecurityLevel), ++level);
    SaveUser();
    auto t1 = std::chrono::steady_clock::now();
    TBUsers_Dat.Data.SecurityLevel = ++level;
    ApplyWriteRule(TBUsers_Dat.Data);
    TBUsers_Dat.Write(50);
    auto t2 = std::chrono::steady_clock::now();
    save_seconds += Seconds(t1 - t0);
    plain_seconds += Seconds(t2 - t1);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["save_us"] = save_seconds * 1e6 / n;
  state.counters["whole_buffer_write_us"] = plain_seconds * 1e6 / n;
  state.counters["ratio"] = save_seconds / plain_seconds;
}
BENCHMARK(BM_SaveUser)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_AddWelcomeMessage(benchmark::State &state) {
  Files();
  const char text[] = "Welcome aboard\rRead the bulletins\r";
  for (auto _ : state) {
    benchmark::DoNotOptimize(AddMessage(1, "User 1", "User 50", "Welcome, you are now validated", text, sizeof text));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddWelcomeMessage)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
