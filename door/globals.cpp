// Storage and initial values of the door's globals (door/globals.h).
#include "door/globals.h"

char TDUserName[TDStringSize] = "";
char TDUserFirstName[TDStringSize] = "";
char TDDoorName[TDStringSize] = "";
char TDCityState[TDStringSize] = "";
char TDPhoneNumber[TDStringSize] = "";
char TDBBSName[TDStringSize] = "";
char TDSysopName[TDStringSize] = "";
char TDAlias[TDStringSize] = "";

int16_t TDAnsiColor = 1;
int16_t TDSecurityLevel = 0;
int16_t TDMinutesLeft = 60;
int16_t TDNode = 1;
int16_t TDErrorCorrecting = 0;
int32_t TDBaudRate = 0;
int32_t TDLockedBaudRate = 0;
int16_t TDSerialPort = 0;
int16_t TDNonStandardIRQ = 0;
int16_t TDFOSSIL = 0;

void (*TDDropToDOS)() = nullptr;

int TDArgc = 0;
char **TDArgv = nullptr;

char doorfilepath[TDStringSize] = "";
int16_t timeonh = 0, timeonm = 0, timeons = 0;

char gfilename[TDLineSize] = "";
char gline[TDLineSize] = "";
FILE *gfile = nullptr;
