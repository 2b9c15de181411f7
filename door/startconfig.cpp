// The configuration file as the start-up reads it: the first five lines, the COMn= lines
// naming each port's device, then the drop file of the BBS type (door/dropfiles.cpp) or
// the local logon. The scanner reads the whole file again for its own settings.
#include <cstring>

#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/serial.h"
#include "door/startfile.h"
#include "door/startup.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/stdout.h"

namespace {

void UpperCase(char *text) {
  for (; *text; ++text) *text = UpperCaseAscii(*text);
}

// Removes the blanks and tabs a settings value may carry at its end.
void TrimLineEnd(char *text) {
  size_t length = strlen(text);
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) text[--length] = '\0';
}

// Settings lines follow the six fixed lines up to the end of the file or the first empty
// line; COM1= .. COM4= (case as written) name the ports' devices for the serial driver,
// the last one given wins; the host's settings go to door/hostcaller.h.
void ReadSettings() {
  char line[kDoorLineSize];
  if (!ReadTextLine(gfile, line, sizeof line)) return;  // line 6, not used
  while (ReadTextLine(gfile, line, sizeof line)) {
    TrimLineEnd(line);
    if (line[0] == '\0') return;
    if (ApplyHostSetting(line)) continue;
    if (strncmp(line, "COM", 3) == 0 && line[3] >= '1' && line[3] <= '4' && line[4] == '=') {
      SetCommDevice(line[3] - '0', line + 5);
    }
  }
}

void LocalLogon() {
  StdOut("\xFE Local Logon\n");
  do {
    StdOut("\xFE Please enter your name: ");
    // With the console's input gone no name can ever come: stop asking.
    if (!StdInReadLine(TDUserName, sizeof TDUserName)) {
      StartupError(" ERROR: No name given for the local logon!\a\a\n");
    }
  } while (TDUserName[0] == '\0');
  CopyToField(TDAlias, sizeof TDAlias, TDUserName);
}

struct BbsType {
  const char *keyword;
  void (*reader)();
};

const BbsType kBbsTypes[] = {
    {"GAP", ReadDoorSys},    {"PCB", ReadPcboardSys},   {"SF", ReadSfdoorsDat}, {"RBBS", ReadDorinfo1Def},
    {"WC", ReadCallinfoBbs}, {"TRIBBS", ReadTribbsSys}, {"WWIV", ReadChainTxt}, {"DOOR32", ReadDoor32Sys},
};

// A host's caller needs a rate for the door to talk to it at all; a drop file written
// for a stdio door often says 0.
constexpr int32_t kHostCallerRate = 38400;

}  // namespace

void ReadConfigFile() {
  if (DoorArgc < 2) StartupError(" ERROR: Config file name not specified on command line!\a\a\n");
  // Upper-cased as DOS names are; the resolver still looks for the spelling written.
  PlatformRememberSpelling(DoorArgv[1]);
  UpperCase(DoorArgv[1]);
  CopyToField(gfilename, sizeof gfilename, DoorArgv[1]);
  gfile = OpenStartupFile();
  if (!gfile) StartupError(" ERROR: Unable to open file: %s!\a\a\n", gfilename);

  char type[kDoorLineSize];
  ReadFileLine();
  CopyToField(type, sizeof type, gline);
  ReadFileLine();
  CopyToField(doorfilepath, sizeof doorfilepath, HostCaller.drop_directory[0] ? HostCaller.drop_directory : gline);
  ReadFileLine();
  CopyToField(TDBBSName, sizeof TDBBSName, gline);
  ReadFileLine();
  CopyToField(TDSysopName, sizeof TDSysopName, gline);
  ReadFileLine();
  TDLockedBaudRate = DecimalValue(gline);
  ReadSettings();
  fclose(gfile);
  gfile = nullptr;
  KeepConsoleOffCaller();  // STDIO=Y: a drop file's problem is no longer the caller's to read

  if (DoorArgc > 2) {
    char second[kDoorLineSize];
    CopyToField(second, sizeof second, DoorArgv[2]);
    UpperCase(second);
    if (strcmp(second, "LOCAL") == 0) {
      LocalLogon();
      return;
    }
  }

  size_t length = strlen(doorfilepath);
  // A full 80-character path has no room left for the backslash; it stays as given.
  if ((length == 0 || doorfilepath[length - 1] != '\\') && length + 1 < sizeof doorfilepath) {
    doorfilepath[length] = '\\';
    doorfilepath[length + 1] = '\0';
  }
  PlatformRememberSpelling(doorfilepath);
  UpperCase(doorfilepath);
  UpperCase(type);
  if (HostCaller.node != 0) TDNode = HostCaller.node;  // a drop file's own node wins
  for (const BbsType &bbs : kBbsTypes) {
    if (strcmp(type, bbs.keyword) == 0) {
      bbs.reader();
      if (HostCallerActive() && TDBaudRate == 0) TDBaudRate = kHostCallerRate;
      return;
    }
  }
  StartupError(" Invalid BBS type %s!\a\a\n", type);
}
