// SYSDAT1.DAT (the BBS-wide settings) and SYSDAT2.DAT (one node's main directory): the
// record layouts, their write rules and the Initialize that creates a missing file with
// its defaults. NODE.DAT lives in node.h; TBInitialize, which reads SYSDAT1.DAT at
// start-up, in initialize.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbsdata/datafile.h"
#include "platform/host.h"

#pragma pack(push, 1)
struct SYSDAT1ARCHIVER {
  char ArchiverAddCommand[81];
  char ArchiverExtractCommand[81];
};

struct SYSDAT1DATA {
  uint8_t NotUsed0[81];
  char BBSName[41];
  char SysopName[61];
  char DefaultArchiveType[4];
  char Unnamed187[16];
  char VirusScanCommand[81];
  SYSDAT1ARCHIVER Archivers[7];  // slots 1..7 at index 0..6
  char Unnamed1418[9];           // a date, NN/NN/NN
  int16_t NumberOfNodes;
  int16_t Unnamed1429;
  int16_t TotalMessages;
  int16_t Unnamed1433;
  int16_t Unnamed1435;
  int16_t DailyTimeLimit;
  int16_t Unnamed1439[9];
  int32_t Unnamed1457;
  uint8_t Flags[10];  // bits 0-18 carried through, 19-79 reserved
  uint8_t Reserved[2625];
};

struct SYSDAT2DATA {
  char MainDirectory[81];
  uint8_t Reserved[175];
};
#pragma pack(pop)

static_assert(sizeof(SYSDAT1ARCHIVER) == 162);
static_assert(sizeof(SYSDAT1DATA) == 4096);
static_assert(offsetof(SYSDAT1DATA, BBSName) == 81);
static_assert(offsetof(SYSDAT1DATA, SysopName) == 122);
static_assert(offsetof(SYSDAT1DATA, DefaultArchiveType) == 183);
static_assert(offsetof(SYSDAT1DATA, Unnamed187) == 187);
static_assert(offsetof(SYSDAT1DATA, VirusScanCommand) == 203);
static_assert(offsetof(SYSDAT1DATA, Archivers) == 284);
static_assert(offsetof(SYSDAT1DATA, Unnamed1418) == 1418);
static_assert(offsetof(SYSDAT1DATA, NumberOfNodes) == 1427);
static_assert(offsetof(SYSDAT1DATA, Unnamed1429) == 1429);
static_assert(offsetof(SYSDAT1DATA, TotalMessages) == 1431);
static_assert(offsetof(SYSDAT1DATA, Unnamed1433) == 1433);
static_assert(offsetof(SYSDAT1DATA, Unnamed1435) == 1435);
static_assert(offsetof(SYSDAT1DATA, DailyTimeLimit) == 1437);
static_assert(offsetof(SYSDAT1DATA, Unnamed1439) == 1439);
static_assert(offsetof(SYSDAT1DATA, Unnamed1457) == 1457);
static_assert(offsetof(SYSDAT1DATA, Flags) == 1461);
static_assert(offsetof(SYSDAT1DATA, Reserved) == 1471);
static_assert(sizeof(SYSDAT2DATA) == 256);
static_assert(offsetof(SYSDAT2DATA, Reserved) == 81);

// Write rules, applied to a record just before it is written: reserved bits and bytes
// cleared, everything else as read.
void ApplyWriteRule(SYSDAT1DATA &record);
void ApplyWriteRule(SYSDAT2DATA &record);

struct SYSDAT1_DAT : DATAFILE<SYSDAT1DATA> {
  void Open();
  // Creates a missing SYSDAT1.DAT with its one default record; an existing one is left.
  void Initialize();
  ~SYSDAT1_DAT() { Close(); }
};

struct SYSDAT2_DAT : DATAFILE<SYSDAT2DATA> {
  void Open();
  void Initialize();
  ~SYSDAT2_DAT() { Close(); }
};

extern SYSDAT1_DAT TBSysDat1_Dat;
extern SYSDAT2_DAT TBSysDat2_Dat;

// SYSDAT1.DAT record 1 into TBSysDat1_Dat (the file closed again): false, after the
// error routine has had its say, when the file has no record 1.
bool ReadSysDat1();
// TBSysDat1_Dat's record back as record 1, under its write rule.
void WriteSysDat1();
// One more posted message in SYSDAT1.DAT's TotalMessages (16 bits, wrapping as the BBS's).
void CountPostedMessage();
