// The terminal probes (see probe.h).
#include "door/probe.h"

#include <cstdint>
#include <cstdlib>

#include "door/globals.h"
#include "door/serial.h"
#include "platform/clock.h"

namespace {

// Between looks at the line the wait sleeps on it, waking when the caller sends.
constexpr int32_t kLookMs = 10;
// A terminal answers a cursor position request at once; a caller's line that has not in
// this time has nothing to answer with.
constexpr int64_t kUtf8AnswerMs = 500;

void DiscardTypedAhead() {
  while (TDCommIsCarrier() && TDCommKeyPressed()) TDCommGetch();
}

void Send(const char *bytes) {
  for (const char *p = bytes; *p; ++p) TDCommPutch(static_cast<uint8_t>(*p));
}

// The first byte of the answer; slow lines get longer.
int FirstReplyByte() { return WaitModemByte(TDBaudRate >= 2400 ? 3 : 6); }

// The rest of an answer, up to a second of silence.
void DiscardReply() {
  while (TDCommIsCarrier() && WaitModemByte(1) != -1) {
  }
}

// The next caller byte, or -1 once the clock has reached deadline_ms.
int ByteBefore(int64_t deadline_ms) {
  for (;;) {
    if (!TDCommIsCarrier()) exit(0);
    if (TDCommKeyPressed()) return TDCommGetch();
    int64_t left = deadline_ms - Clock().Milliseconds();
    if (left <= 0) return -1;
    Clock().WaitForInput(static_cast<int32_t>(left < kLookMs ? left : kLookMs));
  }
}

// The column of a cursor position report (ESC [ row ; column R) that comes before
// deadline_ms, other bytes before it passed over; -1 without one.
int ReportedColumn(int64_t deadline_ms) {
  int c;
  do {
    c = ByteBefore(deadline_ms);
    if (c == -1) return -1;
  } while (c != 27);
  if (ByteBefore(deadline_ms) != '[') return -1;
  int field = 0, number = 0;
  for (;;) {
    c = ByteBefore(deadline_ms);
    if (c >= '0' && c <= '9' && number < 10000) {
      number = number * 10 + (c - '0');
    } else if (c == ';' && field == 0) {
      field = 1;
      number = 0;
    } else {
      return c == 'R' && field == 1 ? number : -1;
    }
  }
}

}  // namespace

int WaitModemByte(int seconds) { return ByteBefore(Clock().Milliseconds() + int64_t{seconds} * 1000); }

int TDDetectANSI() {
  if (TDBaudRate == 0) return 1;
  DiscardTypedAhead();
  Send("\033[6n\b \b\b \b\b \b\b \b");
  if (FirstReplyByte() != 27) return 0;
  DiscardReply();
  return 1;
}

int TDDetectRIPScrip() {
  if (TDBaudRate == 0) return 0;
  DiscardTypedAhead();
  Send("\033[!\b \b\b \b\b \b");
  if (FirstReplyByte() != 'R') return 0;
  DiscardReply();
  return 1;
}

int TDDetectUtf8() {
  if (TDBaudRate == 0) return 0;
  DiscardTypedAhead();
  Send("\r\xC3\xA9\033[6n");  // e acute in UTF-8, then where the cursor is
  int column = ReportedColumn(Clock().Milliseconds() + kUtf8AnswerMs);
  Send("\r\033[K");
  return column == 2 ? 1 : 0;
}
