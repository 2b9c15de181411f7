// Saving against a record that changed underneath: another process updates the user
// while the editor holds it, and the save keeps both the other's and the operator's
// changes; counters the validation added to are added to the file's value.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/editor.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "app/wait_notice.h"
#include "bbsdata/error.h"
#include "bbsdata/fileio.h"
#include "bbsdata/users.h"
#include "door/ui.h"
#include "platform/stdout.h"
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
    ApplyWriteRule(TBUsers_Dat.Data);
    TBUsers_Dat.Write(user);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Load() {
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  ForgetUserChanges();
}
}  // namespace

namespace {
// The other node logs the user on while the editor waits for the operator's Enter.
bool logon_pending = false;
FakeConsole *keys_of_editor = nullptr;
void LogonDuringTheWait(FakeClock &) {
  if (logon_pending && !keys_of_editor->keys.empty() && keys_of_editor->keys.front().key == 13) {
    logon_pending = false;
    LogonInAnotherProcess(3, 8);
    USERSDATA user;
    std::FILE *file = std::fopen((TBNode1sMainDirectory + std::string("MWORK/USERS.DAT")).c_str(), "r+b");
    std::fseek(file, 2 * 1024, SEEK_SET);
    ASSERT_EQ(std::fread(&user, sizeof user, 1, file), 1u);
    user.Flags[0] |= 0x80;  // and sets a flag bit beside the one the operator set
    std::fseek(file, 2 * 1024, SEEK_SET);
    std::fwrite(&user, sizeof user, 1, file);
    std::fclose(file);
  }
}
}  // namespace

TEST_F(SaveUserTest, AnotherNodesUpdateSurvivesTheSave) {
  logon_pending = true;
  keys_of_editor = &console;
  clock.on_wait = LogonDuringTheWait;
  console.Type("s99\r0y");  // level and locked out, on screen
  console.TypeAt(clock.Milliseconds() + 10000, 13);
  EXPECT_EQ(EditUser(), ScreenSearchForward);
  EXPECT_FALSE(logon_pending);

  USERSDATA saved = FileUser(3);
  EXPECT_EQ(saved.SecurityLevel + 0, 99);
  EXPECT_EQ(saved.Logons + 0, 8);
  EXPECT_STREQ(saved.LastCall, "12/22/26 12:00");
  EXPECT_EQ(saved.Flags[0], 0x81);
  EXPECT_EQ(std::memcmp(&TBUsers_Dat.Data, &saved, sizeof saved), 0) << "the buffer holds what was written";
  EXPECT_TRUE(UserChangesEmpty());
  keys_of_editor = nullptr;
}

TEST_F(SaveUserTest, AdditionsGoOntoTheFileValueAndASetValueWins) {
  Load();
  AddToUserCounter(offsetof(USERSDATA, UploadedFiles), 10);     // 3 + 10 on screen
  AddToUserCounter(offsetof(USERSDATA, UploadedKbytes), 1000);  // then typed over
  SetUserNumber<int32_t>(offsetof(USERSDATA, UploadedKbytes), 5);
  EXPECT_EQ(TBUsers_Dat.Data.UploadedFiles + 0, 13);

  USERSDATA meanwhile = FileUser(3);
  meanwhile.UploadedFiles = 4;  // the user uploaded a file at another node
  meanwhile.UploadedKbytes = 350;
  PutFileUser(3, meanwhile);
  SaveUser();
  EXPECT_EQ(FileUser(3).UploadedFiles + 0, 14);
  EXPECT_EQ(FileUser(3).UploadedKbytes + 0, 5);
}

// Another descriptor holds the record, as a node in the middle of its own update, and
// lets go during the save's retries: the save waits for it. Once a wait passes a second,
// row 23 says what it waits for; when the lock is had the row is as it was. A shorter
// wait shows nothing.
TEST_F(SaveUserTest, TheSaveWaitsForAnotherHoldersLockAndALongWaitIsToldOnRow23) {
  InstallWaitNotice();
  static FSFILE *other = nullptr;
  static int64_t release_at = 0;
  static std::string seen;  // row 23 as it was at each pause
  for (int64_t held_ms : {500, 3000}) {
    SCOPED_TRACE(held_ms);
    Load();
    SetUserNumber<int16_t>(offsetof(USERSDATA, SecurityLevel), static_cast<int16_t>(held_ms / 100));
    UIOutStr(23, 1, "row 23 before the save");
    std::string before = Row(23);
    other = fsopen((dir + "MWORK/USERS.DAT").c_str(), "r+b", SH_DENYNO);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(HoldRange(other, 2 * 1024, 1024));
    release_at = clock.Milliseconds() + held_ms;
    seen.clear();
    clock.on_delay = [](FakeClock &now) {
      if (other == nullptr) return;
      seen += LocalScreen().RowText(23, 1, Frame::Columns) + "\n";
      if (now.Milliseconds() < release_at) return;
      ReleaseRange(other);
      fsclose(other);
      other = nullptr;
    };
    SaveUser();
    clock.on_delay = nullptr;
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(FileUser(3).SecurityLevel + 0, held_ms / 100);
    const std::string notice = "Waiting for record 3 of USERS.DAT, locked by another program ...";
    EXPECT_EQ(seen.find(notice) != std::string::npos, held_ms > 1000) << seen;
    EXPECT_EQ(Row(23), before);
  }
  WaitNoticeRoutine = nullptr;
}

