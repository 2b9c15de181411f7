// The PC's I/O ports, interrupt vectors and interrupt flag, as the direct UART driver
// (door/uart8250.h) programs them. On Linux a software model of the serial hardware
// answers them (platform/uart_model.h): 8250/16550 UARTs whose line side is a file
// descriptor, and the two 8259 interrupt controllers.
#pragma once
#include <cstdint>

using PortHandler = void (*)();

struct PlatformPorts {
  virtual ~PlatformPorts() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
  virtual PortHandler GetVector(uint8_t vector) = 0;
  virtual void SetVector(uint8_t vector, PortHandler handler) = 0;
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;
  // Wires the UART at `base` to IRQ line `irq_line` and its line side to the device or
  // Unix-domain socket at path; false when that cannot be opened. Disconnect closes it.
  virtual bool Connect(uint16_t base, int irq_line, const char *path) = 0;
  virtual void Disconnect(uint16_t base) = 0;
  // The hardware's turn: bytes from the lines into the UARTs, and the interrupts that are
  // due delivered to their vectors. Where DOS took an interrupt at any moment, the door
  // calls this where it looks for or waits on the caller.
  virtual void Service() = 0;
};

PlatformPorts &Ports();
