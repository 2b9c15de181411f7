// Reading the configuration file and reporting its problems (see config.h). The door
// runtime's own reading of lines 1-5 lives in door/startup.cpp.
#include "app/config.h"

#include <cstdarg>
#include <cstring>

#include "app/state.h"
#include "app/text.h"
#include "bbsdata/datafile.h"
#include "bbsdata/fileio.h"
#include "door/input.h"
#include "door/output.h"
#include "door/ui.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stdout.h"

int16_t ValidationConference = 0;
char ValidationMessageFile[ValidationMessageFileSize];
int16_t ValidationLevel = -1;
int32_t ValidationUpFiles = 0;
int32_t ValidationUpKbytes = 0;
int16_t ValidationTime = -1;
bool ValidationZap = false;
char AuditPath[AuditPathSize];
bool HidePasswords = false;

namespace {
constexpr char kNotifySysop[] = "\nProblems with the configuration of this door, notify sysop!\n";

bool SameIgnoringCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    char x = UpperCaseAscii(*a), y = UpperCaseAscii(*b);
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Standard output as the PC's text-mode stdout wrote it: each line feed after a carriage
// return, so the next line starts at column 1 of the screen's teletype.
void StdOutText(const char *text) {
  for (const char *p = text; *p;) {
    const char *end = strchr(p, '\n');
    if (end == nullptr) {
      StdOut(p);
      return;
    }
    StdOut(p, static_cast<size_t>(end - p));
    StdOut("\r\n");
    p = end + 1;
  }
}

bool StartsWith(const char *text, const char *key) { return strncmp(text, key, strlen(key)) == 0; }

bool TruthValue(const char *value) {
  char c = value[0];
  if (UpperCaseAscii(c) == 'Y' || UpperCaseAscii(c) == 'T') return true;
  return static_cast<int16_t>(DecimalValue(value)) != 0;
}

void ApplySetting(const char *line) {
  struct Key {
    const char *key;
    void (*store)(const char *value);
  };
  static const Key keys[] = {
      {"NODE1=", [](const char *v) { CopyBounded(TBNode1sMainDirectory, v, 81); }},
      {"CONF=", [](const char *v) { ValidationConference = static_cast<int16_t>(DecimalValue(v)); }},
      {"MESS=", [](const char *v) { CopyBounded(ValidationMessageFile, v, ValidationMessageFileSize); }},
      {"LEVEL=", [](const char *v) { ValidationLevel = static_cast<int16_t>(DecimalValue(v)); }},
      {"UPFILES=", [](const char *v) { ValidationUpFiles = DecimalValue(v); }},
      {"UPKB=", [](const char *v) { ValidationUpKbytes = DecimalValue(v); }},
      {"TIME=", [](const char *v) { ValidationTime = static_cast<int16_t>(DecimalValue(v)); }},
      {"ZAP=", [](const char *v) { ValidationZap = TruthValue(v); }},
      {"AUDIT=", [](const char *v) { CopyBounded(AuditPath, v, AuditPathSize); }},
      {"HIDEPASSWORDS=", [](const char *v) { HidePasswords = TruthValue(v); }},
  };
  for (const Key &k : keys) {
    if (StartsWith(line, k.key)) {
      k.store(line + strlen(k.key));
      return;
    }
  }
}
}  // namespace

char *TrimLineEnd(char *text) {
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t')) {
    text[--n] = '\0';
  }
  return text;
}

void ReportConfigProblem(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  StdOutText(message);
  TDSetColor(4, 15);
  TDPrintf("%s", kNotifySysop);
  TDSetColor(3, 0);
  ReadKey();
  ScreenState = ScreenQuit;
}

void ReportProblemBeforeDoor(const char *message) {
  // Only the local screen, as plain console output: no drop file, no line, no limits.
  UIInitialize();
  UIFill(1, 1, 25, 80, ' ', 0x07);
  UICursorMove(1, 1);
  StdOutText(message);
  StdOutText(kNotifySysop);
  FlushLocalScreen();
  PlatformConsole &console = Console();
  while (!console.KeyWaiting() && console.KeyboardOpen()) Clock().WaitForInput(100);
  console.ReadKey();
}

void ReadConfigLine(FSFILE *stream, int size, char *buffer, const char *label) {
  if (fsgets(buffer, static_cast<int16_t>(size), stream) != nullptr) {
    TrimLineEnd(buffer);
  } else if (label != nullptr) {
    ReportConfigProblem("Missing something, was expecting %s.\n", label);
  } else {
    buffer[0] = '\0';
  }
}

void ReadConfiguration(const char *name) {
  TBNode1sMainDirectory[0] = '\0';
  ValidationConference = 0;
  ValidationMessageFile[0] = '\0';
  ValidationLevel = -1;
  ValidationUpFiles = 0;
  ValidationUpKbytes = 0;
  ValidationTime = -1;
  ValidationZap = false;
  HidePasswords = false;
  AuditPath[0] = '\0';

  FSFILE *stream = fsopen(name, "rt", SH_DENYWR);
  if (stream == nullptr) {
    ReportConfigProblem("Can't find my configuration file (%s).\n", name);
    return;
  }
  ReadConfigLine(stream, WorkBufferSize, WorkBuffer, "BBS Type");
  // A host's DOOR32.SYS tells of the same TRIBBS system's caller.
  if (!SameIgnoringCase(WorkBuffer, "TRIBBS") && !SameIgnoringCase(WorkBuffer, "DOOR32")) {
    ReportConfigProblem("This program only works with TRIBBS systems and door files!\n");
  }
  char door_file_path[80] = {};
  ReadConfigLine(stream, sizeof door_file_path, door_file_path, "Path to door file");
  ReadConfigLine(stream, WorkBufferSize, WorkBuffer, "BBS Name");
  ReadConfigLine(stream, WorkBufferSize, WorkBuffer, "Sysop Name");
  ReadConfigLine(stream, WorkBufferSize, WorkBuffer, "Locked baud rate");
  ReadConfigLine(stream, WorkBufferSize, WorkBuffer, "Line 6 (reserved)");
  for (;;) {
    ReadConfigLine(stream, WorkBufferSize, WorkBuffer, nullptr);
    if (WorkBuffer[0] == '\0') break;
    ApplySetting(WorkBuffer);
  }
  if ((ValidationConference != 0) != (ValidationMessageFile[0] != '\0')) {
    ReportConfigProblem("You must supply both or niether of the MESS and CONF options");
    ValidationConference = 0;
    ValidationMessageFile[0] = '\0';
  }
  fsclose(stream);
}
