// A program on the serial driver alone, for the line's end-to-end test: it opens COM1 on
// DEVICE at 38400 with the back end the device calls for, greets the caller, answers each
// byte with "[byte]", ends with status 0 when the carrier goes or on 'q' (closing the port
// after a last "bye"), and writes the back end and the closing to DIR/log.
//   serial_echo DEVICE DIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/globals.h"
#include "door/serial.h"
#include "platform/clock.h"

namespace {

std::string log_path;

void Log(const char *text) {
  if (FILE *out = fopen(log_path.c_str(), "a")) {
    fputs(text, out);
    fclose(out);
  }
}

void Close() {
  TDCommClose();
  Log("closed\n");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  log_path = std::string(argv[2]) + "/log";
  SetCommDevice(1, argv[1]);
  TDSerialPort = 1;
  TDBaudRate = 38400;
  Log(TDDetectFOSSIL() ? "fossil\n" : "direct\n");
  TDCommOpen(1);
  TDCommSetPort(38400, 8, 0, 1);
  atexit(Close);
  TDCommPuts("hello\r\n");
  for (;;) {
    if (!TDCommIsCarrier()) exit(0);
    if (!TDCommKeyPressed()) {
      Clock().WaitForInput(100);
      continue;
    }
    int c = TDCommGetch();
    if (c == 'q') {
      TDCommPuts("bye\r\n");
      exit(0);
    }
    char answer[8];
    snprintf(answer, sizeof answer, "[%c]", c);
    TDCommPuts(answer);
  }
}
