// Where FAREA.DAT, NETWORK.DAT, DOORS.TMP and the events files lie: the records this
// system passes through without interpreting (and FAREA.DAT, which it only reads).
// WHOSON.DAT, which has operations of its own, is in whoson.cpp.
#include <cstdio>

#include "bbsdata/doorstmp.h"
#include "bbsdata/events.h"
#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/network.h"

void FAREA_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<FAREADATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\FAREA.DAT"));
}

void NETWORK_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<NETWORKDATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\NETWORK.DAT"));
}

void DOORS_TMP::Open() {
  char path[kDosPathSize];
  DATAFILE<DOORSTMPDATA>::Open(TBMakePathName(path, TBNodesMainDirectory, "NWORK\\DOORS.TMP"));
}

void EVENTS_DAT::Open(const char *name) {
  char relative[kDosPathSize];
  std::snprintf(relative, sizeof relative, "NWORK\\%s", name);
  char path[kDosPathSize];
  DATAFILE<EVENTSDATA>::Open(TBMakePathName(path, TBNodesMainDirectory, relative));
}
