// The wait shared by the lock retries of fileio.h and fsopen's retries: attempts that
// follow the holder (the first within milliseconds, then further apart, at most a second
// apart) for the minute a shared operation waits, through the injected clock, and the
// notice of what is waited for once the wait has lasted about a second.
#pragma once
#include <cstdint>

#include "bbsdata/fileio.h"

// Locks [start, start + length) of the stream's file; false (and the stream marked
// LockRefused) when the minute passed without it. The lock is exclusive unless shared is
// asked (a read that leaves nothing to write) or the stream is only open for reading.
bool LockWithRetry(FSFILE *stream, int64_t start, int64_t length, bool shared = false);
void UnlockRange(FSFILE *stream, int64_t start, int64_t length);

// One wait for something another program holds. Another node mostly holds a record for
// moments: the pause after a failed attempt is an eighth of the time waited so far (at
// least 2 ms, at most 1 s), so a lock released after t seconds is had about t / 8 later,
// and the minute takes about a hundred attempts.
class ShareWait {
 public:
  ShareWait();
  ~ShareWait();  // a notice shown is taken away: the wait is over
  ShareWait(const ShareWait &) = delete;
  ShareWait &operator=(const ShareWait &) = delete;

  // After a failed attempt: false when the minute is up; otherwise pauses and returns
  // true. describe(buffer, size) writes what is waited for; it is asked once, when the
  // wait first passes a second and WaitNoticeRoutine is set.
  template <typename Describe>
  bool PauseAfterFailure(Describe describe) {
    int64_t waited = Waited();
    if (waited >= kShareWaitMs) return false;
    if (!noticed_ && waited >= kNoticeAfterMs && WaitNoticeRoutine) {
      char text[160];
      describe(text, sizeof text);
      WaitNoticeRoutine(text);
      noticed_ = true;
    }
    Pause(waited);
    return true;
  }

  static constexpr int64_t kShareWaitMs = 60 * 1000;
  static constexpr int64_t kNoticeAfterMs = 1000;

 private:
  int64_t Waited() const;
  void Pause(int64_t waited);
  int64_t start_;
  bool noticed_ = false;
};

// "record N of NAME" for a range that is one whole record of a record file, else "NAME",
// NAME being the file's last path component.
void DescribeRange(const FSFILE *stream, int64_t start, int64_t length, char *text, int size);
