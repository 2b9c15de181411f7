// The command line's summary and version (see usage.h). The arguments themselves are
// read by the door runtime (door/startup.h); the configuration's format is the README's.
#include "app/usage.h"

#include <cstring>

#include "app/state.h"

void PrintUsageLine(FILE *stream) {
  fputs("Usage: fernwick CONFIG [LOCAL | IRQ]\n", stream);
}

void PrintUsage(FILE *stream) {
  PrintUsageLine(stream);
  fputs("\n"
        "A sysop's user-database door for TRIBBS: search, browse, edit, report on users.\n"
        "\n"
        "  CONFIG            the configuration file: the BBS type, the drop file's\n"
        "                    directory, BBS name, sysop, locked rate, a reserved line,\n"
        "                    then NAME=value settings\n"
        "  LOCAL             a local logon: the sysop's name is asked, no drop file read\n"
        "  IRQ               0-15, the port's non-standard IRQ (direct UART only)\n"
        "  -h, --help        this summary;  --version  the version\n"
        "\n"
        "The configuration file, its settings and the drop files are described in\n"
        "README.md, which comes with the door.\n",
        stream);
}

void PrintVersion(FILE *stream) { fprintf(stream, "%s\n", ProgramTitle); }

int InformationRequest(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return 1;
    if (strcmp(argv[i], "--version") == 0) return 2;
  }
  return 0;
}
