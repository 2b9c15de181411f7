// The sysop's admin tool on a generated BBS of 32767 users: fernwick-admin check (every
// index slot, user, matrix record and header), repair-index --dry-run and export
// --format csv and json of every user, each as a whole program run, beside reading every
// file the command reads once, start to end, into memory. Reported per run and as
// ratios, with the peak memory of check. Check, repair-index --dry-run and the exports
// also beside their floors, in this process: each file in one read, no locks, then the
// tool's own index checks, its own planning of the slot changes, or the same rows through
// the tool's own writer.
// And set of a field in every user beside an export of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/admin/check.h"
#include "tools/admin/export.h"
#include "tools/admin/repair.h"

namespace {
constexpr int kUsers = 32767;

struct Bbs {
  Bbs() {
    ok = Run({MKBBS_BIN, dir.Path("bbs"), "--users", std::to_string(kUsers), "--seed", "9"}) == 0;
    config = dir.Path("bbs/FERNWICK.CFG");
  }
  // Runs argv with its standard output on output; the exit status, its resource use into
  // usage when given.
  static int Run(const std::vector<std::string> &argv, rusage *usage = nullptr, const char *output = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage used{};
    if (spawned != 0 || wait4(pid, &status, 0, &used) != pid) return -1;
    if (usage) *usage = used;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir;
  std::string config;
  bool ok = false;
};

Bbs &TheBbs() {
  static Bbs bbs;
  return bbs;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Every byte of the files, each read from start to end in 1 MB reads.
size_t ReadOnce(const std::vector<std::string> &paths) {
  static std::vector<char> buffer(1 << 20);
  size_t total = 0;
  for (const std::string &path : paths) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
    if (fd >= 0) close(fd);
  }
  return total;
}

// What check reads: the user files, both indexes, SYSDAT1.DAT, MCONF.DAT and every
// message file.
std::vector<std::string> CheckedFiles(const std::string &bbs) {
  std::vector<std::string> paths = {bbs + "/SYSDAT1.DAT"};
  for (const auto &entry : std::filesystem::directory_iterator(bbs + "/MWORK")) paths.push_back(entry.path().string());
  return paths;
}

void Compare(benchmark::State &state, const std::vector<std::string> &command, const std::vector<std::string> &files,
             const char *figure) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be made");
  double command_seconds = 0, read_seconds = 0, peak_kb = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rusage usage{};
    if (Bbs::Run(command, &usage) != 0) state.SkipWithError("the command failed");
    peak_kb = std::max(peak_kb, static_cast<double>(usage.ru_maxrss));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadOnce(files));
    auto t2 = std::chrono::steady_clock::now();
    command_seconds += Seconds(t1 - t0);
    read_seconds += Seconds(t2 - t1);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters[figure] = command_seconds * 1e3 / runs;
  state.counters["read_once_ms"] = read_seconds * 1e3 / runs;
  state.counters["ratio"] = command_seconds / read_seconds;
  state.counters["peak_kb"] = peak_kb;
}

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records of a whole file in one read, no locks, after first_index empty ones.
template <typename T>
std::vector<T> ReadWhole(const std::string &path, size_t first_index) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  off_t size = fd < 0 ? 0 : lseek(fd, 0, SEEK_END);
  std::vector<T> records(first_index + static_cast<size_t>(size) / sizeof(T));
  size_t bytes = (records.size() - first_index) * sizeof(T);
  if (fd >= 0 && pread(fd, records.data() + first_index, bytes, 0) != static_cast<ssize_t>(bytes)) records.clear();
  if (fd >= 0) close(fd);
  return records;
}

