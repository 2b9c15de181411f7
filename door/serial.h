// The serial port and modem driver: the caller's bytes in and out, carrier, DTR, modem
// command strings and hanging up, on COM1-COM4. Two back ends, chosen once at start-up
// by TDDetectFOSSIL: the FOSSIL-like driver on the tty driver (door/fossil.h) when the
// port's device is a terminal, else the direct UART driver (door/uart8250.h). In local
// mode (TDBaudRate 0) or with the port closed every operation is a no-op.
#pragma once
#include <cstdint>

// COM port n (1-4) is the device named by the configuration's COMn= line; by default
// its setting's (door/settings.h). Paths longer than the field are cut to it.
constexpr int kCommDevicePathSize = 256;
void SetCommDevice(int port, const char *path);
const char *CommDevicePath(int port);  // "" for a port outside 1-4

extern int16_t CallerPortOpen;  // 1 while the port is open

// 1 when the device of TDSerialPort is a terminal (a serial device or a pseudo-terminal):
// the tty driver then serves as the FOSSIL driver. Also stored in TDFOSSIL.
int16_t TDDetectFOSSIL();

// Opens port 1-4 (anything else leaves it closed). A device that is missing or cannot be
// opened ends the program with a start-up error (status 1).
void TDCommOpen(int16_t port);
void TDCommClose();  // DTR is left as it is: the BBS keeps the call
void TDCommSetPort(int32_t rate, int16_t bits, int16_t parity, int16_t stop);
void TDCommSetBaudRate(int32_t rate);                                  // 0 leaves the rate
void TDCommSetDataFormat(int16_t bits, int16_t parity, int16_t stop);  // direct UART only
void TDCommSetFIFO(int16_t level);                                     // direct UART only

// The next byte (0-255); 0 in local mode or on a receive error, -1 from the direct
// driver's empty ring. Call it after TDCommKeyPressed has said a byte is waiting.
int TDCommGetch();
int16_t TDCommKeyPressed();
void TDCommPutch(int c);  // the low byte
void TDCommPuts(const char *text);
// Asked of the line at most every 5 ms (the clock looked at every 64 bytes) while output
// flows, afresh after every look for input and every wait.
int16_t TDCommIsCarrier();
void TDCommSetDTR(int16_t raise);

// Output to the caller is gathered into 4 KB blocks (serial_output.cpp) and sent, in
// order, when a block is full or its first byte has waited 50 ms (looked at every 64
// bytes), when the door looks for the caller's input, before every sleep or wait (the
// clock's wait hook), before a change of rate, format or DTR, when the carrier is found
// gone, and at close. A caller's XOFF or CTS still holds it back; the sysop's keys stay
// live meanwhile, and the caller's time limit and the inactivity limit still end the door
// (door/input.h).
void SendCallerOutput();
// While one lives, output the caller holds back stays queued instead of being waited for
// (what does not fit into the block is dropped): the data layer's waits for another
// program, which may hold a lock that no caller's XOFF may keep from the other nodes.
struct OutputWaitsBarred {
  OutputWaitsBarred();
  ~OutputWaitsBarred();
  OutputWaitsBarred(const OutputWaitsBarred &) = delete;
  OutputWaitsBarred &operator=(const OutputWaitsBarred &) = delete;
};
// The door is ending: from here on output the caller holds back is given 2 s to leave,
// then dropped, and the sysop's keys are not read meanwhile.
void EndHeldOutputWaits();

// Sends a modem command: "~" waits 500 ms, "^c" sends c - 64; 50 ms after each byte.
void TDCommModemString(const char *text);
// Drops DTR until the carrier goes (at most 10 s); a modem that keeps the line gets
// "+++" and ATH0.
void TDHangUp();
