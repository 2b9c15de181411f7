// The set-up check's parts, each adding its findings to the report (app/setup_check.h):
// the start-up replayed (setup_start.cpp), the configuration's settings and the data
// set, locks and files it names (setup_files.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "door/hostcaller.h"

class SetupReport;
class ConfigurationRead;

// What the door's start-up read, handed back from the child that read it.
struct StartFacts {
  bool read = false;
  bool local_logon = false;
  char drop_file[256] = "";          // as the door names it
  char drop_file_on_disk[256] = "";  // the file that name resolves to
  char drop_directory[81] = "";
  char user_name[81] = "", alias[81] = "";
  int16_t level = 0, minutes = 0, node = 0, ansi = 0, serial_port = 0, fossil = 0, irq = 0;
  int32_t baud = 0, locked_baud = 0;
  HostCallerSettings host;
  char com_device[256] = "";
  int device_kind = -1;  // LineDeviceKind of com_device, -1 for none
};

// Runs the start-up's reading of argv; false (with the door's own message as a FAIL)
// when the door would stop there. config_path: the configuration file the door reads.
bool ReplayStart(int argc, char **argv, StartFacts &facts, std::string &config_path, SetupReport &report);
// The drop file's fields and the caller's channel, console and filters.
void ReportStart(const StartFacts &facts, const std::string &type, SetupReport &report);

// The configuration: its fixed lines, every setting given or left at its default, lines
// not understood, settings that contradict each other or the start-up (facts may be
// null when the start-up could not be read).
void ReportConfiguration(const char *path, const ConfigurationRead &read, const StartFacts *facts, SetupReport &report);
// The data files, their locks, the audit file and the report directory.
void ReportDataSet(const ConfigurationRead &read, SetupReport &report);
// Who the door lets in, as started.
void ReportAccess(const ConfigurationRead &read, const StartFacts *facts, SetupReport &report);
