// NETWORK.DAT, the BBS's network settings under node 1's MWORK directory: record access
// only, the BBS alone gives the bytes a meaning.
#pragma once
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

struct NETWORKDATA {
  uint8_t NotInterpreted[256];
};
static_assert(sizeof(NETWORKDATA) == 256);

struct NETWORK_DAT : DATAFILE<NETWORKDATA> {
  void Open();
  ~NETWORK_DAT() { Close(); }
};

extern NETWORK_DAT TBNetwork_Dat;
