// The scanner's two long roads over a 32767-user USERS.DAT: a forward scan whose only
// match is the last user, timed from the search key to the editor's screen, and a dump
// of every user to a report file; each run locally, with a caller on a pseudo-terminal
// as COM1, and as the locked floor (plain C calls doing what the locking discipline needs
// per record: the length, a lock, the read, the unlock; for the dump also the same line
// formatted and written), all in the same iteration. The scan is also set beside the
// record layer's bare read loop and both beside the bare floor (a plain pread of each
// record, no locks; for the dump with the same lines written). A caller on a TCP socket
// (the host's hand-off, telnet on) is set beside the caller on the pseudo-terminal for a
// scan of 1,000 users, the scan to the last and the dump. Besides: the system calls one
// editor screen costs with a caller. The door runs on the screen model with a scripted console and the system
// clock (the caller's line asks the carrier by the clock).
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "app/driver.h"
#include "app/editor.h"
#include "app/match.h"
#include "app/menu.h"
#include "app/report.h"
#include "app/state.h"
#include "bbsdata/datafile.h"
#include "bbsdata/fileio.h"
#include "bbsdata/users.h"
#include "door/filtered_line.h"
#include "door/globals.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/stream_line.h"
#include "platform/syscalls.h"
#include "tests/support/fake_console.h"
#include "tests/support/loopback_tcp.h"
#include "tests/support/temp_dir.h"

