// Fuzz target: the door's reading of its configuration file (ReadConfigFile): the first
// five lines, the COMn= device lines, then the drop file of the BBS type on line 1. The
// input is the configuration file, "\n--\n", the drop file (written under every format's
// name). Line 2, the drop file's directory, is kept inside the scratch directory: it
// becomes that directory, a slash and line 2 with all but letters, digits and '_'
// removed, so long and missing directories still come up. Either the start-up ends with
// its error or it goes on; every text global and device path ends inside its field.
#include <cstring>
#include <string>

#include "door/globals.h"
#include "door/serial.h"
#include "door/startup.h"
#include "fuzz/support/fuzz_env.h"
#include "tests/unit/door/startup_support.h"

namespace {

const char *const kDropFiles[] = {"TRIBBS.SYS",  "DOOR.SYS",  "DOOR32.SYS",  "DORINFO1.DEF", "CALLINFO.BBS",
                                  "SFDOORS.DAT", "CHAIN.TXT", "PCBOARD.SYS", "USERS"};

std::string Confined(const std::string &line) {
  std::string kept;
  for (char c : line) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') kept += c;
  }
  return FuzzDir() + "/" + kept;
}

// Line 2 of the configuration replaced by its confined form.
std::string WithConfinedLine2(const std::string &config) {
  size_t first = config.find('\n');
  if (first == std::string::npos) return config;
  size_t second = config.find('\n', first + 1);
  std::string line = config.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  std::string rest = second == std::string::npos ? "" : config.substr(second);
  return config.substr(0, first + 1) + Confined(line) + rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  FuzzParts parts(data, size, 2);
  std::string config = FuzzWriteFile("door.cfg", WithConfinedLine2(parts.part[0]));
  const std::string &drop = parts.part[parts.count - 1];
  for (const char *name : kDropFiles) FuzzWriteFile(name, drop);

  ResetDoorGlobals();
  char program[] = "fernwick";
  std::string argument = config;
  char *argv[] = {program, argument.data(), nullptr};
  DoorArgc = 2;
  DoorArgv = argv;
  FuzzStartupErrorsThrow(true);
  try {
    ReadConfigFile();
  } catch (const StartupEnded &) {
  }
  FuzzStartupErrorsThrow(false);
  if (gfile) {
    fclose(gfile);
    gfile = nullptr;
  }
  for (const char *text : {TDUserName, TDCityState, TDPhoneNumber, TDBBSName, TDSysopName, TDAlias, doorfilepath}) {
    FUZZ_CHECK(strnlen(text, kDoorStringSize) < kDoorStringSize, "a text global runs past its field");
  }
  FUZZ_CHECK(strnlen(gfilename, kDoorLineSize) < kDoorLineSize, "gfilename runs past its field");
  for (int port = 1; port <= 4; ++port) {
    FUZZ_CHECK(strnlen(CommDevicePath(port), kCommDevicePathSize) < kCommDevicePathSize,
               "COM%d's device runs past its field", port);
  }
  DoorArgv = nullptr;
  DoorArgc = 0;
  return 0;
}
