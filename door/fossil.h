// The FOSSIL-like driver: the calls of a FOSSIL driver's software interrupt 14h, answered
// by the Linux tty driver through the caller's line (platform/line.h). The door's serial
// operations (door/serial.h) use these when the COM port's device is a terminal.
#pragma once
#include <cstddef>
#include <cstdint>

// Rate code of function 00h for a line rate (8 data bits, no parity, 1 stop bit
// included); 0 for a rate the table does not list.
uint8_t FossilRateCode(int32_t rate);

// Each call works on the port opened by FossilInitialize.
bool FossilInitialize(const char *device);  // 04h; false when the device cannot be opened
void FossilDeinitialize();                  // 05h
void FossilSetRate(uint8_t code);           // 00h
void FossilTransmit(uint8_t byte);          // 01h: waits while output is held, not past the carrier
// 19h: hands the line as many of the bytes as it takes now, without waiting: the count
// (0 while the caller holds output back), -1 once the line has gone.
int FossilWriteBlock(const uint8_t *data, size_t size);
// Waits up to ms for the line to take output again, or for input (not a FOSSIL call).
void FossilAwaitRoom(int32_t ms);
// 02h: waits for a byte; gives AL = byte and AH bit 7 set on error (the carrier went first).
uint16_t FossilReceive();
// 03h: AH bit 0 receive data ready, bit 5 transmit holding register empty; AL bit 7 DCD.
uint16_t FossilStatus();
bool FossilCarrier();           // 03h's AL bit 7 alone: the carrier, without looking for input
void FossilDTR(uint8_t raise);  // 06h: AL 1 raises, 0 lowers
// 0Fh: AL bit 0 XON/XOFF on transmit, bit 1 CTS/RTS, bit 3 XON/XOFF on receive.
void FossilFlowControl(uint8_t flags);
