// The scanner's configuration file: six fixed lines, then NAME=value settings up to the
// first empty line, as the settings table has them (door/settings.h); the settings of
// the automatic validation; and ReportConfigProblem, through which every configuration
// problem is told. The door runtime reads the same file on its own at start-up for the
// rows it uses (door/startup.h).
#pragma once
#include <cstdint>

#include "door/settings.h"

// The validation settings, set by ReadConfiguration from the settings table (which has
// their defaults). The node-1 directory of NODE1= goes straight into the data layer's
// TBNode1sMainDirectory.
inline constexpr int ValidationMessageFileSize = 80;
struct ValidationSettings {
  int16_t conference;                            // CONF=, 0 none
  char message_file[ValidationMessageFileSize];  // MESS=, empty none
  int16_t level;                                 // LEVEL=, -1 unchanged
  int32_t up_files;                              // UPFILES=
  int32_t up_kbytes;                             // UPKB=
  int16_t time;                                  // TIME=, -1 unchanged
  bool zap;                                      // ZAP=
};
extern ValidationSettings ValidationConfig;
// AUDIT=: the file the audit trail is appended to (app/audit.h); empty, the default, off.
inline constexpr int AuditPathSize = 80;
extern char AuditPath[AuditPathSize];
// HIDEPASSWORDS=: the editor shows a password as asterisks and echoes '*' for one typed.
extern bool HidePasswords;

// What each fixed line holds, as the problem of a file that ends before it names it.
extern const char *const kFixedLineLabels[kFixedConfigLines];

// Reads the whole file and applies its settings (every one not given its default);
// every problem is reported and leaves ScreenState at ScreenQuit.
void ReadConfiguration(const char *name);
// The file read as the scanner reads it (opened denying writes, lines of at most 127
// characters, line 2 of 79), nothing reported; false with errno when it cannot be opened.
// fernwick-admin reads it this way too, so that both see the same settings.
bool ReadConfigurationFile(const char *name, ConfigurationRead &config);
// Sets the scanner's settings (and TBNode1sMainDirectory) from the file as read, every
// one not given its default; nothing is checked or reported.
void ApplyScannerSettings(const ConfigurationRead &config);
// The message and the notify-sysop line (red on white) on both screens, with ANSI on rows
// 20-23 painted back after; one key, then ScreenState := ScreenQuit.
void ReportConfigProblem(const char *format, ...) __attribute__((format(printf, 1, 2)));
// When set, ReportConfigProblem hands the message to it instead and returns at once (a
// program without the door's screen, fernwick-admin).
extern void (*ConfigProblemHook)(const char *message);
// The same before the door runtime is up (no configuration file named): everything on
// the local console, and the key from the local keyboard alone.
void ReportProblemBeforeDoor(const char *message);
