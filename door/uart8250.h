// The direct UART driver: an 8250/16550 and the 8259 interrupt controllers programmed
// through the PC's ports (platform/ports.h), with a receive handler of its own that fills
// a 1024-byte ring and follows the caller's XON/XOFF. The door's serial operations
// (door/serial.h) use it when the COM port's device is not a terminal.
#pragma once
#include <cstdint>

#include "platform/ports.h"

constexpr int kUartRingSize = 1024;

// The port as CommOpen8250 set it up, and where its receive ring stands.
struct Uart8250State {
  uint16_t base = 0;            // the UART's I/O base address
  uint16_t vector = 0;          // the interrupt vector (not the IRQ line) of the port's IRQ
  uint16_t pic_address = 0x20;  // command port of the controller serving the IRQ: 0x20 or 0xA0
  uint16_t pic_mask = 0;        // the IRQ line's bit in that controller's mask register
  int16_t second_pic = 0;       // 1 when the IRQ line is 8-15 (second controller)
  uint16_t ring_head = 0;       // where the handler stores the next byte
  uint16_t ring_tail = 0;       // the next byte to be taken
  int16_t caller_xoff = 0;      // 1 while an XOFF from the caller holds transmission
};
extern Uart8250State Uart8250;

// Connects the port's UART to device and sets it up; false when the device cannot be
// opened. The IRQ is TDNonStandardIRQ when set, else the port's own.
bool CommOpen8250(int16_t port, const char *device);
void CommClose8250();
void CommSetBaudRate8250(int32_t rate);
void CommSetDataFormat8250(int16_t bits, int16_t parity, int16_t stop);
void CommSetFIFO8250(int16_t level);
void handler();         // the receive interrupt handler
int TDCommGetch8250();  // -1 when the ring is empty
void TDCommPutch8250(uint8_t byte);
int16_t CommKeyPressed8250();
int16_t CommIsCarrier8250();
void CommSetDTR8250(int16_t raise);
