// The door as a process, on a generated BBS of 32767 users with its console on a
// pseudo-terminal of 80 x 25: the time from its start to the search menu on the terminal
// (and the bytes of that first screen) beside starting a trivial program there; the
// processor time, wake-ups and terminal bytes of 10 s idle at the menu; and the peak
// memory of a full scan beside the door quitting at the menu and the trivial program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Part of the menu's prompt that the console writes in one run of cells.
const char kMenuMark[] = "[N,P,#,@,S,B,E,M,C,F,U,D,";
const char kTrivialMark[] = "ready";
const char kTrivialProgram[] = "/bin/echo";

struct Bbs {
  Bbs() {
    std::string command = std::string(MKBBS_BIN) + " " + dir.path + "/bbs --users 32767 >/dev/null";
    ok = std::system(command.c_str()) == 0;
  }
  TempDir dir;
  bool ok = false;
  std::string Path() const { return dir.path + "/bbs"; }
};

Bbs &TheBbs() {
  static Bbs bbs;
  return bbs;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A program with a pseudo-terminal of 80 x 25 as its controlling terminal and its standard
// input, output and error; everything it writes is read and kept.
struct Terminal {
  Terminal(const std::vector<std::string> &argv, const std::string &dir) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &size);
    std::string slave = ptsname(master);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    started = Clock::now();
    pid = fork();
    if (pid == 0) {
      setsid();
      int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0);
      dup2(fd, 1);
      dup2(fd, 2);
      if (fd > 2) close(fd);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Reads what is there, waiting up to timeout_ms for something; false at the end.
  bool ReadSome(int timeout_ms) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char block[16384];
    ssize_t n = read(master, block, sizeof block);
    if (n <= 0) return false;  // EIO: every slave side is closed
    seen.append(block, static_cast<size_t>(n));
    return true;
  }
  // Until text appears in what was written from byte from on; false at the time-out.
  bool WaitFor(const std::string &text, size_t from, int timeout_ms = 30000) {
    if (master < 0 || pid <= 0) return false;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen.find(text, from) == std::string::npos) {
      if (Clock::now() >= end || !ReadSome(50)) return seen.find(text, from) != std::string::npos;
    }
    return true;
  }
  // Reads on for a while, so the program never waits on a full terminal.
  void Drain(double seconds) {
    Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end)
      if (!ReadSome(50)) return;
  }
  void Send(const std::string &bytes) {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) perror("terminal");
  }
  // Reads until the program has ended; its exit status and resource use.
  bool Wait(int &status, rusage &usage, int timeout_ms = 30000) {
    if (pid <= 0) return false;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) {
        ended = true;
        return true;
      }
      if (Clock::now() >= end) return false;
      if (!ReadSome(20)) usleep(1000);
    }
  }
  // One figure of the scheduler's account of the program (/proc/PID/sched): the processor
  // time it has had (se.sum_exec_runtime, in ms) or its context switches (nr_switches).
  double Scheduler(const std::string &key) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/sched");
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, key.size(), key) != 0 || line.find(':') == std::string::npos) continue;
      return std::stod(line.substr(line.find(':') + 1));
    }
    return -1;
  }

  int master = -1;
  pid_t pid = -1;
  bool ended = false;
  Clock::time_point started;
  std::string seen;
};

std::vector<std::string> Door() { return {FERNWICK_BIN, "FERNWICK.CFG"}; }
std::vector<std::string> Trivial() { return {kTrivialProgram, kTrivialMark}; }

