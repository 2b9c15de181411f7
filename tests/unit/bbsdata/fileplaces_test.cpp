// Where each file object of the data set opens its file: under node 1's main directory
// (directly or in MWORK) or under the current node's (directly or in NWORK), with the
// conference number written in four digits.
#include <gtest/gtest.h>

#include "bbsdata/fileio.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

TEST(FilePlaces, EachObjectOpensItsOwnFile) {
  BbsDir node1;
  BbsDir node2;  // the current node: its own main directory
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", node1.root.c_str());
  struct Case {
    void (*open)();
    const BbsDir *dir;
    const char *relative;
  };
  const Case cases[] = {
      {[] { TBSysDat1_Dat.Open(); }, &node1, "SYSDAT1.DAT"},
      {[] { TBSysDat2_Dat.Open(); }, &node2, "SYSDAT2.DAT"},
      {[] { TBNode_Dat.Open(); }, &node2, "NODE.DAT"},
      {[] { TBUsers_Idx.Open(0); }, &node1, "MWORK/USERS.IDX"},
      {[] { TBAlias_Idx.Open(1); }, &node1, "MWORK/ALIAS.IDX"},
      {[] { TBMconf_Dat.Open(); }, &node1, "MWORK/MCONF.DAT"},
      {[] { TBNetwork_Dat.Open(); }, &node1, "MWORK/NETWORK.DAT"},
      {[] { TBMnnnn_Hdr.Open(12); }, &node1, "MWORK/M0012.HDR"},
      {[] { TBFarea_Dat.Open(); }, &node1, "MWORK/FAREA.DAT"},
      {[] { TBDoors_Tmp.Open(); }, &node2, "NWORK/DOORS.TMP"},
      {[] { TBWhoson_Dat.Open(); }, &node1, "MWORK/WHOSON.DAT"},
      {[] { TBEvents_Dat.Open("EVENTS.DAT"); }, &node2, "NWORK/EVENTS.DAT"},
      {[] { fsclose(TBOpenMnnnnTxt(12, "TXT")); }, &node1, "MWORK/M0012.TXT"},
  };
  for (const Case &c : cases) {
    c.open();
    EXPECT_TRUE(std::filesystem::exists(c.dir->Path(c.relative))) << c.relative;
  }
  size_t files = 0;
  for (const BbsDir *dir : {&node1, &node2})
    for (auto &entry : std::filesystem::recursive_directory_iterator(dir->root)) files += entry.is_regular_file();
  EXPECT_EQ(files, sizeof cases / sizeof cases[0]);  // nothing else, and nothing twice

  TBUsers_Idx.Close();
  TBUsers_Idx.Open(2);  // no such index: nothing opened
  EXPECT_EQ(TBUsers_Idx.IsOpen, 0);
  CloseDataFiles();
}

}  // namespace
