// A clock for tests: it moves only when told, or by the time the code under test
// sleeps or waits for input, so minutes of waiting take no real time.
#pragma once
#include "platform/clock.h"

struct FakeClock final : PlatformClock {
  // Starts at the given local date and time.
  explicit FakeClock(PlatformDateTime start = {2026, 12, 22, 12, 0, 0});
  ~FakeClock() override;  // puts the system clock back

  PlatformDateTime Now() override;
  int64_t Milliseconds() override { return ms_; }
  void Sleep(int32_t ms) override {
    Advance(ms);
    if (on_delay) on_delay(*this);
  }
  void AwaitInput(int32_t ms) override;

  void Advance(int64_t ms);
  void SetTimeOfDay(int hour, int minute, int second);
  // Called at every wait before time moves on, so a test can make things happen "during"
  // a wait (a key arriving, a lock released); null for none.
  void (*on_wait)(FakeClock &clock) = nullptr;
  // Called at the end of every DelayMs, time moved on (the data layer's retry pauses: a
  // lock released "during" the pause, seen by the attempt after it); null for none.
  void (*on_delay)(FakeClock &clock) = nullptr;
  int64_t waited_ms = 0;  // total time the code under test has waited or slept

 private:
  int64_t start_seconds_;  // seconds since 0000-01-01 of the start date at midnight + time
  int64_t ms_ = 0;
};
