// Saving against a record that changed underneath: another process updates the user
// while the editor holds it, and the save keeps both the other's and the operator's
// changes; counters the validation added to are added to the file's value.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "app/editor.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "bbsdata/fileio.h"
#include "bbsdata/users.h"
#include "tests/unit/app/editing_fixture.h"

namespace {
using SaveUserTest = EditingTest;

// What a node of the BBS does at a logon: the record read, counted and written under its
// lock, here from a process of its own with its own descriptor.
void LogonInAnotherProcess(int16_t user, int16_t logons) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TBUsers_Dat.Close();  // the parent's descriptor (and its locks) stay the parent's
    TBUsers_Dat.Open();
    TBLeaveLocked = 1;
    TBUsers_Dat.Read(user);
    TBUsers_Dat.Data.Logons = logons;
    std::strcpy(TBUsers_Dat.Data.LastCall, "12/22/26 12:00");
    TBApplyWriteRule(TBUsers_Dat.Data);
    TBUsers_Dat.Write(user);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Load() {
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  std::strcpy(LoadedName, TBUsers_Dat.Data.Name);
  std::strcpy(LoadedAlias, TBUsers_Dat.Data.Alias);
  ForgetUserChanges();
}
}  // namespace

TEST_F(SaveUserTest, AnotherNodesUpdateSurvivesTheSave) {
  Load();
  TBUsers_Dat.Data.SecurityLevel = 99;  // the operator's edit, on screen
  NoteUserChange(&TBUsers_Dat.Data.SecurityLevel, sizeof(int16_t));
  TBSetBit(TBUsers_Dat.Data.Flags, USERS_LockedOut, true);
  NoteUserFlagChange(USERS_LockedOut);

  LogonInAnotherProcess(3, 8);
  USERSDATA meanwhile = FileUser(3);
  meanwhile.Flags[0] |= 0x80;  // the other node also set a flag bit beside ours
  PutFileUser(3, meanwhile);

  SaveUser();
  USERSDATA saved = FileUser(3);
  EXPECT_EQ(saved.SecurityLevel, 99);
  EXPECT_EQ(saved.Logons, 8);
  EXPECT_STREQ(saved.LastCall, "12/22/26 12:00");
  EXPECT_EQ(saved.Flags[0], 0x81);
  EXPECT_EQ(std::memcmp(&TBUsers_Dat.Data, &saved, sizeof saved), 0) << "the buffer holds what was written";
  EXPECT_TRUE(UserChangesEmpty());
}

TEST_F(SaveUserTest, AdditionsGoOntoTheFileValueAndASetValueWins) {
  Load();
  AddToUserCounter(TBUsers_Dat.Data.UploadedFiles, 10);     // 3 + 10 on screen
  AddToUserCounter(TBUsers_Dat.Data.UploadedKbytes, 1000);  // then typed over
  TBUsers_Dat.Data.UploadedKbytes = 5;
  NoteUserChange(&TBUsers_Dat.Data.UploadedKbytes, sizeof(int32_t));
  EXPECT_EQ(TBUsers_Dat.Data.UploadedFiles, 13);

  USERSDATA meanwhile = FileUser(3);
  meanwhile.UploadedFiles = 4;  // the user uploaded a file at another node
  meanwhile.UploadedKbytes = 350;
  PutFileUser(3, meanwhile);
  SaveUser();
  EXPECT_EQ(FileUser(3).UploadedFiles, 14);
  EXPECT_EQ(FileUser(3).UploadedKbytes, 5);
}

TEST_F(SaveUserTest, TheSaveWaitsForAnotherHoldersLock) {
  Load();
  TBUsers_Dat.Data.SecurityLevel = 77;
  NoteUserChange(&TBUsers_Dat.Data.SecurityLevel, sizeof(int16_t));
  // Another descriptor holds the record, as a node in the middle of its own update; it
  // lets go during the save's first retry pause.
  static FSFILE *other = nullptr;
  other = fsopen((dir + "MWORK/USERS.DAT").c_str(), "r+b", SH_DENYNO);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(TBHoldRange(other, 2 * 1024, 1024));
  clock.on_delay = [](FakeClock &) {
    if (other != nullptr) {
      TBReleaseRange(other);
      fsclose(other);
      other = nullptr;
    }
  };
  SaveUser();
  clock.on_delay = nullptr;
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(FileUser(3).SecurityLevel, 77);
}
