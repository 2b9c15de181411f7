// Reading the configuration file and reporting its problems (see config.h). The lines
// are matched against the settings table by the reading the door's start-up also uses
// (door/settings.h); this file reads them as the scanner does and applies its own rows.
#include "app/config.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "app/operator.h"
#include "app/screen_rows.h"
#include "app/state.h"
#include "app/text.h"
#include "bbsdata/datafile.h"
#include "bbsdata/fileio.h"
#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/ui.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stdout.h"

// Their defaults are the settings table's, set by ReadConfiguration.
ValidationSettings ValidationConfig;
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
  // Each round prints the text up to a line feed and then "\r\n" in its place, so "a\nb" goes out
  // as "a\r\nb". A last piece without a line feed is printed as it is, with nothing added.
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

}  // namespace

void ApplyScannerSettings(const ConfigurationRead &config) {
  CopyBounded(TBNode1sMainDirectory, config.Text(Setting::Node1), sizeof TBNode1sMainDirectory);
  ValidationConfig.conference = static_cast<int16_t>(config.Number(Setting::Conf));
  CopyBounded(ValidationConfig.message_file, config.Text(Setting::Mess), ValidationMessageFileSize);
  ValidationConfig.level = static_cast<int16_t>(config.Number(Setting::Level));
  ValidationConfig.up_files = config.Number(Setting::UpFiles);
  ValidationConfig.up_kbytes = config.Number(Setting::UpKb);
  ValidationConfig.time = static_cast<int16_t>(config.Number(Setting::Time));
  ValidationConfig.zap = config.Yes(Setting::Zap);
  CopyBounded(AuditPath, config.Text(Setting::Audit), AuditPathSize);
  HidePasswords = config.Yes(Setting::HidePasswords);
  OperatorSettings roles;
  roles.min_level = static_cast<int16_t>(config.Number(Setting::MinLevel));
  roles.sysop_level = static_cast<int16_t>(config.Number(Setting::SysopLevel));
  CopyBounded(roles.report_directory, config.Text(Setting::ReportDir), sizeof roles.report_directory);
  // The sysop at the machine: a local logon, or a drop file with no line to a caller.
  TheOperator().Settle(roles, TDSecurityLevel, TDBaudRate == 0);
  // Roles in use are shown beside the level; without SYSOPLEVEL= the line is as it was.
  OperatorRoleText = TheOperator().RolesInUse() ? TheOperator().RoleName() : nullptr;
}

namespace {
// The problem on rows above the notice, which stands on row 23: the message's lines cut
// into pieces short of the window's corner, as many rows as they need (the last ones
// kept when there are more than fit).
void ShowProblemRows(const char *message) {
  constexpr int kWidth = 79, kRows = SavedRows::MaxRows - 1;
  std::string pieces[kRows];
  int count = 0;
  for (const char *line = message; *line != '\0';) {
    size_t length = strcspn(line, "\n");
    for (size_t at = 0; at < length; at += kWidth) {
      if (count == kRows) {
        for (int i = 1; i < kRows; ++i) pieces[i - 1] = pieces[i];
        --count;
      }
      pieces[count++].assign(line + at, std::min<size_t>(kWidth, length - at));
    }
    line += length + (line[length] == '\n' ? 1 : 0);
  }
  const int16_t first = static_cast<int16_t>(23 - count);
  for (int i = 0; i < count; ++i) {
    TDGotoXY(1, static_cast<int16_t>(first + i));
    TDSetColor(12, 0);
    TDPrintf("%-*s", kWidth, pieces[i].c_str());
  }
  TDGotoXY(1, 23);
  TDSetColor(4, 15);
  const int notice = static_cast<int>(sizeof kNotifySysop) - 3;  // without its line ends
  TDPrintf("%.*s", notice, kNotifySysop + 1);
  TDSetColor(7, 0);
  TDPrintf("%*s", kWidth - notice, "");
}
}  // namespace

void ReportConfigProblem(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (ConfigProblemHook != nullptr) return ConfigProblemHook(message);
  // A screen on no terminal (a host's door without CONSOLE=): the sysop reads standard
  // error, as for the start-up messages, unless that is the caller's, who sees the rows.
  if (!Console().ShowsOnTerminal() && !StdErrIsCallerChannel()) {
    AlsoToStdErr(message, strlen(message));
    AlsoToStdErr(kNotifySysop, strlen(kNotifySysop));
  }
  if (TDAnsiColor) {
    // The caller sees what the sysop's screen says, on the same rows, and both get the
    // rows back after the key.
    SavedRows rows;
    rows.Save(static_cast<int16_t>(23 - (SavedRows::MaxRows - 1)), 23);
    ShowProblemRows(message);
    ReadKey();
    rows.Restore();
  } else {
    TDPrintf("%s", message);
    TDSetColor(4, 15);
    TDPrintf("%s", kNotifySysop);
    ReadKey();
  }
  TDSetColor(3, 0);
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
  // The wait below also ends when the keyboard is closed, so a console that can no longer deliver
  // a key does not hold the program forever.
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
  if ((ValidationConfig.conference != 0) != (ValidationConfig.message_file[0] != '\0')) {
    ReportConfigProblem("You must supply both or niether of the MESS and CONF options");
    ValidationConfig.conference = 0;
    ValidationConfig.message_file[0] = '\0';
  }
}
