// The caller's output in blocks and the carrier while it flows (see serial.h). A byte a
// system call, with two more for the carrier, made a caller on the line cost the door
// many times the work of the same screens locally; the blocks carry the same bytes in
// the same order with a few calls, and the sending points keep anything the caller
// should see from waiting behind a pause.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "door/fossil.h"
#include "door/globals.h"
#include "door/input.h"
#include "door/serial.h"
#include "door/serial_output.h"
#include "door/uart8250.h"
#include "platform/clock.h"

namespace {

#ifdef FERNWICK_UNBUFFERED_LINE
// The tests' second door: every byte sent as it comes and the carrier asked for each,
// so that a session's bytes can be compared with the blocks' (tests/CMakeLists.txt).
constexpr size_t kBlockBytes = 1;
constexpr int64_t kCarrierMs = 0;
constexpr int kBytesPerClockLook = 0;
#else
constexpr size_t kBlockBytes = 4096;
// How long a carrier reading stands while output flows: a hang-up is still seen within
// a few bytes at any line rate, and a screen costs a handful of carrier calls.
constexpr int64_t kCarrierMs = 5;
// The clock is read once for this many bytes queued, not for each: for the carrier's
// reading and the block's age, which need no finer grain, at a fraction of the cost.
constexpr int kBytesPerClockLook = 64;
#endif
// A block is sent once its first byte has waited this long (looked at every 64 bytes), so
// a caller watching a long scan sees the spinner move though no block fills, nothing waits.
constexpr int64_t kBlockAgeMs = 50;
// Between looks at a line that holds our output: long enough to give the processor
// back, short enough that the caller's XON is followed at once.
constexpr int32_t kHeldPollMs = 5;
// How long a closing port, or an ending door, waits for held output before dropping it.
constexpr int64_t kEndingWaitMs = 2000;

uint8_t block[kBlockBytes];
size_t block_start = 0, block_end = 0;  // the bytes still to send
int64_t block_since = 0;                // when the first of them was queued
bool sending = false;                   // a send is under way (its own waits come back here)
bool ending = false;
int waits_barred = 0;  // OutputWaitsBarred alive

bool carrier_known = false;  // carrier_up was read at carrier_asked_at while output flowed
bool carrier_up = false;
int64_t carrier_asked_at = 0;
int queued_since_look = 0;  // bytes queued since the clock was last read for the carrier
int queued_since_age = 0;   // ... and for the block's age

bool Local() { return TDBaudRate == 0 || !CallerPortOpen; }

bool AskCarrier() { return TDFOSSIL ? FossilCarrier() : CommIsCarrier8250() != 0; }

// The bytes the back end took: the FOSSIL-like driver takes what the line takes now (0
// while it is held, -1 once it has gone); the UART's transmitter a byte at a time, with
// its own waits for CTS, XON and the holding register.
int Transmit(const uint8_t *data, size_t size) {
  if (TDFOSSIL) return FossilWriteBlock(data, size);
  // The UART's own XOFF wait, which would drop the byte when it may not wait.
  if (waits_barred && Uart8250.caller_xoff == 1) return 0;
  TDCommPutch8250(*data);
  return 1;
}

// Sends everything queued. A line that holds it is waited on (unless waits are barred:
// then the rest stays queued), one that has gone or lost its carrier gets nothing more.
void Send() {
  carrier_known = false;
  if (sending) return;
  sending = true;
  int64_t held_since = -1;
  while (block_start < block_end) {
    int n = Transmit(block + block_start, block_end - block_start);
    if (n > 0) {
      block_start += static_cast<size_t>(n);
      held_since = -1;
      continue;
    }
    if (n < 0 || !AskCarrier()) break;
    if (waits_barred) {
      std::memmove(block, block + block_start, block_end - block_start);
      block_end -= block_start;
      block_start = 0;
      sending = false;
      return;
    }
    if (held_since < 0) held_since = Clock().Milliseconds();
    if (!WaitOnHeldOutput(held_since)) break;
  }
  block_start = block_end = 0;
  sending = false;
}

}  // namespace

void TDCommPutch(int c) {
  if (Local()) return;
  if (block_start == block_end) {
    block_since = Clock().Milliseconds();
    queued_since_age = 0;
  }
  ++queued_since_look;
  // A block full while its send is held (a sysop key read meanwhile ended the door)
  // takes no more.
  if (block_end < kBlockBytes) block[block_end++] = static_cast<uint8_t>(c);
  bool aged = false;
  if (++queued_since_age >= kBytesPerClockLook) {
    queued_since_age = 0;
    aged = Clock().Milliseconds() - block_since >= kBlockAgeMs;
  }
  if (block_end == kBlockBytes || aged) Send();
}

void TDCommPuts(const char *text) {
  while (*text) TDCommPutch(static_cast<uint8_t>(*text++));
}

int16_t TDCommIsCarrier() {
  if (Local()) return 1;
  if (carrier_known && carrier_up && queued_since_look < kBytesPerClockLook) return 1;
  queued_since_look = 0;
  int64_t now = Clock().Milliseconds();
  if (carrier_known && carrier_up && now - carrier_asked_at < kCarrierMs) return 1;
  carrier_up = AskCarrier();
  carrier_asked_at = now;
  // What was queued while the carrier was there still goes (a modem may take it).
  if (!carrier_up) Send();
  carrier_known = true;
  return carrier_up;
}

void SendCallerOutput() {
  if (!Local()) Send();
}

bool WaitOnHeldOutput(int64_t held_since) {
  if (ending && Clock().Milliseconds() - held_since >= kEndingWaitMs) return false;
  if (TDFOSSIL) {
    FossilAwaitRoom(kHeldPollMs);
  } else {
    Clock().WaitForInput(kHeldPollMs);
  }
  if (!ending) {
    SysopKeysWhileOutputHeld();
    EndIfHeldPastLimits(held_since);
  }
  return true;
}

OutputWaitsBarred::OutputWaitsBarred() { ++waits_barred; }
OutputWaitsBarred::~OutputWaitsBarred() { --waits_barred; }

void EndHeldOutputWaits() {
  ending = true;
  sending = false;  // a send the sysop's F9 ended never returns to finish
}

void StartCallerOutput() {
  block_start = block_end = 0;
  sending = ending = carrier_known = false;
  SetClockWaitHook(SendCallerOutput);
}

void FinishCallerOutput() {
  ending = true;
  Send();
}
