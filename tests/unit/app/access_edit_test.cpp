// Access editing: the questions asked for an area or conference, the bytes written to
// USERS.SPF and USERS.SPM, records left untouched when nothing was answered, and a right
// changed by another node meanwhile kept.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/access_edit.h"
#include "app/state.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/users.h"
#include "tests/unit/app/editing_fixture.h"

namespace {
class AccessEdit : public EditingTest {
 protected:
  AccessEdit() { TBUsers_Dat.Read(3); }
  uint8_t SpfByte(int record) {
    return static_cast<uint8_t>(FileBytes("MWORK/USERS.SPF").at(static_cast<size_t>(record - 1)));
  }
  USERSSUPMESSAGES Spm(int conference) {
    USERSSUPMESSAGES record;
    std::string bytes = FileBytes("MWORK/USERS.SPM");
    std::memcpy(&record, bytes.data() + (UsersSpmRecord(3, static_cast<int16_t>(conference), 4) - 1) * sizeof record,
                sizeof record);
    return record;
  }
};
}  // namespace

TEST_F(AccessEdit, FileAreaFiveOfTwentyForUserThree) {
  console.Type("5\ry");  // grant
  console.Type("q\r");
  EditFileAreaAccess();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(UsersSpfRecord(3, 5, 20), 45);
  EXPECT_EQ(SpfByte(45), 0x01);
  EXPECT_EQ(FileBytes("MWORK/USERS.SPF"), std::string(44, '\0') + '\x01' + std::string(15, '\0'));
  EXPECT_NE(PresentedWith("File Area 5: File Area 5 [Private]"), nullptr);
  EXPECT_NE(PresentedWith("Bob Ray has no access, Allow Access (Y/N): "), nullptr);

  SetSpfFlags(3, 5, 0xFF);       // reserved bits as another program left them
  console.Type("5\rn3\r\rq\r");  // revoke; area 3 (not private, typed anyway) unanswered
  EditFileAreaAccess();
  EXPECT_EQ(SpfByte(45), 0x00);
  EXPECT_EQ(SpfByte(43), 0x00);
  const Frame *public_area = PresentedWith("File Area 3: File Area 3");
  ASSERT_NE(public_area, nullptr);
  EXPECT_EQ(public_area->Text().find("File Area 3: File Area 3 [Private]"), std::string::npos);
  EXPECT_NE(PresentedWith("Bob Ray has access, Allow Access (Y/N): "), nullptr);
}

TEST_F(AccessEdit, ConferenceQuestionsAndWhatIsWritten) {
  std::strcpy(TBUsers_Dat.Data.Name, "Robert Ray");  // edited, not saved: the questions use it
  SetSpmFlags(3, 2, 0xFC | 0x01);                    // private access, reserved bits set
  std::string before = FileBytes("MWORK/USERS.SPM");

  console.Type("2\r\r\r\rq\r");  // a private conference: three questions, none answered
  EditConferenceAccess();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(FileBytes("MWORK/USERS.SPM"), before);

  console.Type("2\r\r\ry");  // only the co-sysop question answered
  console.Type("q\r");
  EditConferenceAccess();
  USERSSUPMESSAGES record = Spm(2);
  EXPECT_EQ(record.Flags[0], 0x03) << "access as read, co-sysop set, bits 2-7 cleared";
  EXPECT_EQ(record.Queued + 0, 0);
  EXPECT_NE(PresentedWith("Robert Ray has access, Allow Access (Y/N): "), nullptr);
  EXPECT_NE(PresentedWith("Robert Ray is not queued, Queue Conference (Y/N): "), nullptr);
  EXPECT_NE(PresentedWith("Robert Ray is not a CoSysop, Make a CoSysop (Y/N): "), nullptr);

  console.Type("1\ryn");  // a public conference: queued and co-sysop only
  console.Type("q\r");
  EditConferenceAccess();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_NE(PresentedWith("Conference 1: Conference 1"), nullptr);
  EXPECT_EQ(PresentedWith("Conference 1: Conference 1 [Private]"), nullptr);
  record = Spm(1);
  EXPECT_EQ(record.Queued + 0, 1);
  EXPECT_EQ(record.Flags[0], 0x00);
}

namespace {
FakeConsole *watched = nullptr;
std::function<void()> meanwhile;
}  // namespace

TEST_F(AccessEdit, ARightChangedMeanwhileIsKept) {
  // While the queue question stands, another node grants the co-sysop right.
  watched = &console;
  meanwhile = [this] { SetSpmFlags(3, 4, 0x02); };
  clock.on_wait = [](FakeClock &) {
    if (!watched->keys.empty() && watched->keys.front().key == 'y' && meanwhile) {
      meanwhile();
      meanwhile = nullptr;
    }
  };
  console.Type("4\r\r");
  console.TypeAt(clock.Milliseconds() + 5000, 'y');
  console.Type("\rq\r");
  EditConferenceAccess();
  EXPECT_FALSE(meanwhile);
  USERSSUPMESSAGES record = Spm(4);
  EXPECT_EQ(record.Queued + 0, 1);
  EXPECT_EQ(record.Flags[0], 0x02);
  watched = nullptr;
}

TEST_F(AccessEdit, ARecordPastTwoGigabytesIsToldNotDropped) {
  // With 32767 conferences, user 6000's rows of USERS.SPM start past 2 GB.
  TBNumberOfMessageAreas = 32767;
  CurrentUser = 6000;
  std::string before = FileBytes("MWORK/USERS.SPM");
  console.Type("2\r ");
  console.Type("q\r");
  EditConferenceAccess();
  EXPECT_TRUE(console.keys.empty());
  EXPECT_NE(PresentedWith("Record 196569235 of USERS.SPM lies past 2 GB: nothing changed; press a key: "), nullptr);
  EXPECT_EQ(PresentedWith("Queue Conference"), nullptr) << "a question was asked for a record out of reach";
  EXPECT_EQ(FileBytes("MWORK/USERS.SPM"), before);
  EXPECT_EQ(TBLeaveLocked, 0);
}
