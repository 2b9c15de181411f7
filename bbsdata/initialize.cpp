// TBInitialize: what the data files need before the first user is read.
#include "bbsdata/initialize.h"

#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"

// Takes each area count from the length of a file opened just for that, then leaves the user files
// and name indexes open.
int16_t TBNumberOfMessageAreas;
int16_t TBNumberOfFileAreas;

void TBInitialize() {
  TBCheckForShareExe();
  ReadSysDat1();
  TBMconf_Dat.Open();
  TBNumberOfMessageAreas = static_cast<int16_t>(TBMconf_Dat.Length());
  TBMconf_Dat.Close();
  TBFarea_Dat.Open();
  TBNumberOfFileAreas = static_cast<int16_t>(TBFarea_Dat.Length());
  TBFarea_Dat.Close();
  // These stay open; both counts, the matrix widths, are already set before any matrix is used.
  TBUsers_Dat.Open();
  TBUsers_Spm.Open();
  TBUsers_Spf.Open();
  TBUsers_Idx.Open(0);
  TBAlias_Idx.Open(1);
  ArmExitHook();
}
