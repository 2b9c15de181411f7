// The serial operations over the chosen back end (see serial.h); the direct UART's
// registers and ring live in uart8250.cpp, the FOSSIL-like driver in fossil.cpp, the
// output's blocks and the carrier while output flows in serial_output.cpp.
//
// The back end is picked once by TDDetectFOSSIL from what the port's device is: a
// terminal gets the FOSSIL-like driver on the tty driver; a Unix-domain socket or a
// character device that is not a terminal becomes the line side of the software UART,
// driven directly (and only then is a non-standard IRQ from the command line used). A
// caller a host hands over on standard I/O or a socket (door/hostcaller.h) gets the
// FOSSIL-like driver on that line instead of any COM port.
#include "door/serial.h"

#include <cstdio>
#include <cstdlib>

#include "door/fossil.h"
#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/serial_output.h"
#include "door/settings.h"
#include "door/uart8250.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/stdout.h"

int16_t CallerPortOpen = 0;

namespace {

// A port's device until the configuration names one is its setting's default.
char devices[4][kCommDevicePathSize];
bool device_given[4];

bool Local() { return TDBaudRate == 0 || !CallerPortOpen; }

[[noreturn]] void OpenError(const char *format, int port, const char *device) {
  char text[kCommDevicePathSize + 80];
  snprintf(text, sizeof text, format, port, device);
  StdOut("\xFE");
  StdOut(text);
  exit(1);
}

// Waits until the carrier is gone or ten seconds have passed.
void AwaitCarrierLoss() {
  int64_t start = Clock().Milliseconds();
  while (TDCommIsCarrier() && (Clock().Milliseconds() - start) / 1000.0 < 10.0) Clock().DelayMs(10);
}

}  // namespace

void SetCommDevice(int port, const char *path) {
  if (port < 1 || port > 4 || path == nullptr) return;
  snprintf(devices[port - 1], kCommDevicePathSize, "%s", path);
  device_given[port - 1] = true;
}

const char *CommDevicePath(int port) {
  if (port < 1 || port > 4) return "";
  return device_given[port - 1] ? devices[port - 1] : Row(kComPortSettings[port - 1]).default_value;
}

int16_t TDDetectFOSSIL() {
  // A host's caller is served by the line driver's calls as a terminal is.
  if (HostCallerActive()) return TDFOSSIL = 1;
  const char *device = CommDevicePath(TDSerialPort);
  TDFOSSIL = *device && Line().DeviceKind(device) == LineDeviceKind::Terminal;
  return TDFOSSIL;
}

void TDCommOpen(int16_t port) {
  if (TDBaudRate == 0 || CallerPortOpen) return;
  if (HostCallerActive()) {
    OpenHostCaller();
    CallerPortOpen = 1;
    StartCallerOutput();
    return;
  }
  if (port < 1 || port > 4) return;
  const char *device = CommDevicePath(port);
  LineDeviceKind kind = Line().DeviceKind(device);
  if (kind == LineDeviceKind::Missing) OpenError(" ERROR: COM%d device %s not found!\a\a\n", port, device);
  if (kind == LineDeviceKind::Unusable) {
    OpenError(" ERROR: COM%d device %s is not a serial line!\a\a\n", port, device);
  }
  if (TDFOSSIL) {
    if (!FossilInitialize(device)) OpenError(" ERROR: Unable to open COM%d device %s!\a\a\n", port, device);
    FossilFlowControl(3);
  } else if (!CommOpen8250(port, device)) {
    OpenError(" ERROR: Unable to open COM%d device %s!\a\a\n", port, device);
  }
  CallerPortOpen = 1;
  StartCallerOutput();
}

void TDCommClose() {
  if (!CallerPortOpen) return;
  FinishCallerOutput();
  CallerPortOpen = 0;
  if (TDFOSSIL) {
    FossilDeinitialize();
  } else {
    CommClose8250();
  }
}

void TDCommSetPort(int32_t rate, int16_t bits, int16_t parity, int16_t stop) {
  if (!CallerPortOpen) return;
  TDCommSetBaudRate(rate);
  TDCommSetDataFormat(bits, parity, stop);
}

void TDCommSetBaudRate(int32_t rate) {
  if (rate == 0 || !CallerPortOpen) return;
  SendCallerOutput();
  if (!TDFOSSIL) {
    CommSetBaudRate8250(rate);
    return;
  }
  uint8_t code = FossilRateCode(rate);
  if (code != 0) FossilSetRate(code);
}

void TDCommSetDataFormat(int16_t bits, int16_t parity, int16_t stop) {
  if (TDFOSSIL || !CallerPortOpen) return;
  SendCallerOutput();
  CommSetDataFormat8250(bits, parity, stop);
}

void TDCommSetFIFO(int16_t level) {
  if (!TDFOSSIL && CallerPortOpen) CommSetFIFO8250(level);
}

int TDCommGetch() {
  if (Local()) return 0;
  SendCallerOutput();
  if (!TDFOSSIL) return TDCommGetch8250();
  uint16_t result = FossilReceive();
  return result & 0x8000 ? 0 : result & 0xFF;
}

int16_t TDCommKeyPressed() {
  if (Local()) return 0;
  SendCallerOutput();
  if (!TDFOSSIL) return CommKeyPressed8250();
  return (FossilStatus() & 0x0100) != 0;
}

void TDCommSetDTR(int16_t raise) {
  if (Local()) return;
  SendCallerOutput();
  if (TDFOSSIL) {
    FossilDTR(raise ? 1 : 0);
  } else {
    CommSetDTR8250(raise);
  }
}

void TDCommModemString(const char *text) {
  if (Local()) return;
  for (const char *p = text; *p; ++p) {
    if (*p == '~') {
      Clock().DelayMs(500);
      continue;
    }
    if (*p == '^') {
      if (p[1] == '\0') {
        Clock().DelayMs(50);
        break;
      }
      ++p;
      TDCommPutch(static_cast<uint8_t>(*p) - 64);
    } else {
      TDCommPutch(static_cast<uint8_t>(*p));
    }
    Clock().DelayMs(50);
  }
}

void TDHangUp() {
  if (Local() || !TDCommIsCarrier()) return;
  TDCommSetDTR(0);
  AwaitCarrierLoss();
  TDCommSetDTR(1);
  if (TDCommIsCarrier()) {
    TDCommModemString("~~~+++~~~ATH0^M");
    AwaitCarrierLoss();
  }
}
