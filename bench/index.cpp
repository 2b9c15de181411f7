// The cost of the name indexes on a table holding 32767 names (the most users USERS.DAT
// can number): Search of present and absent names and Replace (insert, then delete and
// re-place the cluster), in slot transfers and time, beside one slot read alone; and
// TBInitialize on such an installation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "platform/syscalls.h"

namespace {

constexpr int32_t Names = 32767;

// One installation for every benchmark: SYSDAT1.DAT, five conferences, four file areas,
// and USERS.IDX filled through Insert.
struct FullIndex {
  std::filesystem::path root;
  std::vector<std::string> names, renamed;

  FullIndex() {
    char pattern[] = "/tmp/fernwick-bench-XXXXXX";
    root = mkdtemp(pattern);
    std::filesystem::create_directories(root / "MWORK");
    std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", root.c_str());
    TBSysDat1_Dat.Initialize();
    TBMconf_Dat.Open();
    std::memset(&TBMconf_Dat.Data, 0, sizeof TBMconf_Dat.Data);
    for (int c = 1; c <= 5; ++c) TBMconf_Dat.Write(c);
    TBMconf_Dat.Close();
    TBFarea_Dat.Open();
    std::memset(&TBFarea_Dat.Data, 0, sizeof TBFarea_Dat.Data);
    for (int a = 1; a <= 4; ++a) TBFarea_Dat.Write(a);
    TBFarea_Dat.Close();
    TBInitialize();  // the sharing check on: every slot transfer is locked, as in the door
    std::memset(&TBUsers_Idx.Data, 0, sizeof TBUsers_Idx.Data);
    TBUsers_Idx.Write(kIndexSlots);
    // Varied names, as a user base has them: first name, initial and surname drawn by
    // a fixed generator, each name once.
    const char *first[] = {"James", "Mary", "John",   "Linda",  "Robert", "Susan",  "Carlos", "Mei",
                           "Ahmed", "Olga", "Pierre", "Ingrid", "Kenji",  "Fatima", "Liam",   "Zoe",
                           "Tom",   "Ann",  "Raj",    "Eva",    "Hugo",   "Nina",   "Ivan",   "Lucy"};
    const char *last[] = {"Smith",    "Jones", "Garcia", "Nguyen",  "Brown",  "Miller", "Lee",    "Clark",
                          "Kowalski", "Rossi", "Dubois", "Schmidt", "Tanaka", "Haddad", "Murphy", "O'Brien",
                          "Novak",    "Silva", "Khan",   "Jensen",  "Walker", "Young",  "Price",  "Fischer",
                          "Moreau",   "Ortiz", "Bauer",  "Wong",    "Reyes",  "Hughes"};
    std::set<std::string> taken;
    uint64_t state = 12345;
    auto next = [&state](uint64_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return (state >> 33) % n;
    };
    while (names.size() < Names) {
      std::string name = std::string(first[next(24)]) + " " + static_cast<char>('A' + next(26)) + ". " +
                         last[next(30)] + (next(4) == 0 ? "" : " " + std::to_string(next(90) + 10));
      if (!taken.insert(name).second) continue;
      names.push_back(name);
      renamed.push_back(name + " Jr");
      TBUsers_Idx.Insert(name.c_str(), static_cast<int32_t>(names.size()));
    }
  }
  ~FullIndex() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  static FullIndex &Get() {
    static FullIndex index;
    return index;
  }
};

int64_t Transfers() { return PlatformCallCount(PlatformCall::Pread) + PlatformCallCount(PlatformCall::Pwrite); }

void SetProbes(benchmark::State &state, int64_t reads, int64_t transfers) {
  state.counters["slot_reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
  state.counters["slot_transfers"] =
      benchmark::Counter(static_cast<double>(transfers), benchmark::Counter::kAvgIterations);
}

void BM_SearchPresent(benchmark::State &state) {
  FullIndex &index = FullIndex::Get();
  int64_t reads = PlatformCallCount(PlatformCall::Pread), transfers = Transfers();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TBUsers_Idx.Search(index.names[i++ % index.names.size()].c_str()));
  SetProbes(state, PlatformCallCount(PlatformCall::Pread) - reads, Transfers() - transfers);
}
BENCHMARK(BM_SearchPresent);

void BM_SearchAbsent(benchmark::State &state) {
  FullIndex &index = FullIndex::Get();
  int64_t reads = PlatformCallCount(PlatformCall::Pread), transfers = Transfers();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TBUsers_Idx.Search(index.renamed[i++ % index.renamed.size()].c_str()));
  SetProbes(state, PlatformCallCount(PlatformCall::Pread) - reads, Transfers() - transfers);
}
BENCHMARK(BM_SearchAbsent);

// Renames every user and back again, so the table stays full.
void BM_Replace(benchmark::State &state) {
  FullIndex &index = FullIndex::Get();
  int64_t reads = PlatformCallCount(PlatformCall::Pread), transfers = Transfers();
  size_t k = 0;
  for (auto _ : state) {
    size_t i = k % index.names.size();
    bool forth = (k / index.names.size()) % 2 == 0;
    ++k;
    const std::string &from = forth ? index.names[i] : index.renamed[i];
    const std::string &to = forth ? index.renamed[i] : index.names[i];
    benchmark::DoNotOptimize(TBUsers_Idx.Replace(from.c_str(), to.c_str()));
  }
  // Put every name back for the benchmarks that follow.
  for (size_t j = 0; j < index.names.size(); ++j) TBUsers_Idx.Replace(index.renamed[j].c_str(), index.names[j].c_str());
  SetProbes(state, PlatformCallCount(PlatformCall::Pread) - reads, Transfers() - transfers);
}
BENCHMARK(BM_Replace);

// The unit of the figures above: one slot of the full table read under its lock, as
// every probe is; slots taken in a stride so that each read is of another slot.
void BM_OneSlotRead(benchmark::State &state) {
  FullIndex::Get();
  int32_t slot = 0;
  for (auto _ : state) {
    slot = (slot + 7919) % kIndexSlots;
    TBUsers_Idx.Read(slot + 1);
    benchmark::DoNotOptimize(TBUsers_Idx.Data);
  }
}
BENCHMARK(BM_OneSlotRead);

void BM_TBInitialize(benchmark::State &state) {
  FullIndex::Get();
  for (auto _ : state) {
    TBInitialize();
    benchmark::DoNotOptimize(TBNumberOfMessageAreas);
  }
}
BENCHMARK(BM_TBInitialize);

}  // namespace
