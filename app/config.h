// The scanner's configuration file: six fixed lines, then KEY=value settings up to the
// first empty line; the settings of the automatic validation; and ReportConfigProblem,
// through which every configuration problem is told. The door runtime reads the first
// five lines on its own (door/startup.h) and its COMn= lines, which are ignored here.
#pragma once
#include <cstdint>

struct FSFILE;

// The validation settings (defaults in ReadConfiguration). The node-1 directory of
// NODE1= goes straight into the data layer's TBNode1sMainDirectory.
inline constexpr int ValidationMessageFileSize = 80;
extern int16_t ValidationConference;                           // CONF=, 0 none
extern char ValidationMessageFile[ValidationMessageFileSize];  // MESS=, empty none
extern int16_t ValidationLevel;                                // LEVEL=, -1 unchanged
extern int32_t ValidationUpFiles;                              // UPFILES=
extern int32_t ValidationUpKbytes;                             // UPKB=
extern int16_t ValidationTime;                                 // TIME=, -1 unchanged
extern bool ValidationZap;                                     // ZAP=
// AUDIT=: the file the audit trail is appended to (app/audit.h); empty, the default, off.
inline constexpr int AuditPathSize = 80;
extern char AuditPath[AuditPathSize];
// HIDEPASSWORDS=: the editor shows a password as asterisks and echoes '*' for one typed.
extern bool HidePasswords;

// Reads the whole file; every problem is reported and leaves ScreenState at ScreenQuit.
void ReadConfiguration(const char *name);
// One line of at most size - 1 characters, trimmed. At the end of the file: with a
// label, "Missing something" is reported and buffer keeps what it held; without one,
// buffer becomes empty.
void ReadConfigLine(FSFILE *stream, int size, char *buffer, const char *label);
// Removes line feeds, carriage returns, blanks and tabs from the end of text.
char *TrimLineEnd(char *text);
// The message on the local screen only, the notify-sysop line to both sides in red on
// white, one key, then ScreenState := ScreenQuit.
void ReportConfigProblem(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same before the door runtime is up (no configuration file named): everything on
// the local console, and the key from the local keyboard alone.
void ReportProblemBeforeDoor(const char *message);
