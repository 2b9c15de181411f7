// The time to get a record another process holds and lets go of after 0.3 s: the holder
// (a child process on an open of its own) locks record 2 of USERS.DAT, and this process
// reads it through DATAFILE<USERSDATA>::Read with locks in use, on the system clock, as
// the door does; measured from the holder taking the lock to the read done. Beside it the
// 0.3 s themselves, what a reader that tried without pause would take.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bbsdata/users.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr auto kHeld = std::chrono::milliseconds(300);
constexpr off_t kRecord = sizeof(USERSDATA);

bool LockRecordTwo(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kRecord;
  lock.l_len = kRecord;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The other node: on each byte from the pipe it locks record 2, answers, and lets go
// 0.3 s after it took the lock.
struct Holder {
  explicit Holder(const std::string &path) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) abort();
    pid = fork();
    if (pid == 0) {
      close(down[1]);  // so that the parent's close ends the loop
      close(up[0]);
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      char command;
      while (read(down[0], &command, 1) == 1) {
        auto locked = std::chrono::steady_clock::now();
        char answer = LockRecordTwo(fd, F_WRLCK) ? 'y' : 'n';
        if (write(up[1], &answer, 1) != 1) break;
        std::this_thread::sleep_until(locked + kHeld);
        LockRecordTwo(fd, F_UNLCK);
      }
      _exit(0);
    }
    to_holder = down[1];
    from_holder = up[0];
    close(down[0]);
    close(up[1]);
  }
  ~Holder() {
    close(to_holder);
    waitpid(pid, nullptr, 0);
    close(from_holder);
  }
  bool Hold() {
    char answer = 0;
    return write(to_holder, "L", 1) == 1 && read(from_holder, &answer, 1) == 1 && answer == 'y';
  }
  pid_t pid;
  int to_holder, from_holder;
};

void BM_RecordReleasedAfter300ms(benchmark::State &state) {
  TempDir dir;
  std::string path = dir.Write("mwork/users.dat", std::string(3 * kRecord, 'u'));
  snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", dir.path.c_str());
  TBCheckForShareExe();
  TBUsers_Dat.Open();
  Holder holder(path);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!holder.Hold()) {
      state.SkipWithError("the holder could not lock the record");
      break;
    }
    TBUsers_Dat.Read(2);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the holder's unlock done
  }
  state.counters["got_ms"] = total * 1e3 / static_cast<double>(state.iterations());
  state.counters["held_ms"] = std::chrono::duration<double, std::milli>(kHeld).count();
  state.counters["ratio"] = state.counters["got_ms"] / state.counters["held_ms"];
  TBUsers_Dat.Close();
  IsShare = 0;
}
BENCHMARK(BM_RecordReleasedAfter300ms)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
