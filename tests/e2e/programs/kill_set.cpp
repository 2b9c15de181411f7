// kill_set CONFIG N|- ARGS...: fernwick-admin's set alone, for the kill sweep: with N, the
// process is killed by SIGKILL at the Nth system call from the start of the command;
// with -, it runs to the end and prints, on its last line, how many calls it made.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "tools/admin/dataset.h"
#include "tools/admin/set.h"

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kill_set CONFIG N|- ARGS...\n");
    return 2;
  }
  AdminConfig config;
  std::string error;
  if (!ReadAdminConfig(argv[1], config, error)) {
    std::fprintf(stderr, "kill_set: %s\n", error.c_str());
    return 2;
  }
  std::vector<std::string> args(argv + 3, argv + argc);
  std::fflush(stdout);
  PlatformClearFaults();
  if (std::string(argv[2]) != "-") PlatformKillAtCall(std::atoll(argv[2]));
  int status = SetUsers(config, args);
  std::printf("%lld\n", static_cast<long long>(PlatformTotalCalls()));
  return status;
}