// The users' names, as the tool keeps them, from USERS.DAT in one read, no locks.
UserNames NamesFromOneRead(const std::string &mwork) {
  std::vector<USERSDATA> records = ReadWhole<USERSDATA>(mwork + "USERS.DAT", 1);
  UserNames users;
  users.count = static_cast<int32_t>(records.size() - 1);
  users.name.resize(records.size());
  users.alias.resize(records.size());
  users.deleted.resize(records.size());
  for (int32_t u = 1; u <= users.count; ++u) {
    users.name[u] = IndexKey(records[u].Name);
    users.alias[u] = IndexKey(records[u].Alias);
    users.deleted[u] = GetBit(records[u].Flags, USERS_DeleteUser);
  }
  return users;
}

// A name index in one read, no locks.
IndexTable IndexFromOneRead(const std::string &mwork, int which) {
  IndexTable table;
  table.slots = ReadWhole<USERSINDEX>(mwork + IndexFileName(which), 1);
  table.slots.resize(kIndexSlots + 1);
  return table;
}

// Check's floor: each file in one read, no locks, and the tool's own index checks on them;
// the waiting messages against a bound. (The message base, a few headers here, is left out.)
int64_t CheckFloor(const std::string &mwork) {
  UserNames users = NamesFromOneRead(mwork);
  int64_t problems = 0;
  ProblemSink count = [&](const std::string &) { ++problems; };
  for (int which = 0; which < 2; ++which) CheckIndex(which, users, IndexFromOneRead(mwork, which), count);
  for (const USERSSUPMESSAGES &spm : ReadWhole<USERSSUPMESSAGES>(mwork + "USERS.SPM", 0))
    if (spm.WaitingMessages < 0) ++problems;
  return problems;
}

