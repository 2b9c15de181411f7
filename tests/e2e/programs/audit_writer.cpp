// audit_writer FILE NODE COUNT: a door's audit trail alone, for the test of several nodes
// appending to one file at once: COUNT lines (usergrams sent to users 1, 2, ...) as node
// NODE, each through the door's own append under the file's lock.
#include <cstdio>
#include <cstdlib>

#include "app/audit.h"
#include "app/config.h"
#include "app/text.h"
#include "bbsdata/fileio.h"
#include "door/globals.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: audit_writer FILE NODE COUNT\n");
    return 2;
  }
  CopyBounded(AuditPath, argv[1], AuditPathSize);
  TDNode = static_cast<int16_t>(std::atoi(argv[2]));
  std::snprintf(TDUserName, sizeof TDUserName, "Sysop \"%d\"", TDNode);
  TBCheckForShareExe();
  for (int user = 1, count = std::atoi(argv[3]); user <= count; ++user) AuditUsergramSent(static_cast<int16_t>(user));
  return 0;
}