namespace {
constexpr int32_t kUsers = 32767;
constexpr int32_t kPinUser = 1000;                              // the only match of the short scan
constexpr char kMark = 0x1E;                                    // ends a road to a caller; no screen of the door has it
constexpr char kLine[] = "%-6d %-60s %-60s %-30s %-8s  %5d\n";  // a report line

// Every call of the caller's line counted, and the bytes it took: on the tty driver each
// call is one system call (a write, a poll or ioctl for the carrier, a read).
struct CountingLine final : PlatformLine {
  PlatformLine &real = Line();
  int64_t calls = 0, bytes = 0;
  LineOpenResult Open(const char *path) override { return ++calls, real.Open(path); }
  void Close() override { ++calls, real.Close(); }
  bool IsOpen() override { return real.IsOpen(); }
  bool SetSpeed(int32_t rate) override { return ++calls, real.SetSpeed(rate); }
  void SetFlowControl(bool cts, bool xon, bool xoff) override { ++calls, real.SetFlowControl(cts, xon, xoff); }
  int Read(uint8_t *buffer, size_t size) override { return ++calls, real.Read(buffer, size); }
  int Write(const uint8_t *data, size_t size) override {
    ++calls;
    int n = real.Write(data, size);
    if (n > 0) bytes += n;
    return n;
  }
  bool InputWaiting() override { return ++calls, real.InputWaiting(); }
  bool Carrier() override { return ++calls, real.Carrier(); }
  void SetDTR(bool up) override { ++calls, real.SetDTR(up); }
};

struct Bbs {
  Bbs() {
    std::string all;
    all.reserve(sizeof(USERSDATA) * kUsers);
    for (int32_t u = 1; u <= kUsers; ++u) {
      USERSDATA user{};
      snprintf(user.Name, sizeof user.Name,
               u == kUsers     ? "Needle In The Haystack"
               : u == kPinUser ? "Pin In The Haystack"
                               : "User %d",
               u);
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
    TDAnsiColor = 1;
    TDMinutesLeft = 30000;  // the time on counts from midnight here: never used up
    UIInitialize();
    OpenCaller();
  }
  // COM1 on a pseudo-terminal whose other side a thread reads as fast as it comes, as a
  // caller's terminal program would; the door stays local until Remote(true).
  void OpenCaller() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) abort();
    SetLine(&line);
    TDSerialPort = 1;
    TDBaudRate = 38400;
    SetCommDevice(1, ptsname(master));
    TDDetectFOSSIL();
    TDCommOpen(1);
    if (!CallerPortOpen) abort();
    // Read from once the door has the other side open: before, a read gives EIO.
    std::thread(ReadAsItComes, master, &pty_marks, nullptr).detach();
    Remote(false);
  }
  void Remote(bool on) {
    SendCallerOutput();
    TDBaudRate = on ? 38400 : 0;
  }
  // A caller's terminal program: reads what comes as fast as it comes, counting the
  // marks a road ends with, so a road is timed until its last byte has reached the caller.
  // With answer set, the next bytes read are answered at once, as a caller answers a
  // prompt or telnet's negotiation (a telnet no-operation, which the door drops): its end
  // is then an interactive one, which holds its acknowledgements back a while hoping to
  // carry them on its next bytes.
  static void ReadAsItComes(int fd, std::atomic<int64_t> *marks, std::atomic<bool> *answer) {
    char buffer[65536];
    const char nop[] = "\xFF\xF1";
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      *marks += std::count(buffer, buffer + n, kMark);
      if (answer && answer->exchange(false) && write(fd, nop, 2) != 2) return;
    }
  }
  // A caller on a loopback TCP socket as a host hands it over. With launcher_nodelay the
  // host has already switched Nagle's delay off.
  struct TcpCall {
    explicit TcpCall(bool launcher_nodelay) {
      if (tcp.accepted < 0) abort();
      int on = 1;
      if (launcher_nodelay) setsockopt(tcp.accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      door = tcp.accepted;
      std::thread(ReadAsItComes, tcp.caller, &marks, &answer).detach();
    }
    LoopbackTcp tcp;
    int door = -1;
    std::atomic<int64_t> marks{0};
    std::atomic<bool> answer{false};
  };
  // The caller from now on: on the pseudo-terminal, or on one of the sockets.
  enum class Caller { Pty, Socket, SocketNoDelay };
  void UseCaller(Caller caller) {
    SendCallerOutput();
    if (caller == Caller::Pty) return SetLine(&line);
    if (PlatformAttachSocket(Call(caller).door) != StreamLineResult::Ok) abort();
    SetLine(&socket_line);
    Call(caller).answer = true;
  }
  TcpCall &Call(Caller caller) { return caller == Caller::Socket ? plain_socket : nodelay_socket; }
  std::atomic<int64_t> &Marks(Caller caller) { return caller == Caller::Pty ? pty_marks : Call(caller).marks; }
  // Sends the mark and waits until the caller has read it, with everything before it.
  void AwaitDelivery(Caller caller) {
    int64_t seen = Marks(caller);
    TDCommPutch(kMark);
    SendCallerOutput();
    while (Marks(caller) == seen) std::this_thread::yield();
  }
  // System calls from now: the file layer's and the line's.
  void StartCounting() {
    PlatformClearFaults();
    line.calls = line.bytes = 0;
  }
  int64_t Calls() const { return PlatformTotalCalls() + line.calls; }

  TempDir dir;
  FakeConsole console;
  CountingLine line;
  std::atomic<int64_t> pty_marks{0};
  TcpCall plain_socket{false}, nodelay_socket{true};
  FilteredLine socket_line{PlatformStreamLine(), true, false};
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

// The locking discipline in plain calls: per record the file's length, an exclusive lock
// on the record, its read and the unlock; each record's report line written to out when
// there is one.
int64_t LockedFloor(const std::string &path, FILE *out) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  int64_t sum = 0;
  USERSDATA user;
  for (int32_t u = 1;; ++u) {
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<off_t>(u * sizeof user) > st.st_size) break;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>((u - 1) * sizeof user);
    lock.l_len = sizeof user;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) break;
    ssize_t n = pread(fd, &user, sizeof user, lock.l_start);
    lock.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &lock);
    if (n != sizeof user) break;
    if (out) fprintf(out, kLine, u, user.Name, user.Alias, user.PhoneNumber, user.Birthday, user.SecurityLevel);
    sum += user.Name[5];
  }
  close(fd);
  return sum;
}

// The bare floor: a plain pread of every record, no locks, no length asked; each
// record's report line written to out when there is one.
int64_t BareFloor(const std::string &path, FILE *out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int64_t sum = 0;
  USERSDATA user;
  for (int32_t u = 1; pread(fd, &user, sizeof user, static_cast<off_t>((u - 1) * sizeof user)) == sizeof user; ++u) {
    if (out) fprintf(out, kLine, u, user.Name, user.Alias, user.PhoneNumber, user.Birthday, user.SecurityLevel);
    sum += user.Name[5];
  }
  close(fd);
  return sum;
}

