// Reading the configuration file and reporting its problems (see config.h). The lines
// are matched against the settings table by the reading the door's start-up also uses
// (door/settings.h); this file reads them as the scanner does and applies its own rows.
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

// Their defaults are the settings table's, set by ReadConfiguration.
int16_t ValidationConference;
char ValidationMessageFile[ValidationMessageFileSize];
int16_t ValidationLevel;
int32_t ValidationUpFiles;
int32_t ValidationUpKbytes;
int16_t ValidationTime;
bool ValidationZap;
char AuditPath[AuditPathSize];
bool HidePasswords;
void (*ConfigProblemHook)(const char *message) = nullptr;

const char *const kFixedLineLabels[kFixedConfigLines] = {
    "BBS Type", "Path to door file", "BBS Name", "Sysop Name", "Locked baud rate", "Line 6 (reserved)",
};

namespace {
constexpr char kNotifySysop[] = "\nProblems with the configuration of this door, notify sysop!\n";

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

// Lines are read in pieces of at most 127 characters, each piece a line of its own; line
// 2 goes into a buffer of 80.
constexpr int kConfigLineSize = 128, kDoorFilePathSize = 80;

class ScannerLines : public ConfigLines {
 public:
  explicit ScannerLines(FSFILE *stream) : stream_(stream) {}
  bool Next(int number, std::string &line) override {
    char text[kConfigLineSize];
    if (fsgets(text, number == 2 ? kDoorFilePathSize : kConfigLineSize, stream_) == nullptr) return false;
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    line.assign(text, length);
    return true;
  }

 private:
  FSFILE *stream_;
};

void ApplyScannerSettings(const ConfigurationRead &config) {
  CopyBounded(TBNode1sMainDirectory, config.Text(Setting::Node1), sizeof TBNode1sMainDirectory);
  ValidationConference = static_cast<int16_t>(config.Number(Setting::Conf));
  CopyBounded(ValidationMessageFile, config.Text(Setting::Mess), ValidationMessageFileSize);
  ValidationLevel = static_cast<int16_t>(config.Number(Setting::Level));
  ValidationUpFiles = config.Number(Setting::UpFiles);
  ValidationUpKbytes = config.Number(Setting::UpKb);
  ValidationTime = static_cast<int16_t>(config.Number(Setting::Time));
  ValidationZap = config.Yes(Setting::Zap);
  CopyBounded(AuditPath, config.Text(Setting::Audit), AuditPathSize);
  HidePasswords = config.Yes(Setting::HidePasswords);
}
}  // namespace

void ReportConfigProblem(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (ConfigProblemHook != nullptr) return ConfigProblemHook(message);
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

bool ReadConfigurationFile(const char *name, ConfigurationRead &config) {
  FSFILE *stream = fsopen(name, "rt", SH_DENYWR);
  if (stream == nullptr) return false;
  ScannerLines lines(stream);
  ReadConfigurationLines(lines, config);
  fsclose(stream);
  return true;
}

void ReadConfiguration(const char *name) {
  ConfigurationRead config;
  bool opened = ReadConfigurationFile(name, config);
  ApplyScannerSettings(config);
  if (!opened) {
    ReportConfigProblem("Can't find my configuration file (%s).\n", name);
    return;
  }
  for (size_t n = 1; n <= kFixedConfigLines; ++n) {
    if (n > config.fixed.size()) ReportConfigProblem("Missing something, was expecting %s.\n", kFixedLineLabels[n - 1]);
    if (n == 1 && !TakesBbsType(config.fixed.empty() ? "" : config.fixed[0])) {
      ReportConfigProblem("This program only works with TRIBBS systems and door files!\n");
    }
  }
  if ((ValidationConference != 0) != (ValidationMessageFile[0] != '\0')) {
    ReportConfigProblem("You must supply both or niether of the MESS and CONF options");
    ValidationConference = 0;
    ValidationMessageFile[0] = '\0';
  }
}
