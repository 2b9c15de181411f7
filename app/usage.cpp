// The command line's summary and version (see usage.h). The arguments themselves are
// read by the door runtime (door/startup.h, the host's switches door/hostcaller.h); the
// settings listed are the settings table's (door/settings.h).
#include "app/usage.h"

#include <cstring>
#include <string>

#include "app/state.h"
#include "door/caller_charset.h"
#include "door/settings.h"

// Prints the door's help, version and settings list to a given stream, and looks through the
// command line for a request for them. InformationRequest prints nothing itself: its number tells
// whoever asks which text is wanted. PrintUsage is put together from PrintUsageLine, its own text
// and PrintSettings, so a change to either smaller function shows in the full summary too. No
// state is kept between calls.
void PrintUsageLine(FILE *stream) {
  fputs(
      "Usage: fernwick CONFIG [LOCAL | IRQ] [--stdio] [--telnet] [-H N] [--charset C]\n"
      "                [-D DIR] [-N NODE]\n",
      stream);
}

void PrintUsage(FILE *stream) {
  PrintUsageLine(stream);
  fputs(
      "\n"
      "A sysop's user-database door for TRIBBS: search, browse, edit, report on users.\n"
      "\n"
      "  CONFIG            the configuration file: BBS type (TRIBBS or DOOR32), the\n"
      "                    drop file's directory, BBS name, sysop, locked rate, a line\n"
      "                    not used, then NAME=value settings\n"
      "  LOCAL             a local logon: the sysop's name is asked, no drop file read\n"
      "  IRQ               0-15, the port's non-standard IRQ (direct UART only)\n",
      stream);
  // This part is formatted because the setting names and charset words come from functions; each
  // temporary string lives until the call returns, so its c_str() stays valid.
  fprintf(stream,
          "  --stdio           the caller is on standard input and output (%sY)\n"
          "  -H N, -SOCKET N   the caller is on the inherited TCP socket descriptor N\n"
          "  --telnet          telnet on standard I/O, as always on a socket (%sY)\n"
          "  --charset C       the caller's characters: %s (%s)\n",
          SettingKey(Setting::Stdio).c_str(), SettingKey(Setting::Telnet).c_str(),
          CallerCharsetSwitchWords(" (default)").c_str(), SettingKey(Setting::Charset).c_str());
  fputs(
      "  -D DIR            the drop file's directory instead of configuration line 2\n"
      "  -N NODE           the node number where the drop file gives none\n"
      "  --check           start nothing: say what the door would do with this command\n"
      "                    line and why it would stop (status 0 start, 1 stop, 2 usage)\n"
      "  -h, --help        this summary;  --version  the version\n",
      stream);
  PrintSettings(stream);
  fputs(
      "\n"
      "The configuration file, its settings and the drop files are described in\n"
      "README.md, which comes with the door; docs/hosts.md has a recipe for each\n"
      "BBS host.\n",
      stream);
}

void PrintSettings(FILE *stream) {
  fputs("\nSettings, NAME=value lines after line 6 of CONFIG (not given: the default):\n", stream);
  // The line goes through %s, so a percent sign in a help text is printed, not taken as a format.
  for (const std::string &line : SettingsHelpLines()) fprintf(stream, "%s\n", line.c_str());
}

void PrintVersion(FILE *stream) { fprintf(stream, "%s\n", ProgramTitle); }

int InformationRequest(int argc, char **argv) {
  // Starts after the program's name, and the first match decides: "fernwick --version -h" gives 2.
  // The comparison is exact, so --HELP gives 0.
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return 1;
    if (strcmp(argv[i], "--version") == 0) return 2;
  }
  return 0;
}
