// The configuration file as the start-up reads it (door/settings.h): the first five
// lines, the COMn= lines naming each port's device and the host's settings, then the drop
// file of the BBS type (door/dropfiles.cpp) or the local logon. The scanner reads the
// whole file again for its own settings.
#include <cstring>

#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/serial.h"
#include "door/settings.h"
#include "door/startfile.h"
#include "door/startup.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/stdout.h"

namespace {

void UpperCase(char *text) {
  for (; *text; ++text) *text = UpperCaseAscii(*text);
}

// The start-up reads lines of up to 255 characters; the rest of a longer one is dropped.
class StartupLines : public ConfigLines {
 public:
  bool Next(int, std::string &line) override {
    char text[kDoorLineSize];
    if (!ReadTextLine(gfile, text, sizeof text)) return false;
    line = text;
    return true;
  }
};

// COM1= .. COM4= name the ports' devices for the serial driver; the host's settings go
// to door/hostcaller.h.
void ApplySettings(const ConfigurationRead &config) {
  for (int port = 1; port <= 4; ++port) {
    if (config.Given(kComPortSettings[port - 1])) SetCommDevice(port, config.Text(kComPortSettings[port - 1]));
  }
  ApplyHostSettings(config);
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
  // Upper-cased as DOS names are, in a copy: the arguments stay as the host gave them
  // (ps shows them). The resolver still looks for the spelling written.
  PlatformRememberSpelling(DoorArgv[1]);
  CopyToField(gfilename, sizeof gfilename, DoorArgv[1]);
  UpperCase(gfilename);
  gfile = OpenStartupFile();
  if (!gfile) StartupError(" ERROR: Unable to open file: %s!\a\a\n", ShownFileName());

  ConfigurationRead config;
  StartupLines lines;
  ReadConfigurationLines(lines, config);
  fclose(gfile);
  gfile = nullptr;
  // Lines 1-5 are the start-up's; a sixth is the scanner's to miss.
  if (config.fixed.size() < 5) StartupError(" Error reading file: %s!\n\a\a", ShownFileName());
  char type[kDoorLineSize];
  CopyToField(type, sizeof type, config.fixed[0].c_str());
  const char *drop_directory = HostCaller.drop_directory[0] ? HostCaller.drop_directory : config.fixed[1].c_str();
  CopyToField(doorfilepath, sizeof doorfilepath, drop_directory);
  CopyToField(TDBBSName, sizeof TDBBSName, config.fixed[2].c_str());
  CopyToField(TDSysopName, sizeof TDSysopName, config.fixed[3].c_str());
  TDLockedBaudRate = DecimalValue(config.fixed[4].c_str());
  ApplySettings(config);
  KeepMessagesOffCaller();  // STDIO=Y: a drop file's problem is no longer the caller's to read

  if (DoorArgc > 2) {
    char second[kDoorLineSize];
    CopyToField(second, sizeof second, DoorArgv[2]);
    UpperCase(second);
    if (strcmp(second, "LOCAL") == 0) {
      KeepConsoleOffCaller();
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
      KeepConsoleOffCaller();
      return;
    }
  }
  StartupError(" Invalid BBS type %s!\a\a\n", type);
}
