// The clock: time of day, the date and time, millisecond delays and the PC's 18.2 Hz
// tick count, and the idle wait of the input loops. Code never reads the system clock
// behind this interface, so tests install a fake that moves only when told or when the
// code under test waits (tests/support/fake_clock.h).
#pragma once
#include <cstdint>

struct PlatformDateTime {
  int16_t year;    // four digits
  int16_t month;   // 1-12
  int16_t day;     // 1-31
  int16_t hour;    // 0-23
  int16_t minute;  // 0-59
  int16_t second;  // 0-59
};

struct PlatformClock {
  virtual ~PlatformClock() = default;
  virtual PlatformDateTime Now() = 0;  // local date and time
  virtual int64_t Milliseconds() = 0;  // a monotonic millisecond count
  // Both waits run the wait hook (below) first, then the clock's own Sleep or AwaitInput.
  void DelayMs(int32_t ms);  // sleep (the presenter is flushed first by callers)
  // Gives the processor back for up to ms milliseconds, returning early when a watched
  // descriptor (platform/wait.h) has input.
  void WaitForInput(int32_t ms);

 protected:
  virtual void Sleep(int32_t ms) = 0;
  virtual void AwaitInput(int32_t ms) = 0;
};

PlatformClock &Clock();
// Installs another clock (tests); nullptr puts the system clock back.
void SetClock(PlatformClock *clock);
// Work done before every DelayMs and WaitForInput of any clock (nullptr: none), and not
// again while it runs: the door sends the caller the output it has gathered, so that no
// pause holds back what the caller should see.
void SetClockWaitHook(void (*hook)());

// Derived readings, all through Clock().
int32_t ClockSecondsOfDay();  // 0 .. 86399
// A tick count at the PC timer's rate, about 18.2 a second (0x1800B0 a day), from an
// arbitrary origin: for measuring intervals, as the BIOS tick count was used.
int32_t ClockTicks();
