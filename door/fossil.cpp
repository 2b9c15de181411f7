// The FOSSIL-like driver over the caller's line (see fossil.h).
#include "door/fossil.h"

#include "platform/clock.h"
#include "platform/line.h"

namespace {

struct RateRow {
  int32_t rate;
  uint8_t code;
};
// Bits 7-5 pick the rate; 0x03 in the low bits is 8 data bits, no parity, 1 stop bit.
constexpr RateRow kRates[] = {
    {300, 0x43}, {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03}, {38400, 0x23},
};

// How long a waiting call sleeps between looks at the line.
constexpr int32_t kPollMs = 5;

}  // namespace

uint8_t FossilRateCode(int32_t rate) {
  for (const RateRow &row : kRates) {
    if (row.rate == rate) return row.code;
  }
  return 0;
}

bool FossilInitialize(const char *device) { return Line().Open(device) == LineOpenResult::Ok; }

void FossilDeinitialize() { Line().Close(); }

void FossilSetRate(uint8_t code) {
  for (const RateRow &row : kRates) {
    if ((row.code & 0xE0) == (code & 0xE0)) {
      Line().SetSpeed(row.rate);
      return;
    }
  }
}

void FossilTransmit(uint8_t byte) {
  PlatformLine &line = Line();
  for (;;) {
    int n = line.Write(&byte, 1);
    if (n != 0 || !line.Carrier()) return;  // sent, or there is nobody to send it to
    Clock().DelayMs(kPollMs);
  }
}

int FossilWriteBlock(const uint8_t *data, size_t size) { return Line().Write(data, size); }

void FossilAwaitRoom(int32_t ms) { Line().AwaitRoom(ms); }

uint16_t FossilReceive() {
  PlatformLine &line = Line();
  for (;;) {
    uint8_t byte = 0;
    int n = line.Read(&byte, 1);
    if (n == 1) return byte;
    if (n < 0 || !line.Carrier()) return 0x8000;
    Clock().WaitForInput(kPollMs);
  }
}

uint16_t FossilStatus() {
  PlatformLine &line = Line();
  uint16_t status = 0x2000;
  if (line.InputWaiting()) status |= 0x0100;
  if (line.Carrier()) status |= 0x0080;
  return status;
}

bool FossilCarrier() { return Line().Carrier(); }

void FossilDTR(uint8_t raise) { Line().SetDTR(raise != 0); }

void FossilFlowControl(uint8_t flags) {
  Line().SetFlowControl((flags & 0x02) != 0, (flags & 0x01) != 0, (flags & 0x08) != 0);
}