// The fewest calls: the file in 64 KB preads, no locks, each record looked at.
int64_t BlockFloor(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int64_t sum = 0;
  static USERSDATA users[64];
  for (off_t at = 0;; at += sizeof users) {
    ssize_t n = pread(fd, users, sizeof users, at);
    if (n <= 0) break;
    for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(USERSDATA); ++i) sum += users[i].Name[5];
  }
  close(fd);
  return sum;
}

// A name search from the menu to the editor's screen of its one match, left with Esc.
bool ScanTo(Bbs &bbs, const char *name) {
  bbs.console.Type(std::string("n") + name + "\rn");
  bbs.console.Type({27});
  bbs.console.presented.clear();
  return SearchMenu() == ScreenSearchForward && SearchForward() == ScreenEditUser && EditUser() == ScreenSearchMenu;
}

bool ScanToTheNeedle(Bbs &bbs) { return ScanTo(bbs, "needle"); }

void BM_ScanToTheLastUser(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  std::string users = bbs.dir.Path("MWORK/USERS.DAT");
  double local = 0, caller = 0, bare = 0, floor = 0, bare_floor = 0, block_floor = 0;
  int64_t caller_calls = 0, caller_bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!ScanToTheNeedle(bbs)) state.SkipWithError("the scan did not end on the last user");
    auto t1 = std::chrono::steady_clock::now();
    bbs.Remote(true);
    bbs.StartCounting();
    if (!ScanToTheNeedle(bbs)) state.SkipWithError("the caller's scan did not end on the last user");
    bbs.Remote(false);
    caller_calls += bbs.Calls();
    caller_bytes += bbs.line.bytes;
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareReadLoop());
    auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(LockedFloor(users, nullptr));
    auto t4 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BareFloor(users, nullptr));
    auto t5 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(BlockFloor(users));
    block_floor += Seconds(std::chrono::steady_clock::now() - t5);
    local += Seconds(t1 - t0);
    caller += Seconds(t2 - t1);
    bare += Seconds(t3 - t2);
    floor += Seconds(t4 - t3);
    bare_floor += Seconds(t5 - t4);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["scan_ms"] = local * 1e3 / runs;
  state.counters["bare_read_loop_ms"] = bare * 1e3 / runs;
  state.counters["ratio"] = local / bare;
  state.counters["caller_scan_ms"] = caller * 1e3 / runs;
  state.counters["locked_floor_ms"] = floor * 1e3 / runs;
  state.counters["bare_floor_ms"] = bare_floor * 1e3 / runs;
  state.counters["block_floor_ms"] = block_floor * 1e3 / runs;
  state.counters["caller_calls_per_record"] = static_cast<double>(caller_calls) / runs / kUsers;
  state.counters["caller_bytes"] = static_cast<double>(caller_bytes) / runs;
}
BENCHMARK(BM_ScanToTheLastUser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool DumpEveryUser(const std::string &report) {
  ReportFile.file = PlatformOpenLineWriter(report.c_str(), PlatformOpenTruncate);
  snprintf(ReportFile.name, sizeof ReportFile.name, "%s", report.c_str());
  CurrentUser = 0;
  ActiveSearch.type = SearchAll;
  uint8_t screen = ScreenSearchForward;
  while (screen != ScreenSearchMenu) screen = screen == ScreenDumpUser ? DumpUser() : SearchForward();
  return CloseReportFile(ReportFile);
}

void BM_DumpEveryUser(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  std::string users = bbs.dir.Path("MWORK/USERS.DAT"), report = bbs.dir.Path("report.txt");
  std::string plain = bbs.dir.Path("plain.txt");
  double local = 0, caller = 0, floor = 0, bare_floor = 0;
  int64_t caller_bytes = 0, caller_line_calls = 0;
  // Each road starts once what the road before it wrote is on the disk, as in
  // BM_CallerOnASocket: otherwise each pays for the writing back of the one before.
  auto timed = [](auto &&road) {
    sync();
    auto t0 = std::chrono::steady_clock::now();
    road();
    return Seconds(std::chrono::steady_clock::now() - t0);
  };
  for (auto _ : state) {
    local += timed([&] {
      if (!DumpEveryUser(report)) state.SkipWithError("the report could not be written");
    });
    caller += timed([&] {
      bbs.Remote(true);
      bbs.StartCounting();
      if (!DumpEveryUser(report)) state.SkipWithError("the caller's report could not be written");
      bbs.Remote(false);
    });
    caller_bytes += bbs.line.bytes;
    caller_line_calls += bbs.line.calls;
    floor += timed([&] {
      FILE *out = fopen(plain.c_str(), "w");
      benchmark::DoNotOptimize(LockedFloor(users, out));
      fclose(out);
    });
    bare_floor += timed([&] {
      FILE *out = fopen(plain.c_str(), "w");
      benchmark::DoNotOptimize(BareFloor(users, out));
      fclose(out);
    });
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["dump_ms"] = local * 1e3 / runs;
  state.counters["caller_dump_ms"] = caller * 1e3 / runs;
  state.counters["locked_loop_ms"] = floor * 1e3 / runs;
  state.counters["bare_loop_ms"] = bare_floor * 1e3 / runs;
  state.counters["caller_bytes"] = static_cast<double>(caller_bytes) / runs;
  state.counters["caller_line_calls"] = static_cast<double>(caller_line_calls) / runs;
}
BENCHMARK(BM_DumpEveryUser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same roads with the caller on the pseudo-terminal and on a socket, interleaved in
// each iteration, each timed until its last byte has reached the caller: a scan of 1,000
// users (also on a socket the host had set TCP_NODELAY on), the scan to the last user and
// the dump.
void BM_CallerOnASocket(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  std::string report = bbs.dir.Path("report.txt");
  using Caller = Bbs::Caller;
  struct Road {
    const char *name;
    Caller caller;
    std::function<bool()> run;
    double seconds = 0;
  } roads[] = {
      {"pty_scan_1000_ms", Caller::Pty, [&] { return ScanTo(bbs, "pin"); }},
      {"socket_scan_1000_ms", Caller::Socket, [&] { return ScanTo(bbs, "pin"); }},
      {"nodelay_socket_scan_1000_ms", Caller::SocketNoDelay, [&] { return ScanTo(bbs, "pin"); }},
      {"pty_scan_ms", Caller::Pty, [&] { return ScanToTheNeedle(bbs); }},
      {"socket_scan_ms", Caller::Socket, [&] { return ScanToTheNeedle(bbs); }},
      // A report file each: emptying the file the other road has only just written would
      // cost the second road alone.
      {"pty_dump_ms", Caller::Pty, [&] { return DumpEveryUser(report + ".pty"); }},
      {"socket_dump_ms", Caller::Socket, [&] { return DumpEveryUser(report + ".socket"); }},
  };
  bool reversed = false;
  for (auto _ : state) {
    // Every other iteration the other way round, so that no road always comes first.
    for (size_t r = 0; r < std::size(roads); ++r) {
      Road &road = roads[reversed ? std::size(roads) - 1 - r : r];
      bbs.UseCaller(road.caller);
      bbs.Remote(true);
      // The reports written so far go to the disk first: a road timed while the one
      // before it is still being written back pays for that road's writing.
      sync();
      auto t0 = std::chrono::steady_clock::now();
      bool ok = road.run();
      bbs.AwaitDelivery(road.caller);
      bbs.Remote(false);
      road.seconds += Seconds(std::chrono::steady_clock::now() - t0);
      if (!ok) state.SkipWithError(road.name);
    }
    reversed = !reversed;
  }
  bbs.UseCaller(Caller::Pty);
  double runs = static_cast<double>(state.iterations());
  for (const Road &road : roads) state.counters[road.name] = road.seconds * 1e3 / runs;
}
BENCHMARK(BM_CallerOnASocket)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One editor screen drawn for a caller and left with Esc: the line's calls and the file
// layer's, and the bytes the caller was sent.
void BM_EditorScreenToACaller(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  int64_t calls = 0, bytes = 0;
  for (auto _ : state) {
    CurrentUser = 1;
    bbs.console.Type({27});
    bbs.Remote(true);
    bbs.StartCounting();
    if (EditUser() != ScreenSearchMenu) state.SkipWithError("the editor did not leave on Esc");
    bbs.Remote(false);
    calls += bbs.Calls();
    bytes += bbs.line.bytes;
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["system_calls"] = static_cast<double>(calls) / runs;
  state.counters["caller_bytes"] = static_cast<double>(bytes) / runs;
}
BENCHMARK(BM_EditorScreenToACaller)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}  // namespace
