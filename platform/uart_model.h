// The software serial hardware behind platform/ports.h: 8250/16550 UARTs (registers,
// 16-byte receive FIFO, divisor latch, modem lines) whose line side is a file descriptor,
// the PC's two 8259 interrupt controllers and its vector table. Exposed so tests can
// look at the registers the driver wrote and play the modem's side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/ports.h"

struct UartModel {
  uint16_t base = 0;
  int irq_line = 0;
  int fd = -1;  // the line side; -1 while not connected

  std::deque<uint8_t> receive;  // the receive FIFO (one byte deep while the FIFO is off)
  int transmit = -1;            // a byte written but not yet taken by the line; -1 none
  uint8_t rbr = 0;              // the last byte read from the receive buffer
  uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0, fcr = 0;
  uint8_t dll = 0, dlm = 0;  // the divisor latch
  bool cts = true;           // the modem's clear-to-send (a stream line has none: held up)
  bool hung_up = false;      // the line side has closed

  uint16_t Divisor() const { return static_cast<uint16_t>(dll | dlm << 8); }
  bool FifoOn() const { return (fcr & 0x01) != 0; }
};

struct UartModelMachine final : PlatformPorts {
  UartModel uarts[4];                  // at 0x3F8, 0x2F8, 0x3E8, 0x2E8
  uint8_t pic_mask[2] = {0xF8, 0xFF};  // timer, keyboard and the cascade unmasked
  bool in_service[2] = {false, false};
  bool interrupts = true;
  PortHandler vectors[256] = {};

  UartModelMachine();
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  PortHandler GetVector(uint8_t vector) override { return vectors[vector]; }
  void SetVector(uint8_t vector, PortHandler handler) override { vectors[vector] = handler; }
  void DisableInterrupts() override { interrupts = false; }
  void EnableInterrupts() override { interrupts = true; }
  bool Connect(uint16_t base, int irq_line, const char *path) override;
  void Disconnect(uint16_t base) override;
  void Service() override;

  UartModel *Uart(uint16_t base);  // nullptr for an address without a UART

 private:
  // Takes fd (non-blocking from here on) as the line side of the UART at base.
  bool ConnectDescriptor(uint16_t base, int irq_line, int fd);
  void Fill(UartModel &uart);
  void Flush(UartModel &uart);
  bool Interrupting(const UartModel &uart) const;
};

// The machine that Ports() answers with.
UartModelMachine &PlatformUartModel();
