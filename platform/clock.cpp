// The system clock (CLOCK_REALTIME for the date, CLOCK_MONOTONIC for intervals), the wait
// hook run before any clock's waits, and the readings derived from the installed clock.
#include "platform/clock.h"

#include <time.h>

#include "platform/wait.h"

namespace {

struct SystemClock final : PlatformClock {
  PlatformDateTime Now() override {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return PlatformDateTime{static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                            static_cast<int16_t>(local.tm_mday),        static_cast<int16_t>(local.tm_hour),
                            static_cast<int16_t>(local.tm_min),         static_cast<int16_t>(local.tm_sec)};
  }
  int64_t Milliseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void Sleep(int32_t ms) override {
    if (ms <= 0) return;
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  void AwaitInput(int32_t ms) override { PlatformPollWatched(ms); }
};

SystemClock system_clock;

PlatformClock *current = &system_clock;
void (*wait_hook)() = nullptr;
bool in_wait_hook = false;

void BeforeWait() {
  if (wait_hook == nullptr || in_wait_hook) return;
  in_wait_hook = true;
  wait_hook();
  in_wait_hook = false;
}

}  // namespace

void PlatformClock::DelayMs(int32_t ms) {
  BeforeWait();
  Sleep(ms);
}

void PlatformClock::WaitForInput(int32_t ms) {
  BeforeWait();
  AwaitInput(ms);
}

PlatformClock &Clock() { return *current; }

void SetClock(PlatformClock *clock) { current = clock ? clock : &system_clock; }

void SetClockWaitHook(void (*hook)()) { wait_hook = hook; }

int32_t ClockSecondsOfDay() {
  PlatformDateTime now = Clock().Now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

int32_t ClockTicks() {
  // 1193182 / 65536 Hz, about 18.2065 ticks a second, as the PC's timer counts them.
  // Counted on the monotonic clock: callers measure intervals with it, never the date.
  return static_cast<int32_t>(Clock().Milliseconds() * 1193182 / 65536000 & 0x7FFFFFFF);
}
