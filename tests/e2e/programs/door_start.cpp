// A door on the runtime alone, for the start-up's end-to-end tests: starts from the
// command line and drop file, greets the caller, echoes every key as its code, ends on
// q. Everything else (carrier, time, sysop keys) is the runtime's own.
#include <cstdio>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/startup.h"

int main(int argc, char **argv) {
  TDInitialize(argc, argv);
  snprintf(TDDoorName, sizeof TDDoorName, "%s", "Start Probe");
  TDPrintf("Hello, %s!\n", TDUserName);
  for (;;) {
    int key = TDGetch();
    TDPrintf("Key %d\n", key);
    if (key == 'q') return 0;
  }
}