// The caller holds the door's output back (an XOFF never followed by an XON) while a save
// waits for a record another program holds: the wait notice and whatever else goes to
// the caller stay queued instead of being waited for, so the save goes on as soon as the
// record is free instead of never (in a child, which ends if the door is still waiting
// after an hour of the test clock).
TEST_F(SaveUserTest, ACallerHoldingTheOutputDoesNotHoldUpALockWait) {
  EXPECT_EXIT(
      {
        StartCaller();
        InstallWaitNotice();
        line.output_held = true;
        Load();
        SetUserNumber<int16_t>(offsetof(USERSDATA, SecurityLevel), 42);
        static FSFILE *other = fsopen((dir + "MWORK/USERS.DAT").c_str(), "r+b", SH_DENYNO);
        if (other == nullptr || !HoldRange(other, 2 * 1024, 1024)) _exit(2);
        clock.on_delay = [](FakeClock &now) {
          if (other != nullptr && now.Milliseconds() >= 3000) {
            ReleaseRange(other);
            fsclose(other);
            other = nullptr;
          }
        };
        clock.on_wait = [](FakeClock &now) {
          if (now.waited_ms > 3600 * 1000) _exit(3);
        };
        SaveUser();
        _exit(FileUser(3).SecurityLevel == 42 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// USERS.DAT cut short by another program while the editor held user 3: the save writes
// neither the record (which would come back as the edits on zeros) nor the index, and
// says why; the file stays as the other program left it.
TEST_F(SaveUserTest, AUserCutOffTheFileIsNotMadeUpAgain) {
  CurrentUser = 3;
  Load();
  std::strcpy(TBUsers_Dat.Data.Name, "Renamed Meanwhile");
  NoteUserChange(offsetof(USERSDATA, Name), sizeof TBUsers_Dat.Data.Name);
  std::string users_dat = FileBytes("MWORK/USERS.DAT");
  std::string index = FileBytes("MWORK/USERS.IDX");
  temp.Write("MWORK/USERS.DAT", users_dat.substr(0, 2 * sizeof(USERSDATA)));
  console.Type("x");  // answers the problem report
  SaveUser();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_TRUE(FileBytes("MWORK/USERS.DAT") == users_dat.substr(0, 2 * sizeof(USERSDATA))) << "USERS.DAT changed";
  EXPECT_TRUE(FileBytes("MWORK/USERS.IDX") == index) << "USERS.IDX changed";
  EXPECT_NE(PresentedWith("User 3 is no longer in USERS.DAT: not saved."), nullptr) << Screen().Text();
}

// Another program keeps the record locked past the minute of retries while a rename is
// saved: the door ends with the data layer's message (here in a child, with the default
// routine, as in the door), and neither the index nor the record has changed.
TEST_F(SaveUserTest, ARecordLockedPastTheRetriesChangesNothing) {
  Load();
  std::strcpy(TBUsers_Dat.Data.Name, "Never Renamed");
  NoteUserChange(offsetof(USERSDATA, Name), sizeof TBUsers_Dat.Data.Name);
  std::string users_dat = FileBytes("MWORK/USERS.DAT"), index = FileBytes("MWORK/USERS.IDX");
  FSFILE *other = fsopen((dir + "MWORK/USERS.DAT").c_str(), "r+b", SH_DENYNO);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(HoldRange(other, 2 * 1024, 1024));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    SetStdOutSink(nullptr);
    TBErrorRoutine = DefaultErrorRoutine;
    SaveUser();
    _exit(0);
  }
  close(out[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ReleaseRange(other);
  fsclose(other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(message, "Unable to lock record 3 of " + std::string(TBUsers_Dat.FileName));
  EXPECT_TRUE(FileBytes("MWORK/USERS.DAT") == users_dat) << "USERS.DAT changed";
  EXPECT_TRUE(FileBytes("MWORK/USERS.IDX") == index) << "USERS.IDX changed";
}
