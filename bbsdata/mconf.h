// MCONF.DAT, the list of message conferences: the record layout and its write rule.
// The conferences' headers and texts are in message.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct MCONFDATA {
  char Name[47];
  int32_t HighMessageNumber;
  uint8_t NotUsed51[2];
  uint8_t Flags[10];  // bit 1 Private; bits 0-7 carried through, 8-79 reserved
  uint8_t Reserved[961];
};
#pragma pack(pop)

static_assert(sizeof(MCONFDATA) == 1024);
static_assert(offsetof(MCONFDATA, HighMessageNumber) == 47);
static_assert(offsetof(MCONFDATA, NotUsed51) == 51);
static_assert(offsetof(MCONFDATA, Flags) == 53);
static_assert(offsetof(MCONFDATA, Reserved) == 63);

constexpr uint8_t kMconfPrivate = 0x02;  // in Flags[0]

void ApplyWriteRule(MCONFDATA &record);

struct MCONF_DAT : DATAFILE<MCONFDATA> {
  void Open();
  ~MCONF_DAT() { Close(); }
};

extern MCONF_DAT TBMconf_Dat;
