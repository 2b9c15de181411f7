// The test clock (see fake_clock.h). Days are counted with the civil-from-days algorithm
// so that a wait across midnight moves the date on as well.
#include "fake_clock.h"

namespace {
// Days from 1970-01-01, negative before it. Years are counted from March so that the leap day
// falls last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
// 135080 - 719468 gives 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365. On the last day of an era, doe 146096 becomes
  // 145999 and gives year 399; without the last term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 10 and 11 are January and February of the next calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}
}  // namespace

FakeClock::FakeClock(PlatformDateTime start) {
  start_seconds_ =
      DaysFromCivil(start.year, start.month, start.day) * 86400 + start.hour * 3600 + start.minute * 60 + start.second;
  SetClock(this);
}

FakeClock::~FakeClock() { SetClock(nullptr); }

PlatformDateTime FakeClock::Now() {
  int64_t seconds = start_seconds_ + ms_ / 1000;
  // Rounds down for times before 1970 too: -1 second is day -1 with of_day 86399.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t of_day = seconds - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  return PlatformDateTime{static_cast<int16_t>(y),
                          static_cast<int16_t>(m),
                          static_cast<int16_t>(d),
                          static_cast<int16_t>(of_day / 3600),
                          static_cast<int16_t>(of_day / 60 % 60),
                          static_cast<int16_t>(of_day % 60)};
}

void FakeClock::AwaitInput(int32_t ms) {
  if (on_wait) on_wait(*this);
  // The full wait is added even if the hook has just queued a key.
  Advance(ms);
}

void FakeClock::Advance(int64_t ms) {
  // Keeps Milliseconds() and waited_ms from ever running backwards.
  if (ms <= 0) return;
  ms_ += ms;
  waited_ms += ms;
}

void FakeClock::SetTimeOfDay(int hour, int minute, int second) {
  int64_t now = start_seconds_ + ms_ / 1000;
  int64_t midnight = now - ((now % 86400) + 86400) % 86400;
  // Only the start shifts, so running timeouts keep their ms_ count while the date stays the same.
  // With ms_ at 90000, setting 23:59:30 stores 23:58:00.
  start_seconds_ = midnight + hour * 3600 + minute * 60 + second - ms_ / 1000;
}
