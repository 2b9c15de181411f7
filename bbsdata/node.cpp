// NODE.DAT: its write rule and the defaults written when a node's file is created.
#include "bbsdata/node.h"

#include <cstring>

#include "bbsdata/fieldtext.h"
#include "bbsdata/fileio.h"
#include "bbsdata/sysdat.h"

void ApplyWriteRule(NODEDATA &record) {
  ZeroBits(record.Flags, 11, 10);
  std::memset(record.Reserved, 0, sizeof record.Reserved);
}

void NODE_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<NODEDATA>::Open(TBMakePathName(path, TBNodesMainDirectory, "NODE.DAT"));
}

void NODE_DAT::Initialize() {
  char path[kDosPathSize];
  if (TBFileExist(TBMakePathName(path, TBNodesMainDirectory, "NODE.DAT"))) return;
  std::memset(&Data, 0, sizeof Data);
  SetField(Data.ModemInit, "ATS0=0Q0E0M0V1H0S2=43X1^M");
  SetField(Data.Unnamed81, "ARQ");
  SetField(Data.ModemReset, "ATZ^M");
  SetField(Data.ModemAnswer, "ATA^M");
  SetField(Data.ModemOnHook, "ATH0^M");
  SetField(Data.ModemOffHook, "ATH1^M");

  // The node's number is the node count after this node is counted. No lock spans the
  // read and the write: two nodes created at once may take the same number.
  if (!ReadSysDat1()) return;
  TBSysDat1_Dat.Data.NumberOfNodes = static_cast<int16_t>(TBSysDat1_Dat.Data.NumberOfNodes + 1);
  WriteSysDat1();

  Data.NodeNumber = TBSysDat1_Dat.Data.NumberOfNodes;
  const int16_t settings[6] = {1, 5, 1, 0, 3, 0};
  std::memcpy(Data.Unnamed161, settings, sizeof settings);
  Data.Unnamed175 = 2400;
  SetField(Data.Unnamed150, "01/01/90");
  Data.Flags[0] = 0x20;  // bit 5
  Open();
  ApplyWriteRule(Data);
  Write(1);
  Close();
}
