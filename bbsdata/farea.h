// FAREA.DAT, the list of file areas: the record layout. This system only reads it (the
// area's name and its private flag); users' rights to the areas are in users.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct FAREADATA {
  char Name[1262];  // the name, NUL-terminated, then data of the BBS's own
  uint8_t Flags;    // bit 0 Private
  uint8_t NotInterpreted[2833];
};
#pragma pack(pop)

static_assert(sizeof(FAREADATA) == 4096);
static_assert(offsetof(FAREADATA, Flags) == 1262);
static_assert(offsetof(FAREADATA, NotInterpreted) == 1263);

constexpr uint8_t kFareaPrivate = 0x01;

struct FAREA_DAT : DATAFILE<FAREADATA> {
  void Open();
  ~FAREA_DAT() { Close(); }
};

extern FAREA_DAT TBFarea_Dat;
