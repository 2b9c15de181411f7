// Storage and start values of the door's globals (door/globals.h), and putting them back
// to those values.
#include "door/globals.h"

#include <initializer_list>

#include "door/hostcaller.h"
#include "door/input.h"

char TDUserName[kDoorStringSize];
char TDUserFirstName[kDoorStringSize];
char TDDoorName[kDoorStringSize];
char TDCityState[kDoorStringSize];
char TDPhoneNumber[kDoorStringSize];
char TDBBSName[kDoorStringSize];
char TDSysopName[kDoorStringSize];
char TDAlias[kDoorStringSize];

int16_t TDAnsiColor;
int16_t TDSecurityLevel;
int16_t TDMinutesLeft;
int16_t TDNode;
int16_t TDErrorCorrecting;
int32_t TDBaudRate;
int32_t TDLockedBaudRate;
int16_t TDSerialPort;
int16_t TDNonStandardIRQ;
int16_t TDFOSSIL;

const char *OperatorRoleText;
void (*TDDropToDOS)();

int DoorArgc;
char **DoorArgv;

char doorfilepath[kDoorStringSize];
int16_t timeonh, timeonm, timeons;

char gfilename[kDoorLineSize];
FILE *gfile;

namespace {
// The start values, written once.
void SetStartValues() {
  for (char *text : {TDUserName, TDUserFirstName, TDDoorName, TDCityState, TDPhoneNumber, TDBBSName, TDSysopName,
                     TDAlias, doorfilepath, gfilename}) {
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
  OperatorRoleText = nullptr;
  TDDropToDOS = nullptr;
  DoorArgc = 0;
  DoorArgv = nullptr;
  timeonh = timeonm = timeons = 0;
  gfile = nullptr;
}
// Before main, for the programs and tests that read them without starting the door.
[[maybe_unused]] const bool kStartValuesSet = (SetStartValues(), true);
}  // namespace

void ResetDoorGlobals() {
  SetStartValues();
  HostCaller = HostCallerSettings{};
  DropCallerBytes();
}
