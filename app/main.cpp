// The door's entry point: the start-up in its order, then the screen loop. The loop and
// the screens are in app/driver.h and the files it names.
#include <cstdarg>
#include <cstdio>

#include "app/config.h"
#include "app/driver.h"
#include "app/operator.h"
#include "app/setup_check.h"
#include "app/state.h"
#include "app/text.h"
#include "app/title.h"
#include "app/usage.h"
#include "app/wait_notice.h"
#include "bbsdata/error.h"
#include "bbsdata/initialize.h"
#include "bbsdata/sysdat.h"
#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/startup.h"
#include "platform/stdout.h"

namespace {

// A data-file error ends the door with its message. Before the first screen (NODE1=
// naming the wrong directory) the caller, who has seen only the banner, is told that the
// door could not start; in the session the caller, whose screen may be the only one
// anybody watches, reads the message where the sysop's screen shows it.
void EndWithDataError(bool starting, const char *format, va_list args) {
  char message[1024];
  vsnprintf(message, sizeof message, format, args);
  if (starting) {
    TellCallerDoorCannotStart();
  } else if (CallerPortOpen && TDCommIsCarrier()) {
    TDCommPuts(message);
    TDCommPuts("\r\n");
    SendCallerOutput();
  }
  DefaultErrorRoutine("%s", message);
}

void StartupDataError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  EndWithDataError(true, format, args);
  va_end(args);
}

void SessionDataError(const char *format, ...) {
  va_list args;
  va_start(args, format);
  EndWithDataError(false, format, args);
  va_end(args);
}

}  // namespace

int main(int argc, char **argv) {
  OpenMissingStandardDescriptors();
  switch (InformationRequest(argc, argv)) {
    case 1:
      PrintUsage(stdout);
      return 0;
    case 2:
      PrintVersion(stdout);
      return 0;
  }
  // The set-up check reads what the start-up would read, and starts nothing.
  if (TakeCheckSwitch(argc, argv)) return RunSetupCheck(argc, argv, stdout);
  TakeHostSwitches(argc, argv);
  if (argc < 2) {
    // On the terminal's normal screen, which is shown again when the door's screen ends.
    PrintUsageLine(stderr);
    ReportProblemBeforeDoor("You MUST give the configuration file name.");
    return 2;
  }
  TDInitialize(argc, argv);
  InstallWaitNotice();
  CopyBounded(TDDoorName, ProgramTitle, sizeof TDDoorName);
  ShowBanner();
  ReadConfiguration(argv[1]);
  if (ScreenState != ScreenQuit && TheOperator().TurnedAway()) {
    TDPrintf("\r\n%s\r\n", kStaffOnly);
    ScreenState = ScreenQuit;
  }
  if (ScreenState != ScreenQuit) {
    TBErrorRoutine = StartupDataError;
    TBInitialize();
    TBSysDat1_Dat.Open();
    TBSysDat1_Dat.CheckIt(1);
    TBSysDat1_Dat.Read(1);
    TBSysDat1_Dat.Close();
    TBErrorRoutine = SessionDataError;
  }
  ReportFile.file = nullptr;
  OutputFile.file = nullptr;
  RunScreenLoop();
  return 0;
}
