// DOORS.TMP in the current node's NWORK directory: record access only, the BBS alone
// gives the bytes a meaning.
#pragma once
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

struct DOORSTMPDATA {
  uint8_t NotInterpreted[42];
};
static_assert(sizeof(DOORSTMPDATA) == 42);

struct DOORS_TMP : DATAFILE<DOORSTMPDATA> {
  void Open();
  ~DOORS_TMP() { Close(); }
};

extern DOORS_TMP TBDoors_Tmp;
