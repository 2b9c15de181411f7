// DOOR32.SYS, the drop file today's hosts write: eleven lines, each checked, and a file
// that is not what it should be stopped with its line, what it held and what was
// expected. Comm type 0 is a local logon unless the caller is on standard I/O, 1 the
// serial port COM1, 2 the telnet socket whose descriptor line 2 gives (door/hostcaller.h)
// unless a switch has put the caller elsewhere.
#include <cstdint>
#include <cstring>

#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/startfile.h"
#include "door/startup.h"
#include "platform/ascii.h"

namespace {

constexpr int kLines = 11;

const char *const kExpected[kLines] = {
    "the comm type (0 local, 1 serial, 2 telnet)",
    "the comm or socket handle (a number, -1 for none)",
    "the baud rate (a number)",
    "the BBS software's name",
    "the user's record number",
    "the user's real name",
    "the user's handle",
    "the security level (a number)",
    "the minutes left (a number)",
    "the emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics)",
    "the node number",
};

char lines[kLines][kDoorLineSize];

[[noreturn]] void Malformed(int line) {
  StartupError(" ERROR: %s line %d holds \"%s\", expected %s!\a\a\n", ShownFileName(), line, lines[line - 1],
               kExpected[line - 1]);
}

// The line as a whole number (blanks around it allowed), or the file's error; a number
// beyond low .. high is the nearer bound.
int32_t Number(int line, int32_t low = INT32_MIN, int32_t high = INT32_MAX) {
  const char *p = lines[line - 1];
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-' || *p == '+') ++p;
  const char *digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (p == digits || *p != '\0') Malformed(line);
  return ClampedDecimal(lines[line - 1], low, high);
}

int32_t NumberIn(int line, int32_t low, int32_t high) {
  int32_t value = Number(line);
  if (value < low || value > high) Malformed(line);
  return value;
}

}  // namespace

void ReadDoor32Sys() {
  gfile = OpenDropFile("DOOR32.SYS");
  for (int line = 1; line <= kLines; ++line) {
    if (!ReadTextLine(gfile, lines[line - 1], sizeof lines[line - 1])) {
      fclose(gfile);
      gfile = nullptr;
      StartupError(" ERROR: %s ends before line %d, %s!\a\a\n", ShownFileName(), line, kExpected[line - 1]);
    }
  }
  fclose(gfile);
  gfile = nullptr;

  int32_t comm = NumberIn(1, 0, 2);
  int32_t handle = Number(2);
  int32_t rate = NumberIn(3, 0, 0x7FFFFFFF);
  Number(5);
  // Past the 16-bit fields (a host that writes seconds as minutes) the largest is kept.
  auto level = static_cast<int16_t>(Number(8, INT16_MIN, INT16_MAX));
  auto minutes = static_cast<int16_t>(Number(9, INT16_MIN, INT16_MAX));
  int32_t emulation = NumberIn(10, 0, 4);
  int32_t node = NumberIn(11, 0, 32767);
  // Under standard I/O a host writes comm type 2 with no handle as readily as type 0.
  bool socket_named = HostCaller.socket_switch || HostCaller.stdio;
  if (comm == 2 && handle < 0 && !socket_named) {
    StartupError(
        " ERROR: %s line 2 holds \"%s\": comm type 2 (telnet) needs the socket's descriptor there, or"
        " --stdio or -H N on the command line!\a\a\n",
        ShownFileName(), lines[1]);
  }

  TrimSpaces(lines[5]);
  TrimSpaces(lines[6]);
  // A host that keeps no real names writes an empty line 6: the handle stands in.
  CopyToField(TDUserName, sizeof TDUserName, lines[5][0] ? lines[5] : lines[6]);
  CopyToField(TDAlias, sizeof TDAlias, lines[6][0] ? lines[6] : lines[5]);
  TDSecurityLevel = level;
  TDMinutesLeft = minutes;
  TDAnsiColor = emulation != 0 ? 1 : 0;
  if (node != 0) TDNode = static_cast<int16_t>(node);
  TDBaudRate = rate;
  switch (comm) {
    case 0:
      if (!HostCallerActive()) TDBaudRate = 0;  // a local logon
      break;
    case 1:
      TDSerialPort = 1;
      break;
    default:
      if (!socket_named) HostCaller.socket = handle;
      break;
  }
}
