// The files TBInitialize opens, looked for before it runs (see present.h).
#include "tools/admin/present.h"

#include <cstdio>
#include <string>

#include "bbsdata/fileio.h"
#include "bbsdata/startfiles.h"

// Tests the path of each file in kStartFiles under node1 and carries on past a missing one, so
// that one run names them all.
bool DataSetFilesPresent(const AdminConfig &config, const char *command) {
  bool present = true;
  for (const StartFile &file : kStartFiles) {
    char path[kDosPathSize];
    if (TBFileExist(TBMakePathName(path, config.node1.c_str(), file.name))) continue;
    std::string shown = path;
    // Changes only the copy for the message; the test above used the path as built.
    for (char &c : shown)
      if (c == '\\') c = '/';
    std::fprintf(stderr, "fernwick-admin %s: %s is missing\n", command, shown.c_str());
    present = false;
  }
  return present;
}
