// Writing the configuration file (six fixed lines, then KEY=value settings) and
// TRIBBS.SYS (nineteen lines, CR LF as the BBS writes them under DOS).
#include "tools/mkbbs/doorfiles.h"

#include <fstream>

#include "door/settings.h"

// Writes the two text files a door starts from: its configuration, and the drop file describing
// one call. The two writers share no state and can run in either order. Each replaces the file at
// its path, streams the lines in fixed order, and reports failure only through the result after
// closing.
bool WriteDoorConfig(const std::string &path, const DoorConfig &config) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The first six lines are known by position alone, so an empty name still has to take up its
  // line.
  out << "TRIBBS\n"
      << config.DropDirectory << "\n"
      << config.BBSName << "\n"
      << config.SysopName << "\n"
      << "0\n"
      << "Fernwick user database door\n"
      << SettingKey(Setting::Node1) << config.Node1Directory << "\n";
  // Conference 0 leaves out CONF and MESS together, since the validate command refuses a
  // configuration with only one of them.
  if (config.WelcomeConference != 0) {
    out << SettingKey(Setting::Conf) << config.WelcomeConference << "\n"
        << SettingKey(Setting::Mess) << config.WelcomeText << "\n"
        << SettingKey(Setting::Level) << "30\n"
        << SettingKey(Setting::Time) << "60\n"
        << SettingKey(Setting::UpFiles) << "5\n"
        << SettingKey(Setting::UpKb) << "500\n"
        << SettingKey(Setting::Zap) << "Y\n";
  }
  out << SettingKey(Setting::Com1) << config.ComDevice << "\n";
  // Closing flushes the buffer, so a full disk may show only here; the stream is tested
  // afterwards.
  out.close();
  return static_cast<bool>(out);
}

bool WriteTribbsSys(const std::string &path, const DropCall &call) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Binary mode translates nothing, so the CR is written out.
  const char *crlf = "\r\n";
  const char *yes = "Y", *no = "N";
  out << call.UserNumber << crlf                    // 1 the user's record number
      << call.UserName << crlf                      // 2
      << crlf                                       // 3 the password: not repeated here
      << call.SecurityLevel << crlf                 // 4
      << no << crlf                                 // 5 expert mode
      << (call.Ansi ? yes : no) << crlf             // 6
      << call.MinutesLeft << crlf                   // 7
      << call.PhoneNumber << crlf                   // 8
      << call.CityState << crlf                     // 9
      << call.Birthday << crlf                      // 10
      << call.Node << crlf                          // 11
      << call.SerialPort << crlf                    // 12
      << call.BaudRate << crlf                      // 13
      << call.BaudRate << crlf                      // 14 the rate the port is locked at
      << (call.BaudRate ? yes : no) << crlf         // 15 hardware flow control
      << (call.ErrorCorrecting ? yes : no) << crlf  // 16
      << yes << crlf                                // 17 registered
      << call.BBSName << crlf                       // 18
      << call.Alias << crlf;                        // 19
  out.close();
  return static_cast<bool>(out);
}
