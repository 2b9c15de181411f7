// The scanner's two long roads over a 32767-user USERS.DAT: a forward scan whose only
// match is the last user, timed from the search key to the editor's screen, beside the
// record layer's bare read loop over the same file; and a dump of every user to a report
// file, beside writing the same lines with printf from memory. Reported per run and as
// ratios. The door runs locally on the screen model with a scripted console.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/editor.h"
#include "app/match.h"
#include "app/menu.h"
#include "app/report.h"
#include "app/state.h"
#include "bbsdata/datafile.h"
#include "bbsdata/fileio.h"
#include "bbsdata/users.h"
#include "door/globals.h"
#include "door/ui.h"
#include "platform/files.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr int32_t kUsers = 32767;

struct Bbs {
  Bbs() {
    std::string all;
    all.reserve(sizeof(USERSDATA) * kUsers);
    for (int32_t u = 1; u <= kUsers; ++u) {
      USERSDATA user{};
      snprintf(user.Name, sizeof user.Name, u == kUsers ? "Needle In The Haystack" : "User %d", u);
      snprintf(user.Alias, sizeof user.Alias, "Alias %d", u);
      snprintf(user.PhoneNumber, sizeof user.PhoneNumber, "555-%03d-%04d", u % 1000, u % 10000);
      strcpy(user.Birthday, "01/02/60");
      user.SecurityLevel = static_cast<int16_t>(u % 200);
      all.append(reinterpret_cast<const char *>(&user), sizeof user);
    }
    dir.Write("MWORK/USERS.DAT", all);
    snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", dir.path.c_str());
    IsShare = 1;
    TBUsers_Dat.Open();
    TDBaudRate = 0;
    TDAnsiColor = 1;
    UIInitialize();
  }
  TempDir dir;
  FakeClock clock;
  FakeConsole console;
};

Bbs &TheBbs() {
  static Bbs bbs;
  return bbs;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

int64_t BareReadLoop() {
  int64_t sum = 0;
  for (int32_t u = 1; u <= TBUsers_Dat.Length(); ++u) {
    TBUsers_Dat.Read(u);
    sum += TBUsers_Dat.Data.Name[5];
  }
  return sum;
}

void BM_ScanToTheLastUser(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  double scan_seconds = 0, bare_seconds = 0;
  for (auto _ : state) {
    bbs.console.Type("nneedle\rn");
    bbs.console.Type({27});
    bbs.console.presented.clear();
    auto t0 = std::chrono::steady_clock::now();
    if (SearchMenu() != ScreenSearchForward || SearchForward() != ScreenEditUser || EditUser() != ScreenSearchMenu)
      state.SkipWithError("the scan did not end on the last user");
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareReadLoop());
    auto t2 = std::chrono::steady_clock::now();
    scan_seconds += Seconds(t1 - t0);
    bare_seconds += Seconds(t2 - t1);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = scan_seconds * 1e3 / runs;
  state.counters["bare_read_loop_ms"] = bare_seconds * 1e3 / runs;
  state.counters["ratio"] = scan_seconds / bare_seconds;
}
BENCHMARK(BM_ScanToTheLastUser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DumpEveryUser(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  std::string report = bbs.dir.Path("report.txt"), plain = bbs.dir.Path("plain.txt");
  std::vector<USERSDATA> users(kUsers);
  for (int32_t u = 1; u <= kUsers; ++u) {
    TBUsers_Dat.Read(u);
    users[static_cast<size_t>(u - 1)] = TBUsers_Dat.Data;
  }
  double dump_seconds = 0, printf_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ReportFile.file = PlatformOpenLineWriter(report.c_str(), PlatformOpenTruncate);
    snprintf(ReportFile.name, sizeof ReportFile.name, "%s", report.c_str());
    CurrentUser = 0;
    SearchType = SearchAll;
    uint8_t screen = ScreenSearchForward;
    while (screen != ScreenSearchMenu) screen = screen == ScreenDumpUser ? DumpUser() : SearchForward();
    if (!CloseReportFile(ReportFile)) state.SkipWithError("the report could not be written");
    auto t1 = std::chrono::steady_clock::now();
    FILE *out = fopen(plain.c_str(), "w");
    for (int32_t u = 1; u <= kUsers; ++u) {
      const USERSDATA &user = users[static_cast<size_t>(u - 1)];
      fprintf(out, "%-6d %-60s %-60s %-30s %-8s  %5d\n", u, user.Name, user.Alias, user.PhoneNumber,
              user.Birthday, user.SecurityLevel);
    }
    fclose(out);
    auto t2 = std::chrono::steady_clock::now();
    dump_seconds += Seconds(t1 - t0);
    printf_seconds += Seconds(t2 - t1);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["dump_ms"] = dump_seconds * 1e3 / runs;
  state.counters["printf_ms"] = printf_seconds * 1e3 / runs;
  state.counters["ratio"] = dump_seconds / printf_seconds;
}
BENCHMARK(BM_DumpEveryUser)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
