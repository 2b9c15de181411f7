// TDInitialize and the door's exit routine. Reading the configuration and the drop files
// is in startconfig.cpp and dropfiles.cpp; the serial port in serial.h, the screen in
// ui.h, the status line in input.h.
#include "door/startup.h"

#include <cstdlib>
#include <cstring>

#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/input.h"
#include "door/multitask.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/startfile.h"
#include "door/ui.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/stdout.h"

namespace {

void ClearScreen() {
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
}

}  // namespace

void TDInitialize(int argc, char **argv) {
  DoorArgc = argc;
  DoorArgv = argv;
  TakeHostSwitches(DoorArgc, DoorArgv);  // the entry point may have done so already
  detect_multitasker();
  UIInitialize();
  // The start-up's messages and the local logon's prompt belong on the plain console:
  // the local screen is not painted yet, and the sysop could not see them there.
  SetStdOutSink(nullptr);
  ReadStartFiles();
  TDCommOpen(TDSerialPort);
  TDCommSetPort(TDLockedBaudRate != 0 ? TDLockedBaudRate : TDBaudRate, 8, 0, 1);
  SettleCallerCharset();
  atexit(ExitHandler);

  PlatformDateTime now = Clock().Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;

  SetStdOutSink(ConsoleWrite);
  ClearScreen();
  DrawStatusLine();
}

void ReadStartFiles() {
  ReadConfigFile();

  CopyToField(TDUserFirstName, sizeof TDUserFirstName, TDUserName);
  if (char *space = strchr(TDUserFirstName, ' ')) *space = '\0';

  TDDetectFOSSIL();
  if (!TDFOSSIL && DoorArgc > 2) {
    int32_t irq = DecimalValue(DoorArgv[2]);
    if (irq < 0 || irq > 15) StartupError(" ERROR: Invalid Nonstandard IRQ!\a\a\n");
    TDNonStandardIRQ = static_cast<int16_t>(irq);
  }
  // A rate on a port the PC has not got (COM9, -1) would start a door on no line at all,
  // its caller seeing nothing; port 0 is a local call.
  if (TDBaudRate != 0 && (TDSerialPort < 0 || TDSerialPort > 4)) {
    StartupError(" ERROR: COM%d does not exist (COM1 to COM4)!\a\a\n", TDSerialPort);
  }
}

void ExitHandler() {
  EndHeldOutputWaits();
  TDSetColor(7, 0);
  FlushLocalScreen();
  Clock().DelayMs(1000);
  TDCommClose();
  ClearScreen();
}