// Ends the door from its menu with Q; false unless it ends with status 0.
bool Quit(Terminal &door, rusage &usage) {
  door.Send("q");
  int status = -1;
  return door.Wait(status, usage) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartToSearchMenu(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be generated");
  double door_seconds = 0, trivial_seconds = 0, bytes = 0;
  for (auto _ : state) {
    Terminal door(Door(), bbs.Path());
    if (!door.WaitFor(kMenuMark, 0)) return state.SkipWithError("the door did not show its search menu");
    double seconds = Seconds(Clock::now() - door.started);
    bytes = static_cast<double>(door.seen.size());
    rusage usage{};
    if (!Quit(door, usage)) return state.SkipWithError("the door did not end with status 0 on Q");
    Terminal trivial(Trivial(), bbs.Path());
    if (!trivial.WaitFor(kTrivialMark, 0)) return state.SkipWithError("the trivial program wrote nothing");
    double trivial_time = Seconds(Clock::now() - trivial.started);
    int status;
    trivial.Wait(status, usage);
    state.SetIterationTime(seconds);
    door_seconds += seconds;
    trivial_seconds += trivial_time;
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["door_ms"] = door_seconds * 1e3 / runs;
  state.counters["trivial_ms"] = trivial_seconds * 1e3 / runs;
  state.counters["ratio"] = door_seconds / trivial_seconds;
  state.counters["terminal_bytes_to_menu"] = bytes;
}
BENCHMARK(BM_StartToSearchMenu)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_IdleAtSearchMenu10s(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be generated");
  double cpu_share = 0, bytes = 0, switches = 0;
  for (auto _ : state) {
    Terminal door(Door(), bbs.Path());
    if (!door.WaitFor(kMenuMark, 0)) return state.SkipWithError("the door did not show its search menu");
    door.Drain(0.5);  // the rest of the first screen
    size_t before_bytes = door.seen.size();
    double before_ms = door.Scheduler("se.sum_exec_runtime"), before_switches = door.Scheduler("nr_switches");
    Clock::time_point start = Clock::now();
    door.Drain(10);
    double after_ms = door.Scheduler("se.sum_exec_runtime"), after_switches = door.Scheduler("nr_switches");
    double wall = Seconds(Clock::now() - start);
    if (before_ms < 0 || after_ms < 0) return state.SkipWithError("no /proc/PID/sched to read");
    cpu_share = (after_ms - before_ms) / 1e3 / wall;
    switches = (after_switches - before_switches) / wall;
    bytes = static_cast<double>(door.seen.size() - before_bytes);
    rusage usage{};
    if (!Quit(door, usage)) return state.SkipWithError("the door did not end with status 0 on Q");
  }
  state.counters["cpu_percent_of_a_core"] = cpu_share * 100;
  state.counters["wakeups_per_second"] = switches;
  state.counters["terminal_bytes"] = bytes;
}
BENCHMARK(BM_IdleAtSearchMenu10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A name search for letters no user has, anywhere in the name: every record read.
void BM_PeakMemoryOfAFullScan(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be generated");
  double scan_kb = 0, menu_kb = 0, trivial_kb = 0;
  for (auto _ : state) {
    rusage usage{};
    {
      Terminal door(Door(), bbs.Path());
      if (!door.WaitFor(kMenuMark, 0) || !Quit(door, usage))
        return state.SkipWithError("the door did not start and quit");
      menu_kb = static_cast<double>(usage.ru_maxrss);
    }
    {
      Terminal door(Door(), bbs.Path());
      if (!door.WaitFor(kMenuMark, 0)) return state.SkipWithError("the door did not show its search menu");
      size_t mark = door.seen.size();
      door.Send("n");
      if (!door.WaitFor("Name/Alias:", mark)) return state.SkipWithError("no name prompt");
      mark = door.seen.size();
      door.Send("qxzqxz\r");
      if (!door.WaitFor("(Y/N):", mark)) return state.SkipWithError("no anywhere question");
      mark = door.seen.size();
      door.Send("y");
      if (!door.WaitFor("Searching", mark)) return state.SkipWithError("the scan did not start");
      if (!Quit(door, usage)) return state.SkipWithError("the door did not end after the scan");
      scan_kb = static_cast<double>(usage.ru_maxrss);
    }
    Terminal trivial(Trivial(), bbs.Path());
    int status;
    if (!trivial.Wait(status, usage)) return state.SkipWithError("the trivial program did not end");
    trivial_kb = static_cast<double>(usage.ru_maxrss);
  }
  state.counters["scan_peak_kb"] = scan_kb;
  state.counters["menu_peak_kb"] = menu_kb;
  state.counters["trivial_peak_kb"] = trivial_kb;
}
BENCHMARK(BM_PeakMemoryOfAFullScan)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
