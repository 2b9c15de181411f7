// The events files in the current node's NWORK directory, named by the caller (such as
// EVENTS.DAT): record access only, the BBS alone gives the bytes a meaning.
#pragma once
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

struct EVENTSDATA {
  uint8_t NotInterpreted[256];
};
static_assert(sizeof(EVENTSDATA) == 256);

struct EVENTS_DAT : DATAFILE<EVENTSDATA> {
  void Open(const char *name);
  ~EVENTS_DAT() { Close(); }
};

extern EVENTS_DAT TBEvents_Dat;
