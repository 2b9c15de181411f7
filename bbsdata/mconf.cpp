// MCONF.DAT: where it lies and its write rule.
#include "bbsdata/mconf.h"

#include <cstring>

#include "bbsdata/fileio.h"

void ApplyWriteRule(MCONFDATA &record) {
  ZeroBits(record.Flags, 8, 10);
  std::memset(record.Reserved, 0, sizeof record.Reserved);
}

void MCONF_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<MCONFDATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\MCONF.DAT"));
}
