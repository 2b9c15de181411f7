// The files TBInitialize opens, looked for before it runs (see present.h).
#include "tools/admin/present.h"

#include <cstdio>
#include <string>

#include "bbsdata/fileio.h"

bool DataSetFilesPresent(const AdminConfig &config, const char *command) {
  static const char *const kFiles[] = {
      "SYSDAT1.DAT",      "MWORK\\MCONF.DAT", "MWORK\\FAREA.DAT", "MWORK\\USERS.DAT",
      "MWORK\\USERS.SPM", "MWORK\\USERS.SPF", "MWORK\\USERS.IDX", "MWORK\\ALIAS.IDX",
  };
  bool present = true;
  for (const char *file : kFiles) {
    char path[kDosPathSize];
    if (TBFileExist(TBMakePathName(path, config.node1.c_str(), file))) continue;
    std::string shown = path;
    for (char &c : shown)
      if (c == '\\') c = '/';
    std::fprintf(stderr, "fernwick-admin %s: %s is missing\n", command, shown.c_str());
    present = false;
  }
  return present;
}
