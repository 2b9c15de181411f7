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

}  // namespace

int WaitModemByte(int seconds) {
  int64_t start = Clock().Milliseconds();
  for (;;) {
    if (!TDCommIsCarrier()) exit(0);
    if (TDCommKeyPressed()) return TDCommGetch();
    int64_t elapsed = Clock().Milliseconds() - start;
    if (elapsed / 1000 >= seconds) return -1;
    int64_t left = static_cast<int64_t>(seconds) * 1000 - elapsed;
    Clock().WaitForInput(static_cast<int32_t>(left < kLookMs ? left : kLookMs));
  }
}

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
