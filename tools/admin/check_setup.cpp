// The admin tool's way into the set-up check (see check_setup.h): the same report and
// status as `fernwick CONFIG ... --check`, from the same code.
#include "tools/admin/check_setup.h"

#include <cstdio>
#include <cstring>

#include "app/setup_check.h"

int CheckSetup(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: fernwick-admin %s\n"
          "  Says what the door would do when started with this command line, without starting\n"
          "  it: the configuration, the drop file, the caller's channel, the data files and their\n"
          "  locks, the audit file and the report directory, who may get in. A line per finding,\n"
          "  marked ok, warn or FAIL, then the verdict. Writes nothing. Status 0: a session would\n"
          "  start; 1: the door would stop; 2: a usage error.\n",
          kCheckSetupUsage);
      return 0;
    }
  }
  TakeCheckSwitch(argc, argv);
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: fernwick-admin %s\n", kCheckSetupUsage);
    return 2;
  }
  return RunSetupCheck(argc, argv, stdout);
}
