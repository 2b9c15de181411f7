// Storage and initial values of the door's globals (door/globals.h), and putting them back
// to those values.
#include "door/globals.h"

#include <initializer_list>

#include "door/hostcaller.h"
#include "door/input.h"

// Gives the globals starting values that stand until startup code overwrites them, so a setting
// that a drop file lacks keeps its default. The values are written twice, here and in
// ResetDoorGlobals: change both together, or a second run in one process starts differently from
// the first.
char TDUserName[kDoorStringSize] = "";
char TDUserFirstName[kDoorStringSize] = "";
char TDDoorName[kDoorStringSize] = "";
char TDCityState[kDoorStringSize] = "";
char TDPhoneNumber[kDoorStringSize] = "";
char TDBBSName[kDoorStringSize] = "";
char TDSysopName[kDoorStringSize] = "";
char TDAlias[kDoorStringSize] = "";

int16_t TDAnsiColor = 1;
int16_t TDSecurityLevel = 0;
int16_t TDMinutesLeft = 60;
// Stays 1 after DORINFO1.DEF or CHAIN.TXT, whose readers set no node, and when DOOR32.SYS gives
// node 0.
int16_t TDNode = 1;
// Must start at 0: the drop-file readers only ever raise it to 1.
int16_t TDErrorCorrecting = 0;
int32_t TDBaudRate = 0;
int32_t TDLockedBaudRate = 0;
int16_t TDSerialPort = 0;
int16_t TDNonStandardIRQ = 0;
int16_t TDFOSSIL = 0;

void (*TDDropToDOS)() = nullptr;

int DoorArgc = 0;
char **DoorArgv = nullptr;

char doorfilepath[kDoorStringSize] = "";
int16_t timeonh = 0, timeonm = 0, timeons = 0;

char gfilename[kDoorLineSize] = "";
char gline[kDoorLineSize] = "";
FILE *gfile = nullptr;

void ResetDoorGlobals() {
  for (char *text : {TDUserName, TDUserFirstName, TDDoorName, TDCityState, TDPhoneNumber, TDBBSName, TDSysopName,
                     TDAlias, doorfilepath}) {
    text[0] = '\0';
  }
  TDAnsiColor = 1;
  TDSecurityLevel = 0;
  TDMinutesLeft = 60;
  TDNode = 1;
  TDErrorCorrecting = 0;
  TDBaudRate = 0;
  TDLockedBaudRate = 0;
  TDSerialPort = 0;
  TDNonStandardIRQ = 0;
  TDFOSSIL = 0;
  TDDropToDOS = nullptr;
  DoorArgc = 0;
  DoorArgv = nullptr;
  timeonh = timeonm = timeons = 0;
  gfilename[0] = '\0';
  gline[0] = '\0';
  gfile = nullptr;
  // Assigning a fresh value-initialized object puts every member back at its default, including
  // members added later.
  HostCaller = HostCallerSettings{};
  DropCallerBytes();
}
