// The door's globals: who the caller is, how the caller is connected and how long the
// caller may stay. One set per run, filled by TDInitialize (door/startup.h) and read by
// every other door unit; the application writes TDDoorName and may set TDDropToDOS.
#pragma once
#include <cstdint>
#include <cstdio>

// Text globals hold up to 80 characters and their NUL.
constexpr int kDoorStringSize = 81;

extern char TDUserName[kDoorStringSize];
extern char TDUserFirstName[kDoorStringSize];  // TDUserName up to its first space
extern char TDDoorName[kDoorStringSize];       // centred on the status line
extern char TDCityState[kDoorStringSize];
extern char TDPhoneNumber[kDoorStringSize];
extern char TDBBSName[kDoorStringSize];    // configuration line 3
extern char TDSysopName[kDoorStringSize];  // configuration line 4
extern char TDAlias[kDoorStringSize];

extern int16_t TDAnsiColor;  // 1: the caller's terminal understands ANSI
extern int16_t TDSecurityLevel;
extern int16_t TDMinutesLeft;  // counted from the door's start; F6/F7 change it
extern int16_t TDNode;
extern int16_t TDErrorCorrecting;
extern int32_t TDBaudRate;        // 0: local mode, nothing goes to the serial port
extern int32_t TDLockedBaudRate;  // configuration line 5; 0: the port is not locked
extern int16_t TDSerialPort;      // COM port 1-4; 0: none
extern int16_t TDNonStandardIRQ;  // 0-15 from the command line; 0: the port's own IRQ
extern int16_t TDFOSSIL;          // set by TDDetectFOSSIL

// The operator's role, shown after the security level on the status line; null: none.
extern const char *OperatorRoleText;

// When set, Alt+D calls it instead of starting a command shell.
extern void (*TDDropToDOS)();

// The command line, kept for the runtime: argument 1 the configuration file, the
// optional argument 2 "LOCAL" or a non-standard IRQ.
extern int DoorArgc;
extern char **DoorArgv;

extern char doorfilepath[kDoorStringSize];  // configuration line 2, ending in '\'
extern int16_t timeonh, timeonm, timeons;   // time of day the door started

constexpr int kDoorLineSize = 256;
extern char gfilename[kDoorLineSize];  // the file being read, for error messages
extern FILE *gfile;                    // the configuration or drop file being read

// Every global above back at the value it starts with (the one list of those values,
// which also gives them before main), the host's settings (door/hostcaller.h) and the
// caller's bytes taken early too, for a program that runs the door more than once, as
// the tests do.
void ResetDoorGlobals();
