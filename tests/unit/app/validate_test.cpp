// Validation by the configured settings: each setting and their combinations as a table,
// with what a later save writes of them, and a validation that posts its welcome message (save first, reload after).
#include <gtest/gtest.h>

#include <cstring>

#include "app/config.h"
#include "app/editor.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "app/validate.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/unit/app/editing_fixture.h"

namespace {
using Validation = EditingTest;

// Reads the current user into the shared buffer and then drops the noted changes, so that edits
// from an earlier case are not carried into this one.
void LoadUser() {
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  ForgetUserChanges();
}
}  // namespace

// The record starts with level 10, 3 files, 300 KB and 20 minutes. Level and time replace the old
// value and are off at -1, whereas the two upload settings are added and do nothing at 0. The last
// row gives 3 + 2 = 5 files and 300 + 2048 = 2348 KB. The zap alone sets the time to 60, and a
// configured time then overrides that.
TEST_F(Validation, SettingsAndTheirCombinations) {
  struct Case {
    int16_t level;
    int32_t upfiles, upkb;
    bool zap;
    int16_t time;
    bool changed_before, changed_after;
    int16_t want_level;
    int32_t want_files, want_kb;
    int16_t want_time;
    const char *want_last_call;
  } cases[] = {
      {-1, 0, 0, false, -1, false, false, 10, 3, 300, 20, "12/21/26 10:00"},  // nothing configured
      {-1, 0, 0, false, -1, true, true, 10, 3, 300, 20, "12/21/26 10:00"},    // the flag passes through
      {50, 0, 0, false, -1, false, true, 50, 3, 300, 20, "12/21/26 10:00"},
      {0, 0, 0, false, -1, false, true, 0, 3, 300, 20, "12/21/26 10:00"},  // 0 is a level too
      {-1, 5, 0, false, -1, false, true, 10, 8, 300, 20, "12/21/26 10:00"},
      {-1, 0, -100, false, -1, false, true, 10, 3, 200, 20, "12/21/26 10:00"},
      {-1, 0, 0, true, -1, false, true, 10, 3, 300, 60, ""},
      {-1, 0, 0, false, 90, false, true, 10, 3, 300, 90, "12/21/26 10:00"},
      {-1, 0, 0, true, 90, false, true, 10, 3, 300, 90, ""},  // TIME= after the zap
      {40, 2, 2048, true, 15, false, true, 40, 5, 2348, 15, ""},
  };
  // ValidationConfig is global, so every setting is assigned in each pass, or a value from the
  // previous row would leak into this one.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.upfiles << " " << c.upkb << " " << c.zap << " " << c.time);
    LoadUser();
    ValidationConfig.level = c.level;
    ValidationConfig.up_files = c.upfiles;
    ValidationConfig.up_kbytes = c.upkb;
    ValidationConfig.zap = c.zap;
    ValidationConfig.time = c.time;
    // The result is true if the caller already had unsaved changes or if validation made one, so a
    // validation with nothing configured must not clear the caller's flag.
    EXPECT_EQ(ValidateUser(c.changed_before), c.changed_after);
    const USERSDATA &u = TBUsers_Dat.Data;
    // EXPECT_EQ takes its arguments by reference, and the + 0 turns the field into a temporary int
    // so that no reference is bound to the record's member itself.
    EXPECT_EQ(u.SecurityLevel + 0, c.want_level);
    EXPECT_EQ(u.UploadedFiles + 0, c.want_files);
    EXPECT_EQ(u.UploadedKbytes + 0, c.want_kb);
    EXPECT_EQ(u.TimeLeftToday + 0, c.want_time);
    EXPECT_STREQ(u.LastCall, c.want_last_call);
    EXPECT_EQ(u.CallsToday + 0, c.zap ? 0 : 2);
    EXPECT_EQ(u.KbytesToday + 0, c.zap ? 0 : 100);
    // Records are numbered from 1 and the users array from 0, so record 3 is compared with
    // users[2]. Validation by itself changes only the buffer.
    USERSDATA file = FileUser(3);
    EXPECT_EQ(std::memcmp(&file, &users[2], sizeof file), 0) << "nothing written without a message";

    // A later save writes every change the validation made to the buffer.
    SaveUser();
    file = FileUser(3);
    EXPECT_EQ(file.SecurityLevel + 0, c.want_level);
    EXPECT_EQ(file.UploadedFiles + 0, c.want_files);
    EXPECT_EQ(file.UploadedKbytes + 0, c.want_kb);
    EXPECT_EQ(file.TimeLeftToday + 0, c.want_time);
    EXPECT_STREQ(file.LastCall, c.want_last_call);
    EXPECT_EQ(file.FilesToday + 0, c.zap ? 0 : users[2].FilesToday);
    EXPECT_EQ(file.CallsToday + 0, c.zap ? 0 : 2);
    EXPECT_EQ(file.KbytesToday + 0, c.zap ? 0 : 100);
    // The original record goes back into the file so that the next row's LoadUser starts from the
    // same values.
    PutFileUser(3, users[2]);
  }
}

