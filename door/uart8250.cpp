// The direct UART driver (see uart8250.h). The ring is a single-producer,
// single-consumer queue: the handler alone writes the ring's head and the caller's XOFF,
// the foreground alone the tail. A full ring keeps its 1023 bytes and drops what comes after.
#include "door/uart8250.h"

#include "door/globals.h"
#include "door/serial_output.h"
#include "platform/clock.h"

Uart8250State Uart8250;

namespace {
PortHandler oldvect = nullptr;  // the vector the receive handler replaced
uint8_t inbuff[kUartRingSize];  // the ring, from its tail to its head
int16_t tx_rts = 1;             // CTS flow control on transmit (always 1)
int16_t tx_xon = 1;             // XON/XOFF flow control on transmit (always 1)

struct PortRow {
  uint16_t base;
  int16_t irq_line;
};
constexpr PortRow kPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// Registers, as offsets from the base address.
constexpr uint16_t kData = 0, kIER = 1, kIIR = 2, kFCR = 2, kLCR = 3, kMCR = 4, kLSR = 5, kMSR = 6;

// Ticks of the PC timer (about 18.2 a second) a byte may wait for CTS and the UART.
constexpr int kTickBudget = 2160;
// Sleep between looks at the UART while a byte waits.
constexpr int32_t kWaitMs = 5;

uint16_t Next(uint16_t index) { return static_cast<uint16_t>((index + 1) % kUartRingSize); }

}  // namespace

bool CommOpen8250(int16_t port, const char *device) {
  PlatformPorts &io = Ports();
  int16_t irq_line = TDNonStandardIRQ != 0 ? TDNonStandardIRQ : kPorts[port - 1].irq_line;
  Uart8250.second_pic = irq_line > 7;
  Uart8250.pic_address = Uart8250.second_pic ? 0xA0 : 0x20;
  Uart8250.base = kPorts[port - 1].base;
  Uart8250.vector = static_cast<uint16_t>(irq_line <= 7 ? irq_line + 8 : irq_line + 0x68);
  Uart8250.pic_mask = static_cast<uint16_t>(1 << (irq_line % 8));
  if (!io.Connect(Uart8250.base, irq_line, device)) return false;

  io.In(Uart8250.base + kData);  // stale state from before the door
  io.In(Uart8250.base + kIIR);

  io.DisableInterrupts();
  oldvect = io.GetVector(static_cast<uint8_t>(Uart8250.vector));
  io.SetVector(static_cast<uint8_t>(Uart8250.vector), handler);
  Uart8250.ring_head = Uart8250.ring_tail = 0;
  io.Out(Uart8250.base + kMCR, io.In(Uart8250.base + kMCR) | 0x0B);  // DTR, RTS, OUT2
  io.Out(Uart8250.base + kIER, 0x01);                                // received data only
  io.Out(Uart8250.pic_address + 1, io.In(Uart8250.pic_address + 1) & static_cast<uint8_t>(~Uart8250.pic_mask));
  io.EnableInterrupts();

  CommSetFIFO8250(14);
  return true;
}

void CommClose8250() {
  PlatformPorts &io = Ports();
  CommSetFIFO8250(0);
  io.DisableInterrupts();
  io.Out(Uart8250.pic_address + 1, io.In(Uart8250.pic_address + 1) | static_cast<uint8_t>(Uart8250.pic_mask));
  io.Out(Uart8250.base + kIER, 0x00);
  io.Out(Uart8250.base + kMCR, io.In(Uart8250.base + kMCR) & 0xF7);  // OUT2 off
  io.SetVector(static_cast<uint8_t>(Uart8250.vector), oldvect);
  io.EnableInterrupts();
  io.Out(Uart8250.base + kMCR, io.In(Uart8250.base + kMCR) & 0xFD);  // RTS off; DTR stays for the BBS
  io.Disconnect(Uart8250.base);
}

void CommSetFIFO8250(int16_t level) {
  uint8_t value = level == 1 ? 0x01 : level == 4 ? 0x41 : level == 8 ? 0x81 : level == 14 ? 0xC1 : 0x00;
  Ports().Out(Uart8250.base + kFCR, value);
}

void CommSetBaudRate8250(int32_t rate) {
  if (rate == 0) return;
  PlatformPorts &io = Ports();
  uint16_t divisor = static_cast<uint16_t>(115200 / rate);
  io.DisableInterrupts();
  uint8_t lcr = io.In(Uart8250.base + kLCR);
  io.Out(Uart8250.base + kLCR, lcr | 0x80);
  io.Out(Uart8250.base + 0, static_cast<uint8_t>(divisor & 0xFF));
  io.Out(Uart8250.base + 1, static_cast<uint8_t>(divisor >> 8));
  io.Out(Uart8250.base + kLCR, lcr);
  io.EnableInterrupts();
}

