// SYSDAT1.DAT and SYSDAT2.DAT: write rules, the defaults of a new installation, and the
// read and update of SYSDAT1.DAT's record 1 that start-up and the message poster use.
#include "bbsdata/sysdat.h"

#include <cstring>

#include "bbsdata/fieldtext.h"
#include "bbsdata/fileio.h"

namespace {

const char *const ArchiverDefaults[7][2] = {{"PKZIP.EXE -a -ex %F", "PKUNZIP.EXE -o %F"},
                                            {"ARJ.EXE a %F", "ARJ.EXE e %F"},
                                            {"LHA.EXE a /m %F", "LHA.EXE e %F"},
                                            {"PAK.EXE a /c %F", "PAK.EXE e %F"},
                                            {"PAK.EXE a %F", "PAK.EXE e %F"},
                                            {"PKZIP.EXE -a -ex %F", "PKUNZIP.EXE -o %F"},
                                            {"RAR.EXE a %F", "RAR.EXE e %F"}};

}  // namespace

void ApplyWriteRule(SYSDAT1DATA &record) {
  ZeroBits(record.Flags, 19, 10);
  std::memset(record.Reserved, 0, sizeof record.Reserved);
}

void ApplyWriteRule(SYSDAT2DATA &record) { std::memset(record.Reserved, 0, sizeof record.Reserved); }

void SYSDAT1_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<SYSDAT1DATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, "SYSDAT1.DAT"));
}

void SYSDAT2_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<SYSDAT2DATA>::Open(TBMakePathName(path, TBNodesMainDirectory, "SYSDAT2.DAT"));
}

void SYSDAT1_DAT::Initialize() {
  char path[kDosPathSize];
  if (TBFileExist(TBMakePathName(path, TBNode1sMainDirectory, "SYSDAT1.DAT"))) return;
  std::memset(&Data, 0, sizeof Data);
  SetField(Data.BBSName, "Unnamed BBS");
  SetField(Data.SysopName, "Joe Sysop");
  SetField(Data.DefaultArchiveType, "ZIP");
  SetField(Data.VirusScanCommand, "SCAN.EXE %F /ALL /NOMEM");
  for (int slot = 0; slot < 7; ++slot) {
    SetField(Data.Archivers[slot].ArchiverAddCommand, ArchiverDefaults[slot][0]);
    SetField(Data.Archivers[slot].ArchiverExtractCommand, ArchiverDefaults[slot][1]);
  }
  SetField(Data.Unnamed1418, "01/01/90");
  Data.DailyTimeLimit = 60;
  const int16_t settings[9] = {5, 60, 100, 10, 60, 1, 0, 0, 0};
  std::memcpy(Data.Unnamed1439, settings, sizeof settings);
  Data.Flags[0] = 0x19;  // bits 0, 3 and 4
  Open();
  ApplyWriteRule(Data);
  Write(1);
  Close();
}

void SYSDAT2_DAT::Initialize() {
  char path[kDosPathSize];
  if (TBFileExist(TBMakePathName(path, TBNodesMainDirectory, "SYSDAT2.DAT"))) return;
  std::memset(&Data, 0, sizeof Data);
  // The backslash is added even after one the directory already ends with: that is the
  // value the BBS itself writes.
  size_t length = std::strlen(TBNodesMainDirectory);
  if (length > sizeof Data.MainDirectory - 2) length = sizeof Data.MainDirectory - 2;
  std::memcpy(Data.MainDirectory, TBNodesMainDirectory, length);
  Data.MainDirectory[length] = '\\';
  Open();
  ApplyWriteRule(Data);
  Write(1);
  Close();
}

bool ReadSysDat1() {
  TBSysDat1_Dat.Open();
  TBSysDat1_Dat.CheckIt(1);
  // Only a replaced error routine returns here; a missing record 1 could never be read.
  bool present = TBSysDat1_Dat.Length() >= 1;
  if (present) TBSysDat1_Dat.Read(1);
  TBSysDat1_Dat.Close();
  return present;
}

void WriteSysDat1() {
  TBSysDat1_Dat.Open();
  ApplyWriteRule(TBSysDat1_Dat.Data);
  TBSysDat1_Dat.Write(1);
  TBSysDat1_Dat.Close();
}

void CountPostedMessage() {
  // Read, counted and written under one lock: two nodes posting at once both count.
  TBSysDat1_Dat.Open();
  TBSysDat1_Dat.CheckIt(1);
  if (TBSysDat1_Dat.Length() >= 1) {
    TBLeaveLocked = 1;
    TBSysDat1_Dat.Read(1);
    TBSysDat1_Dat.Data.TotalMessages = static_cast<int16_t>(TBSysDat1_Dat.Data.TotalMessages + 1);
    ApplyWriteRule(TBSysDat1_Dat.Data);
    TBSysDat1_Dat.Write(1);
  }
  TBSysDat1_Dat.Close();
}
