// The DOS path resolver against a directory tree of lower- and mixed-case names.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

TEST(ResolvePath, MapsDosPathsOntoTheFilesOnDisk) {
  TempDir dir;
  dir.Write("bbs/mwork/users.dat", "u");
  dir.Write("bbs/Conf/Mixed.Dat", "m");
  dir.Write("bbs/both/USERS.IDX", "upper");
  dir.Write("bbs/both/users.idx", "lower");
  std::string root = dir.path;  // absolute, so "C:" + root is a DOS-style absolute path
  struct Case {
    std::string dos, linux;
  } cases[] = {
      {"C:" + root + "\\BBS\\MWORK\\USERS.DAT", root + "/bbs/mwork/users.dat"},
      {root + "/BBS/mwork\\Users.Dat", root + "/bbs/mwork/users.dat"},
      {root + "\\\\BBS\\\\MWORK\\\\USERS.DAT", root + "/bbs/mwork/users.dat"},
      {root + "\\BBS\\CONF\\MIXED.DAT", root + "/bbs/Conf/Mixed.Dat"},
      // An exact match wins; of two other matches the first in byte order is taken.
      {root + "\\BBS\\BOTH\\Users.Idx", root + "/bbs/both/USERS.IDX"},
      {root + "\\bbs\\both\\users.idx", root + "/bbs/both/users.idx"},
      {root + "\\BBS\\BOTH\\USERS.IDX", root + "/bbs/both/USERS.IDX"},
      // A new file keeps the name as given; so does everything under a missing directory.
      {root + "\\BBS\\MWORK\\NEW.DAT", root + "/bbs/mwork/NEW.DAT"},
      {root + "\\BBS\\NWORK\\DOORS.TMP", root + "/bbs/NWORK/DOORS.TMP"},
      {"C:" + root + "\\BBS\\", root + "/bbs/"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(PlatformResolvePath(c.dos.c_str()), c.linux) << c.dos;
}