// Runs the validation through the editor's own keys, so that an unsaved edit, the save, the
// posting and the reload are tested in their real order.
TEST_F(Validation, WithAWelcomeMessageTheRecordIsSavedPostedToAndReadAgain) {
  ValidationConfig.level = 30;
  ValidationConfig.conference = 2;
  std::strcpy(ValidationConfig.message_file, temp.Write("welcome.txt", "Welcome aboard\n\nRead the rules\n").c_str());
  // The time is set to 5 and left unsaved when v is pressed, so the saved record must carry both
  // this edit and the configured level of 30.
  console.Type("t5\rv");
  console.Type({27});  // nothing left unsaved: Esc asks nothing
  EXPECT_EQ(EditUser(), ScreenSearchMenu);
  EXPECT_TRUE(console.keys.empty());
  EXPECT_FALSE(Editing.changed);

  USERSDATA saved = FileUser(3);
  EXPECT_EQ(saved.SecurityLevel + 0, 30);
  EXPECT_EQ(saved.TimeLeftToday + 0, 5);
  EXPECT_EQ(saved.Reserved468[0], 0);
  // Comparing the buffer with the file shows that no stale copy is left in memory, which a later
  // save could write back over the posted state.
  EXPECT_EQ(std::memcmp(&TBUsers_Dat.Data, &saved, sizeof saved), 0) << "read again after posting";

  std::string text = FileBytes("MWORK/M0002.TXT");
  // Each line ends in a bare CR, the empty line becomes a single space, and a NUL closes the text:
  // 14 + 1, 1 + 1, 14 + 1 and 1 make 33 bytes. The explicit length keeps that NUL in the expected
  // string, and the header's TextLength counts it too.
  EXPECT_EQ(text, std::string("Welcome aboard\r \rRead the rules\r\0", 33));
  std::string headers = FileBytes("MWORK/M0002.HDR");
  // The size must be exactly one header before the bytes are viewed as a record, so this check is
  // fatal.
  ASSERT_EQ(headers.size(), sizeof(MHDRDATA));
  const MHDRDATA *header = reinterpret_cast<const MHDRDATA *>(headers.data());
  EXPECT_STREQ(header->From, "Joe Sysop");
  EXPECT_STREQ(header->To, "Bob Ray");
  EXPECT_STREQ(header->Subject, "Welcome, you are now validated");
  EXPECT_EQ(header->TextLength + 0, 33);
  // The posting is credited to the sender's record, not to the user who was validated.
  EXPECT_EQ(FileUser(1).MessagesPosted + 0, 1);  // the sysop is user 1
  // The totals are read from the file again, so the check sees what the posting stored there.
  ReadSysDat1();
  EXPECT_EQ(TBSysDat1_Dat.Data.TotalMessages + 0, 1);
}

TEST_F(Validation, AFailedPostingIsReportedAndTheEditorGoesOn) {
  ValidationConfig.level = 30;
  ValidationConfig.conference = 9;  // above the four conferences
  std::strcpy(ValidationConfig.message_file, temp.Write("welcome.txt", "Hi\n").c_str());
  console.Type("v ");  // the key that acknowledges the report
  console.Type({27});
  EXPECT_EQ(EditUser(), ScreenSearchMenu);
  EXPECT_TRUE(console.keys.empty());
  // The save comes before the posting, so the new level stays in the file even though the message
  // was refused.
  EXPECT_EQ(FileUser(3).SecurityLevel + 0, 30) << "saved before the posting failed";
  EXPECT_FALSE(temp.Exists("MWORK/M0009.TXT"));
  const Frame *report = PresentedWith("Message conference 9 is invalid.");
  // Fatal, because the frame's text is read through this pointer next.
  ASSERT_NE(report, nullptr);
  EXPECT_NE(report->Text().find("Problems with the configuration of this door, notify sysop!"), std::string::npos);
}
