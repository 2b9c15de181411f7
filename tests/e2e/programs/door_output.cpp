// A program on the door's output alone, for the caller-screen end-to-end test: it opens
// COM1 on DEVICE for an ANSI caller, draws a screen of the kinds of output doors send
// (clear, colours, cursor moves, tabs, erase to end of line, code page 437 boxes, and
// enough lines to scroll the window), saves the local frame to DIR/frame, and ends with
// status 0 on the caller's 'q'.
//   door_output DEVICE DIR
#include <cstdlib>
#include <string>

#include "door/globals.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "tests/e2e/frame_file.h"

namespace {

void Draw() {
  TDClrScr();
  for (int i = 1; i <= 30; ++i) TDPrintf("Scrolled line %d of thirty\n", i);
  TDSetColor(14, 1);
  TDPuts("Fernwick\tuser\tscan\n");
  TDSetColor(7, 0);
  TDGotoXY(20, 5);
  TDPuts("\xC9\xCD\xCD\xCD\xBB");
  TDGotoXY(20, 6);
  TDPuts("\xBA\xB0\xB1\xB2\xBA");
  TDGotoXY(20, 7);
  TDPuts("\xC8\xCD\xCD\xCD\xBC");
  TDGotoXY(1, 10);
  TDPuts("This row is erased from here:\033[s and on");
  TDPuts("\033[u\033[K");
  TDGotoXY(60, 12);
  TDSetColor(15, 4);
  TDPrintf("Security %d", 100);
  TDSetColor(7, 0);
  TDPuts("\033[2B\033[5DDown two, back five");
  TDGotoXY(1, 20);
  TDPuts("\033[0;1;32mGreen\033[0;37;40m and grey");
  TDGotoXY(1, 22);
  TDPuts("Last prompt: ");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  SetCommDevice(1, argv[1]);
  TDSerialPort = 1;
  TDBaudRate = 38400;
  TDAnsiColor = 1;
  TDDetectFOSSIL();
  TDCommOpen(1);
  TDCommSetPort(38400, 8, 0, 1);
  Draw();
  WriteFrameFile(std::string(argv[2]) + "/frame", LocalScreen());
  for (;;) {
    if (!TDCommIsCarrier()) return 1;
    if (TDCommKeyPressed() && TDCommGetch() == 'q') break;
    Clock().WaitForInput(50);
  }
  TDCommClose();
  return 0;
}