void CommSetDataFormat8250(int16_t bits, int16_t parity, int16_t stop) {
  if (bits < 5 || bits > 8 || parity < 0 || parity > 2 || stop < 1 || stop > 2) return;
  uint8_t value = static_cast<uint8_t>(bits - 5);
  if (stop == 2) value += 0x04;
  if (parity == 1) value += 0x18;
  if (parity == 2) value += 0x08;
  PlatformPorts &io = Ports();
  io.DisableInterrupts();
  io.Out(Uart8250.base + kLCR, value);
  io.EnableInterrupts();
}

void handler() {
  PlatformPorts &io = Ports();
  if ((io.In(Uart8250.base + kIIR) & 0x07) == 0x04) {
    do {
      uint8_t c = io.In(Uart8250.base + kData);
      if (tx_xon == 1 && c == 0x13) {
        Uart8250.caller_xoff = 1;
        break;
      }
      if (tx_xon == 1 && c == 0x11) {
        Uart8250.caller_xoff = 0;
        break;
      }
      Uart8250.caller_xoff = 0;
      // The 1024th unread byte would make the ring look empty: drop it instead.
      uint16_t next = Next(Uart8250.ring_head);
      if (next != Uart8250.ring_tail) {
        inbuff[Uart8250.ring_head] = c;
        Uart8250.ring_head = next;
      }
    } while (io.In(Uart8250.base + kLSR) & 0x01);
  }
  if (Uart8250.second_pic == 1) io.Out(0xA0, 0x20);
  io.Out(0x20, 0x20);
}

int TDCommGetch8250() {
  if (Uart8250.ring_tail == Uart8250.ring_head) return -1;
  uint8_t c = inbuff[Uart8250.ring_tail];
  Uart8250.ring_tail = Next(Uart8250.ring_tail);
  return c;
}

void TDCommPutch8250(uint8_t byte) {
  PlatformPorts &io = Ports();
  int32_t last_tick = ClockTicks();
  int budget = kTickBudget;
  // One look at the clock: false once the budget has run out.
  auto in_budget = [&]() {
    int32_t now = ClockTicks();
    if (now != last_tick) {
      last_tick = now;
      --budget;
    }
    return budget > 0;
  };
  auto wait = [&io]() {
    io.Service();
    Clock().DelayMs(kWaitMs);
  };

  io.Service();  // an XOFF the caller has sent by now must hold this byte
  io.Out(Uart8250.base + kMCR, io.In(Uart8250.base + kMCR) | 0x0B);
  if (tx_rts == 1) {
    while (!(io.In(Uart8250.base + kMSR) & 0x10)) {
      if (!in_budget()) return;
      wait();
    }
  }
  if (tx_xon == 1) {
    // No tick budget here: only XON, another byte from the caller, or the carrier ends it
    // (or the door's end), so this waits on the caller's line with the sysop's keys live.
    int64_t held_since = Clock().Milliseconds();
    while (Uart8250.caller_xoff == 1 && (io.In(Uart8250.base + kMSR) & 0x80)) {
      io.Service();
      if (Uart8250.caller_xoff == 1 && !WaitOnHeldOutput(held_since)) return;
    }
  }
  while (!(io.In(Uart8250.base + kLSR) & 0x20)) {
    if (!in_budget()) return;
    wait();
  }
  io.DisableInterrupts();
  io.Out(Uart8250.base + kData, byte);
  io.EnableInterrupts();
}

// The hardware is serviced when the ring has nothing left, so a caller who floods the
// line while the door reads steadily loses nothing: the rest waits in the kernel.
int16_t CommKeyPressed8250() {
  if (Uart8250.ring_tail == Uart8250.ring_head) Ports().Service();
  return Uart8250.ring_tail != Uart8250.ring_head;
}

int16_t CommIsCarrier8250() { return (Ports().In(Uart8250.base + kMSR) & 0x80) != 0; }

void CommSetDTR8250(int16_t raise) {
  PlatformPorts &io = Ports();
  uint8_t mcr = io.In(Uart8250.base + kMCR);
  io.Out(Uart8250.base + kMCR, raise ? (mcr | 0x01) : (mcr & 0xFE));
}
