// The editing tests' BBS (see editing_fixture.h).
#include "tests/unit/app/editing_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/config.h"
#include "app/editor.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"

// Builds a small BBS on disk and in the global tables before each editing test, and closes it
// afterwards. The data files come first, then both name indexes are filled from the same user
// list, then the system record and validation settings get known values, with user 3 left current.
// The helpers reach the files through their own streams, so a test sees what is on disk and not
// what a table's buffer holds.
EditingTest::EditingTest() {
  TBCheckForShareExe();
  std::filesystem::create_directories(dir + "DISPLAY");
  WriteConferences(4, {2, 4});
  WriteFileAreas(20, {5, 7});
  users = {MakeUser({.name = "Joe Sysop", .alias = "Boss", .level = 255}),
           MakeUser({.name = "Ann Lee", .alias = "Annie", .level = 20}),
           MakeUser({.name = "Bob Ray", .alias = "Zed", .password = "Secret", .level = 10})};
  users[2].Logons = 7;
  users[2].TimeLeftToday = 20;
  users[2].UploadedFiles = 3;
  users[2].UploadedKbytes = 300;
  std::strcpy(users[2].LastCall, "12/21/26 10:00");
  users[2].CallsToday = 2;
  users[2].FilesToday = 1;
  users[2].KbytesToday = 100;
  users[2].Reserved468[0] = 0x5A;  // any write of the record clears it
  WriteUsers(users);
  TBUsers_Idx.Open(0);
  TBAlias_Idx.Open(1);
  for (int i = 0; i < 3; ++i) {
    // User numbers start at 1, so users[2] is entered as user 3.
    TBUsers_Idx.Insert(users[i].Name, i + 1);
    TBAlias_Idx.Insert(users[i].Alias, i + 1);
  }
  TBSysDat1_Dat.Initialize();
  ReadSysDat1();
  std::strcpy(TBSysDat1_Dat.Data.SysopName, "Joe Sysop");
  TBSysDat1_Dat.Data.DailyTimeLimit = 60;
  WriteSysDat1();
  ValidationConfig.conference = 0;
  ValidationConfig.message_file[0] = '\0';
  ValidationConfig.level = -1;
  ValidationConfig.up_files = 0;
  ValidationConfig.up_kbytes = 0;
  ValidationConfig.time = -1;
  ValidationConfig.zap = false;
  Editing.changed = false;
  CurrentUser = 3;
}

// The tables and the share and lock settings are globals that outlive the fixture, so the next
// test would inherit whatever stayed open or set here.
EditingTest::~EditingTest() {
  TBUsers_Idx.Close();
  TBAlias_Idx.Close();
  TBSysDat1_Dat.Close();
  TBMconf_Dat.Close();
  TBMnnnn_Hdr.Close();
  IsShare = 0;
  TBLeaveLocked = 0;
}

USERSDATA EditingTest::FileUser(int number) {
  std::string bytes = FileBytes("MWORK/USERS.DAT");
  USERSDATA user;
  std::memset(&user, 0, sizeof user);
  size_t offset = static_cast<size_t>(number - 1) * sizeof user;
  // A record that is not wholly inside the file comes back as all zero bytes.
  if (offset + sizeof user <= bytes.size()) std::memcpy(&user, bytes.data() + offset, sizeof user);
  return user;
}

void EditingTest::PutFileUser(int number, const USERSDATA &user) {
  // Opening for input and output together keeps the existing records; output alone would empty the
  // file.
  std::fstream file(dir + "MWORK/USERS.DAT", std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(number - 1) * static_cast<std::streamoff>(sizeof user));
  file.write(reinterpret_cast<const char *>(&user), sizeof user);
}

std::string EditingTest::FileBytes(const std::string &relative) {
  std::ifstream in(dir + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> EditingTest::UsergramTemporaries() {
  std::vector<std::string> names;
  std::error_code error;
  // Given an error code, the iterator yields an empty list for a missing directory instead of
  // throwing.
  for (const auto &entry : std::filesystem::directory_iterator(dir + "DISPLAY", error)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".$$$") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int32_t EditingTest::IndexedUser(int which, const std::string &name) {
  USERS_IDX &index = which == 0 ? TBUsers_Idx : TBAlias_Idx;
  // The number comes from the entry the search leaves in Data, so it is read only after a hit.
  return index.Search(name.c_str()) != 0 ? index.Data.UserNumber : 0;
}
