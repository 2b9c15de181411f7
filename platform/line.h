// The caller's line: a serial device or a pseudo-terminal driven through termios. The
// door's FOSSIL-like back end (door/fossil.h) sits on it; the direct-UART back end's line
// side is the software UART of platform/uart_model.h instead. Tests install a recorded
// line (tests/support/fake_line.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

// What a configured COM device path names.
enum class LineDeviceKind {
  Missing,   // nothing by that name
  Terminal,  // a tty: serial device or pseudo-terminal
  Stream,    // a character device that is not a tty, or a Unix-domain socket
  Unusable,  // anything else (regular file, directory, FIFO)
};
LineDeviceKind PlatformLineDeviceKind(const char *path);

enum class LineOpenResult { Ok, NotFound, NotTerminal, Failed };

struct PlatformLine {
  virtual ~PlatformLine() = default;
  // Opens a terminal device in raw mode: 8 data bits, no parity, 1 stop bit, receiver on,
  // modem lines not needed for reading, no flow control yet, and DTR kept up when the
  // line is closed. Never waits for a carrier.
  virtual LineOpenResult Open(const char *path) = 0;
  // Puts back the settings found at open (DTR still kept up) and closes the device.
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  // false for a rate the driver has no setting for (the line keeps its rate).
  virtual bool SetSpeed(int32_t rate) = 0;
  // cts_rts: CTS holds our output and RTS tells the modem to wait; xon_transmit: an XOFF
  // from the caller holds our output until XON or any other byte (XOFF and XON never
  // reach the input, any other byte does); xon_receive: we send XOFF/XON when our input
  // fills.
  virtual void SetFlowControl(bool cts_rts, bool xon_transmit, bool xon_receive) = 0;
  // Neither call waits. Read gives the bytes read (0: none waiting); Write the bytes the
  // line took (0: output held or full). Both give -1 once the line has gone.
  virtual int Read(uint8_t *buffer, size_t size) = 0;
  virtual int Write(const uint8_t *data, size_t size) = 0;
  virtual bool InputWaiting() = 0;
  // DCD on a serial device; on a pseudo-terminal, whether the other side is still open.
  virtual bool Carrier() = 0;
  virtual void SetDTR(bool up) = 0;  // no effect on a pseudo-terminal
  // Waits up to ms milliseconds for the line to take output again (after a Write of 0),
  // returning early for input on a watched descriptor: a sysop's key, a caller's byte.
  virtual void AwaitRoom(int32_t ms) { Clock().WaitForInput(ms); }
  // What a COM device path names, asked before the port opens (the serial driver picks its
  // back end by it): PlatformLineDeviceKind, unless the line answers for itself.
  virtual LineDeviceKind DeviceKind(const char *path) { return PlatformLineDeviceKind(path); }
};

PlatformLine &Line();
// Installs another line (tests); nullptr puts the real one back.
void SetLine(PlatformLine *line);
