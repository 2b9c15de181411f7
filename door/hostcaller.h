// The caller as today's BBS hosts hand it over, instead of on a COM port: on the door's
// standard input and output, or on an inherited TCP socket; with telnet and the caller's
// character set filtered on the way (door/filtered_line.h). The command-line switches and
// configuration settings that say so are read here; the serial driver (door/serial.h)
// opens the caller through OpenHostCaller when one of them is chosen.
#pragma once
#include <cstdint>

#include "door/caller_charset.h"
#include "door/globals.h"

class ConfigurationRead;

struct HostCallerSettings {
  bool stdio = false;                                  // --stdio, STDIO=Y: the caller is on stdin and stdout
  int socket = -1;                                     // -H N, -SOCKET N, DOOR32.SYS comm type 2: the caller's socket
  bool socket_switch = false;                          // the socket came from the command line, which wins
  bool telnet = false;                                 // --telnet, TELNET=Y: telnet on stdio (always on a socket)
  CallerCharset charset = kCallerCharsets[0].charset;  // --charset wins over CHARSET=
  bool charset_switch = false;
  char console[kDoorLineSize] = "";           // CONSOLE=: the sysop's terminal under stdio
  char drop_directory[kDoorStringSize] = "";  // -D: in place of configuration line 2
  int16_t node = 0;                           // -N: the node where the drop file has none
};
extern HostCallerSettings HostCaller;

// Takes the switches out of the command line, which keeps its other arguments in order.
// A switch without its value, or with one it cannot use, is a start-up error.
void TakeHostSwitches(int &argc, char **argv);
// The host's settings of the configuration file (STDIO=, TELNET=, CHARSET=, CONSOLE=),
// under the switches given. A CHARSET= it cannot use is an error.
void ApplyHostSettings(const ConfigurationRead &config);

// The caller is on standard I/O or a socket rather than a COM port.
bool HostCallerActive();
// Under standard I/O the start-up's messages go to standard error from the moment that is
// known (the switches read, then the settings), as standard output is the caller's.
void KeepMessagesOffCaller();
// When the caller is on standard I/O, or on a socket while standard input is no terminal,
// the sysop's console leaves stdin and stdout: for the terminal of CONSOLE=, or for none.
// Called once the configuration and the drop file are read (the drop file may name the
// socket), before the console is first used.
void KeepConsoleOffCaller();
// Opens the caller's line and makes it the line the serial driver uses; a start-up error
// when the descriptors are not there.
void OpenHostCaller();
// CHARSET=AUTO, --charset auto: asks the caller's terminal (door/probe.h) and settles on
// UTF-8 or CP437 for the rest of the call; CP437 when it does not answer. Once the line
// is open, before anything is sent to the caller.
void SettleCallerCharset();
// The door is ending before it could serve the caller (a start-up error, a data file that
// fails before the first screen): one line tells the caller, who would otherwise see the
// call end with nothing said; the sysop has the message. On the caller's line once it is
// open, else on the host's socket or standard output.
void TellCallerDoorCannotStart();
