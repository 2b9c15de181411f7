// The text files of the generated installation that are not records: the door's
// configuration file and the TRIBBS.SYS drop file the BBS leaves for a call.
#pragma once
#include <cstdint>
#include <string>

struct DoorConfig {
  std::string DropDirectory;  // holds TRIBBS.SYS; given with a trailing slash
  std::string BBSName, SysopName;
  std::string Node1Directory;     // node 1's main directory, without a trailing separator
  std::string ComDevice;          // the device COM1 stands for
  int16_t WelcomeConference = 0;  // 0: no validation message
  std::string WelcomeText;        // the validation message's text file
};

struct DropCall {
  int32_t UserNumber = 1;
  std::string UserName, Alias, PhoneNumber, CityState, Birthday, BBSName;
  int16_t SecurityLevel = 0, MinutesLeft = 60, Node = 1, SerialPort = 0;
  int32_t BaudRate = 0;  // 0: the sysop at the local console
  bool Ansi = true, ErrorCorrecting = false;
};

// Both return false when the file cannot be written.
bool WriteDoorConfig(const std::string &path, const DoorConfig &config);
bool WriteTribbsSys(const std::string &path, const DropCall &call);
