// The set-up check's start-up findings: the door's own reading of the configuration's
// first lines, its COMn= and host settings and the drop file, run in a child process so
// that a start-up error ends only the child and its message is the door's own; then
// the drop file's fields and the caller's channel as the door would use them.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/setup_check.h"
#include "app/setup_parts.h"
#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/serial.h"
#include "door/settings.h"
#include "door/startfile.h"
#include "door/startup.h"
#include "platform/ascii.h"
#include "platform/line.h"
#include "platform/paths.h"
#include "platform/setup_probe.h"
#include "platform/stdout.h"

namespace {

// Replays the door's start-up in a child process and turns what it found into report lines.
// ReplayStart runs ReplayInChild, which sends back two blocks of raw bytes, the configuration's
// path and then StartFacts, while a start-up error's message comes back as text. The parent splits
// the blocks by their fixed sizes, so the order of sending and the sizes must agree on both sides.
// ReportStart belongs after a ReplayStart that returned true, as only then are the facts filled
// in; it picks the local, host or COM branch from the rate and the host's settings.
constexpr size_t kConfigPathSize = 256;

struct ReplayArguments {
  int argc;
  char **argv;
};

void WriteToStandardOutput(const char *text, size_t length) { fwrite(text, 1, length, stdout); }

// Runs in the child, so the globals read below after ReadStartFiles are the child's own; the
// parent learns of them only through PlatformChildReport.
void ReplayInChild(void *context) {
  auto *arguments = static_cast<ReplayArguments *>(context);
  SetStdOutSink(WriteToStandardOutput);
  int argc = arguments->argc;
  char **argv = arguments->argv;
  // The host's switches are taken first, so that argv[1] below is the configuration and
  // DoorArgv[2] the word after it even when switches were given.
  TakeHostSwitches(argc, argv);
  char config[kConfigPathSize] = "";
  if (argc > 1) CopyToField(config, sizeof config, argv[1]);
  // The path goes out before ReadStartFiles, which may end the child; the parent then still knows
  // which configuration was meant. The whole buffer is sent, not just its text, because the parent
  // cuts at kConfigPathSize.
  PlatformChildReport(config, sizeof config);
  DoorArgc = argc;
  DoorArgv = argv;
  ReadStartFiles();

  StartFacts facts;
  facts.read = true;
  facts.local_logon = DoorArgc > 2 && SameIgnoringCase(DoorArgv[2], "LOCAL");
  CopyToField(facts.drop_file, sizeof facts.drop_file, gfilename);
  std::string on_disk = PlatformResolvePath(gfilename);
  CopyToField(facts.drop_file_on_disk, sizeof facts.drop_file_on_disk, on_disk.empty() ? gfilename : on_disk.c_str());
  CopyToField(facts.drop_directory, sizeof facts.drop_directory, doorfilepath);
  CopyToField(facts.user_name, sizeof facts.user_name, TDUserName);
  CopyToField(facts.alias, sizeof facts.alias, TDAlias);
  facts.level = TDSecurityLevel;
  facts.minutes = TDMinutesLeft;
  facts.node = TDNode;
  facts.ansi = TDAnsiColor;
  facts.serial_port = TDSerialPort;
  facts.fossil = TDFOSSIL;
  facts.irq = TDNonStandardIRQ;
  facts.baud = TDBaudRate;
  facts.locked_baud = TDLockedBaudRate;
  facts.host = HostCaller;
  CopyToField(facts.com_device, sizeof facts.com_device, CommDevicePath(TDSerialPort));
  // -1 stands for a port without a device path; ReportComChannel reports it like a missing device.
  facts.device_kind = *facts.com_device ? static_cast<int>(PlatformLineDeviceKind(facts.com_device)) : -1;
  PlatformChildReport(&facts, sizeof facts);
}

// The door's message without its 0xFE, bells and line end.
std::string Plain(const std::string &text) {
  std::string plain;
  for (char c : text) {
    // Both sides are plain char, so the 0xFE test holds whether char is signed or not. Dropping
    // the carriage return leaves one space for a CR LF pair: 0xFE, " ERROR: x!", CR, LF comes out
    // as "ERROR: x!" after the trimming.
    if (c == '\a' || c == '\r' || c == '\xFE') continue;
    plain += c == '\n' ? ' ' : c;
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  while (!plain.empty() && plain.front() == ' ') plain.erase(0, 1);
  return plain;
}

void ReportDropFile(const StartFacts &facts, const std::string &type, SetupReport &report) {
  const char *area = "drop file";
  if (facts.local_logon) {
    report.Ok(area, "none read: LOCAL on the command line is a local logon, the door asks the sysop's name");
    return;
  }
  std::string why = "line 1 of the configuration says " + type + "; its directory comes from " +
                    (facts.host.drop_directory[0] ? "-D" : "line 2 of the configuration");
  report.Ok(area, std::string(facts.drop_file_on_disk) + " (" + why + ")");
  report.Ok(area, "user \"" + std::string(facts.user_name) + "\", alias \"" + facts.alias + "\", security level " +
                      std::to_string(facts.level) + ", " + std::to_string(facts.minutes) + " minutes left, node " +
                      std::to_string(facts.node) + (facts.ansi ? ", ANSI" : ", no ANSI"));
  if (facts.minutes <= 0) report.Warn(area, "no minutes left: the door ends at once with \"time has expired\"");
  // Rate 0 is tested before the host's channel, in the same order as in ReportStart, so both agree
  // on a local call even when a socket is set.
  if (facts.baud == 0) {
    report.Ok(area, "rate 0: a local call, nothing goes to a caller's line");
  } else if (facts.host.socket >= 0 || facts.host.stdio) {
    report.Ok(area, "rate " + std::to_string(facts.baud) + " (the caller comes from the host, not a COM port)");
  } else {
    report.Ok(area, "COM" + std::to_string(facts.serial_port) + " at " + std::to_string(facts.baud) +
                        (facts.locked_baud ? ", port locked at " + std::to_string(facts.locked_baud) : ""));
  }
}

void ReportHostChannel(const StartFacts &facts, SetupReport &report) {
  const char *area = "caller";
  // A descriptor of 0 or more means a socket, and it wins over standard I/O when both are set.
  // Telnet is then on whatever the telnet setting says.
  bool socket = facts.host.socket >= 0;
  bool telnet = socket || facts.host.telnet;
  std::string filters = std::string(telnet ? "telnet on" : "no telnet") + ", characters sent as " +
                        CallerCharsetOf(facts.host.charset).shown;
  if (socket) {
    int fd = facts.host.socket;
    DescriptorFacts d = PlatformDescriptorFacts(fd);
    std::string named = std::string("socket descriptor ") + std::to_string(fd) +
                        (facts.host.socket_switch ? " (from the command line)" : " (from DOOR32.SYS line 2)");
    // The tests run from open to socket to connected, so the first condition that does not hold is
    // the one reported.
    if (!d.open) {
      report.Fail(area, named + ": ERROR: Socket descriptor " + std::to_string(fd) +
                            " is not open! Start the door from the host that accepted the call.");
    } else if (!d.socket) {
      report.Fail(area, named + ": ERROR: Descriptor " + std::to_string(fd) + " is not a socket!");
    } else if (!d.connected) {
      report.Fail(area, named + " is a socket but not connected to a caller");
    } else {
      report.Ok(area, named + ", connected to " + (d.peer.empty() ? "a caller" : d.peer) + "; " + filters);
    }
    // Stands outside the chain above, so it is added even when the descriptor failed a test.
    if (fd == 0 || fd == 1) {
      report.Ok(area, "the caller's socket is standard I/O (inetd's hand-off): the local console never reads it");
    }
  } else {
    DescriptorFacts in = PlatformDescriptorFacts(0), out = PlatformDescriptorFacts(1);
    if (!in.open || !out.open) {
      report.Fail(area, "standard I/O: ERROR: Standard input or output is closed!");
    } else {
      // Only standard input is examined for its kind, and a terminal is named before a socket or a
      // pipe. A plain file is none of the three and gets the warning.
      if (in.terminal || in.socket || in.fifo) {
        std::string kind = in.terminal ? "a terminal (the host's pseudo-terminal)" : in.socket ? "a socket" : "pipes";
        report.Ok(area, "standard I/O on " + kind + "; " + filters);
      } else {
        report.Warn(area, "standard input is no terminal, pipe or socket: nothing a caller types can reach the door");
      }
      if (in.terminal && PlatformTerminalIsUtf8(0) && facts.host.charset == CallerCharset::Utf8) {
        report.Warn(area,
                    "the host's terminal is set for UTF-8 and the door converts to UTF-8 too: a host that converts "
                    "its door's output shows the caller every character twice converted; use " +
                        SettingKey(Setting::Charset) + "CP437 there");
      }
    }
  }
  // The sysop's console is looked at here only when standard output carries the caller; with a
  // socket this part is left out.
  if (facts.host.stdio && !socket) {
    if (facts.host.console[0]) {
      DeviceFacts console = PlatformProbeDevice(facts.host.console);
      if (!console.opened || !console.terminal) {
        report.Fail("console", std::string("ERROR: Unable to open the console terminal ") + facts.host.console + "!");
      } else {
        report.Ok("console", std::string("the sysop's screen and keys on ") + console.file.path + " (" +
                                 SettingKey(Setting::Console) + ")");
      }
    } else {
      report.Ok("console",
                "standard output is the caller's; no sysop screen (" + SettingKey(Setting::Console) + " names none)");
    }
  }
}

void ReportComChannel(const StartFacts &facts, SetupReport &report) {
  const char *area = "caller";
  std::string port = "COM" + std::to_string(facts.serial_port);
  std::string device = facts.com_device;
  auto kind = static_cast<LineDeviceKind>(facts.device_kind);
  // The sign is tested first, so -1 counts as missing without being compared as a device kind.
  if (facts.device_kind < 0 || kind == LineDeviceKind::Missing) {
    report.Fail(area, "ERROR: " + port + " device " + device + " not found! Name the device with " + port + "=");
    return;
  }
  if (kind == LineDeviceKind::Unusable) {
    report.Fail(area, "ERROR: " + port + " device " + device + " is not a serial line!");
    return;
  }
  DeviceFacts d = PlatformProbeDevice(device.c_str());
  if (!d.opened) {
    report.Fail(area, "ERROR: Unable to open " + port + " device " + device + "! (" + std::strerror(d.error) + ")");
    return;
  }
  std::string driver = facts.fossil ? "the tty driver" : "the direct UART driver";
  report.Ok(area, port + " on " + d.file.path + ", through " + driver);
  // Carrier is reported only where the probe could tell it; otherwise nothing is said, rather than
  // claiming there is none.
  if (d.carrier_known) {
    if (d.carrier) report.Ok(area, port + " has carrier now");
    else report.Warn(area, port + " has no carrier now: the door ends at once unless a caller is on the line");
  }
  if (!PlatformDescriptorFacts(1).terminal) {
    report.Warn("console", "standard output is not a terminal: the sysop's screen is not shown anywhere");
  } else {
    report.Ok("console", "the sysop's screen on this terminal");
  }
}

}  // namespace

bool ReplayStart(int argc, char **argv, StartFacts &facts, std::string &config_path, SetupReport &report) {
  std::string text, bytes;
  ReplayArguments arguments{argc, argv};
  // A local logon asks for a name: the child is given one, and nothing else reads it.
  int status = PlatformRunInChild(ReplayInChild, &arguments, "Sysop\n", text, bytes);
  // At least 256 bytes mean the path block arrived whole. With StartFacts behind it, the erase
  // leaves exactly sizeof facts bytes; when the child ended inside ReadStartFiles it leaves none.
  if (bytes.size() >= kConfigPathSize) {
    config_path.assign(bytes.data(), strnlen(bytes.data(), kConfigPathSize));
    bytes.erase(0, kConfigPathSize);
  } else {
    config_path = argv[1];  // the switches could not be read: the first argument, as a guess
  }
  // Both conditions are needed: a child may end with status 0 before it sends the facts, and a
  // short block must not be copied.
  if (status != 0 || bytes.size() != sizeof facts) {
    std::string message = Plain(text);
    report.Fail("start-up", message.empty() ? "the start-up could not be read (status " + std::to_string(status) + ")"
                                            : message + " (the door stops here)");
    return false;
  }
  // Valid only while StartFacts is trivially copyable; a std::string or pointer member would carry
  // addresses from the child's memory.
  std::memcpy(static_cast<void *>(&facts), bytes.data(), sizeof facts);
  return true;
}

void ReportStart(const StartFacts &facts, const std::string &type, SetupReport &report) {
  ReportDropFile(facts, type, report);
  if (facts.baud == 0) {
    report.Ok("caller", "local: the session runs on this console alone");
    if (!PlatformDescriptorFacts(1).terminal) {
      report.Warn("console", "standard output is not a terminal: a local session has no screen to run on");
    }
  } else if (facts.host.socket >= 0 || facts.host.stdio) {
    ReportHostChannel(facts, report);
  } else {
    ReportComChannel(facts, report);
  }
}
