// NODE.DAT, one node's modem settings: the record layout, its write rule and the
// Initialize that creates a missing file and numbers the node in SYSDAT1.DAT (sysdat.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct NODEDATA {
  char ModemInit[81];
  char Unnamed81[5];
  char ModemReset[16];
  char ModemAnswer[16];
  char ModemOnHook[16];
  char ModemOffHook[16];
  char Unnamed150[9];  // a date, NN/NN/NN
  int16_t NodeNumber;
  int16_t Unnamed161[6];
  uint8_t NotUsed173[2];
  int32_t Unnamed175;
  uint8_t Flags[10];  // bits 0-10 carried through, 11-79 reserved
  uint8_t Reserved[3907];
};
#pragma pack(pop)

static_assert(sizeof(NODEDATA) == 4096);
static_assert(offsetof(NODEDATA, Unnamed81) == 81);
static_assert(offsetof(NODEDATA, ModemReset) == 86);
static_assert(offsetof(NODEDATA, ModemAnswer) == 102);
static_assert(offsetof(NODEDATA, ModemOnHook) == 118);
static_assert(offsetof(NODEDATA, ModemOffHook) == 134);
static_assert(offsetof(NODEDATA, Unnamed150) == 150);
static_assert(offsetof(NODEDATA, NodeNumber) == 159);
static_assert(offsetof(NODEDATA, Unnamed161) == 161);
static_assert(offsetof(NODEDATA, NotUsed173) == 173);
static_assert(offsetof(NODEDATA, Unnamed175) == 175);
static_assert(offsetof(NODEDATA, Flags) == 179);
static_assert(offsetof(NODEDATA, Reserved) == 189);

void ApplyWriteRule(NODEDATA &record);

struct NODE_DAT : DATAFILE<NODEDATA> {
  void Open();
  // Creates a missing NODE.DAT, numbering the node as the next of SYSDAT1.DAT's nodes.
  void Initialize();
  ~NODE_DAT() { Close(); }
};

extern NODE_DAT TBNode_Dat;
