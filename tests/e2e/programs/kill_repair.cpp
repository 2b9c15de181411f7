// kill_repair CONFIG [N]: fernwick-admin's repair-index alone, for the kill-point test:
// with N, the process is killed by SIGKILL at the Nth system call of the repair; without,
// it runs to the end and prints, on its last line, how many calls the repair made.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/syscalls.h"
#include "tools/admin/dataset.h"
#include "tools/admin/repair.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kill_repair CONFIG [N]\n");
    return 2;
  }
  AdminConfig config;
  std::string error;
  if (!ReadAdminConfig(argv[1], config, error)) {
    std::fprintf(stderr, "kill_repair: %s\n", error.c_str());
    return 2;
  }
  OpenDataSet(config);
  std::fflush(stdout);
  PlatformClearFaults();
  if (argc == 3) PlatformKillAtCall(std::atoll(argv[2]));
  int status = RepairIndexes(false);
  std::printf("%lld\n", static_cast<long long>(PlatformTotalCalls()));
  return status;
}