void BM_AdminCheck(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  Compare(state, {ADMIN_BIN, "check", bbs.config}, CheckedFiles(bbs.dir.Path("bbs")), "check_ms");
}
BENCHMARK(BM_AdminCheck)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Apart from BM_AdminCheck, whose peak memory the floor's own would otherwise be in: a
// program started from this one counts this one's memory until it has started.
void BM_AdminCheckFloor(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  for (auto _ : state) benchmark::DoNotOptimize(CheckFloor(bbs.dir.Path("bbs/MWORK/")));
}
BENCHMARK(BM_AdminCheckFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What repair-index reads: USERS.DAT and both indexes.
void BM_AdminRepairDryRun(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  std::string mwork = bbs.dir.Path("bbs/MWORK/");
  Compare(state, {ADMIN_BIN, "repair-index", bbs.config, "--dry-run"},
          {mwork + "USERS.DAT", mwork + "USERS.IDX", mwork + "ALIAS.IDX"}, "repair_ms");
}
BENCHMARK(BM_AdminRepairDryRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its floor: USERS.DAT and both indexes each in one read, no locks, and the tool's own
// planning of the slot changes on them.
std::vector<IndexPlan> RepairFloor(const std::string &mwork) {
  UserNames users = NamesFromOneRead(mwork);
  std::vector<IndexPlan> plans;
  for (int which = 0; which < 2; ++which) plans.push_back(PlanIndex(which, users, IndexFromOneRead(mwork, which)));
  return plans;
}

// What the tool prints on a dry run of plans, through its own lines.
std::string DryRunReport(const std::vector<IndexPlan> &plans) {
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  size_t changed[2] = {0, 0}, unfixable = 0;
  for (int which = 0; which < 2; ++which) {
    for (const SlotChange &change : plans[which].changes) PrintSlotChange(out, which, change, true);
    for (const std::string &line : plans[which].unfixable) std::fprintf(out, "%s\n", line.c_str());
    changed[which] = plans[which].changes.size();
    unfixable += plans[which].unfixable.size();
  }
  PrintRepairTotals(out, true, changed, unfixable);
  std::fclose(out);
  std::string report(text, length);
  std::free(text);
  return report;
}

// Apart from BM_AdminRepairDryRun, as the check's floor; the floor's plan checked against
// what the tool prints first.
void BM_AdminRepairDryRunFloor(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be made");
  std::string mwork = bbs.dir.Path("bbs/MWORK/"), printed = bbs.dir.Path("repair.txt");
  if (Bbs::Run({ADMIN_BIN, "repair-index", bbs.config, "--dry-run"}, nullptr, printed.c_str()) < 0)
    return state.SkipWithError("repair-index --dry-run failed");
  if (DryRunReport(RepairFloor(mwork)) != FileText(printed))
    return state.SkipWithError("the floor's plan is not the tool's");
  for (auto _ : state) benchmark::DoNotOptimize(RepairFloor(mwork));
}
BENCHMARK(BM_AdminRepairDryRunFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor: USERS.DAT in one read, no locks, every user's row through the tool's writer.
void ExportFloor(const std::string &users, const std::string &output, ExportFormat format) {
  int fd = open(users.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<USERSDATA> records(kUsers);
  ssize_t got = fd < 0 ? -1 : read(fd, records.data(), records.size() * sizeof(USERSDATA));
  if (fd >= 0) close(fd);
  FILE *out = fopen(output.c_str(), "wb");
  ExportWriter writer{out, {format}};
  writer.Begin();
  for (int32_t u = 1; got > 0 && u <= got / static_cast<ssize_t>(sizeof(USERSDATA)); ++u) writer.Row(u, records[u - 1]);
  writer.End();
  fclose(out);
}

void Export(benchmark::State &state, const char *format_name, ExportFormat format) {
  Bbs &bbs = TheBbs();
  std::string output = bbs.dir.Path(std::string("users.") + format_name), floor = output + ".floor";
  std::string users = bbs.dir.Path("bbs/MWORK/USERS.DAT");
  Compare(state, {ADMIN_BIN, "export", bbs.config, "--format", format_name, "--output", output}, {users}, "export_ms");
  double floor_seconds = 0;
  int runs = 0;
  for (; runs < 20; ++runs) {
    auto t0 = std::chrono::steady_clock::now();
    ExportFloor(users, floor, format);
    floor_seconds += Seconds(std::chrono::steady_clock::now() - t0);
  }
  if (FileText(floor) != FileText(output)) state.SkipWithError("the floor's output is not the export's");
  state.counters["floor_ms"] = floor_seconds * 1e3 / runs;
}

void BM_AdminExport(benchmark::State &state) { Export(state, "csv", ExportFormat::Csv); }
BENCHMARK(BM_AdminExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AdminExportJson(benchmark::State &state) { Export(state, "json", ExportFormat::Json); }
BENCHMARK(BM_AdminExportJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// set of one field in every user, each run another value so that each user changes, the
// audit trail on (a line per user), beside an export of the same users in the same
// iteration.
void BM_AdminSetEveryUser(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be made");
  std::string config = bbs.dir.Path("bbs/AUDITED.CFG");
  std::filesystem::copy_file(bbs.config, config, std::filesystem::copy_options::overwrite_existing);
  if (FILE *file = std::fopen(config.c_str(), "a")) {
    std::fprintf(file, "AUDIT=%s\n", bbs.dir.Path("bbs/AUDIT.LOG").c_str());
    std::fclose(file);
  }
  double set_seconds = 0, export_seconds = 0;
  int level = 10;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (Bbs::Run({ADMIN_BIN, "set", config, "SecurityLevel=" + std::to_string(++level), "--yes"}) != 0)
      state.SkipWithError("set failed");
    auto t1 = std::chrono::steady_clock::now();
    if (Bbs::Run({ADMIN_BIN, "export", config, "--format", "csv", "--output", bbs.dir.Path("users.csv")}) != 0)
      state.SkipWithError("export failed");
    auto t2 = std::chrono::steady_clock::now();
    set_seconds += Seconds(t1 - t0);
    export_seconds += Seconds(t2 - t1);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["set_ms"] = set_seconds * 1e3 / runs;
  state.counters["export_ms"] = export_seconds * 1e3 / runs;
  state.counters["ratio"] = set_seconds / export_seconds;
}
// Timed by the clock: the work is the child processes', not this one's CPU.
BENCHMARK(BM_AdminSetEveryUser)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}  // namespace
