// The editor's editing keys: what each stores in the user buffer and whether it sets
// the changed flag, the save questions of the leaving keys, and what reaches USERS.DAT
// and the name indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <filesystem>
#include "app/config.h"
#include "app/edit_keys.h"
#include "app/editor.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "app/user_fields.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/message.h"
#include "bbsdata/users.h"
#include "tests/unit/app/editing_fixture.h"

namespace {
using EditingKeys = EditingTest;

USERSDATA WithWriteRule(USERSDATA user) {
  ApplyWriteRule(user);
  return user;
}

std::string Bytes(const USERSDATA &user) { return std::string(reinterpret_cast<const char *>(&user), sizeof user); }

// Each editing key, its answers, whether it changes the record and what it leaves in it.
struct KeyCase {
  std::string keys;
  bool changed;
  std::function<void(const USERSDATA &)> check;
};

std::vector<KeyCase> KeyCases() {
  return {
      {"n  john   SMITH \r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.Name, "John   Smith"); }},
      {"nJo\x01h\x1b[2Jn\r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.Name, "Joh[2jn"); }},
      {"n\r", false, [](const USERSDATA &u) { EXPECT_STREQ(u.Name, "Bob Ray"); }},
      {"aBIG bob\r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.Alias, "Big Bob"); }},
      {"pnew pass\r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.Password, "New Pass"); }},
      {"@1 main st\r\rspringfield\r\r\r12345\r", true,
       [](const USERSDATA &u) {
         EXPECT_STREQ(u.Address1, "1 Main St");
         EXPECT_STREQ(u.Address2, "");
         EXPECT_STREQ(u.City, "Springfield");
         EXPECT_STREQ(u.ZipCode, "12345");
       }},
      {"#5551234567\r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.PhoneNumber, "555-123-4567"); }},
      {"#\r", false, [](const USERSDATA &u) { EXPECT_STREQ(u.PhoneNumber, ""); }},
      {"b0102\r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.Birthday, "01/02/"); }},
      {"x123199\r", true, [](const USERSDATA &u) { EXPECT_STREQ(u.ExpireDate, "12/31/99"); }},
      {"s70000\r", true, [](const USERSDATA &u) { EXPECT_EQ(u.SecurityLevel + 0, 4464); }},
      {"sabc\r ", false, [](const USERSDATA &u) { EXPECT_EQ(u.SecurityLevel + 0, 10); }},  // one key after the typo
      {"s5o\r ", false, [](const USERSDATA &u) { EXPECT_EQ(u.SecurityLevel + 0, 10); }},
      {"l99\r", true, [](const USERSDATA &u) { EXPECT_EQ(u.Logons + 0, 99); }},
      {"t45\r", true, [](const USERSDATA &u) { EXPECT_EQ(u.TimeLeftToday + 0, 45); }},
      {"m3000000000\r", true, [](const USERSDATA &u) { EXPECT_EQ(u.MessagesPosted + 0, -1294967296); }},
      {"u\r9\r", true,
       [](const USERSDATA &u) {
         EXPECT_EQ(u.UploadedFiles + 0, 3);
         EXPECT_EQ(u.UploadedKbytes + 0, 9);
       }},
      {"d4\r\r", true,
       [](const USERSDATA &u) {
         EXPECT_EQ(u.DownloadedFiles + 0, 4);
         EXPECT_EQ(u.DownloadedKbytes + 0, 0);
       }},
      {"u\r\r", false, [](const USERSDATA &u) { EXPECT_EQ(u.UploadedKbytes + 0, 300); }},
      {"?x", true, [](const USERSDATA &u) { EXPECT_EQ(u.ExpertMode + 0, 1); }},
      {"?q\r", false, [](const USERSDATA &u) { EXPECT_EQ(u.ExpertMode + 0, 0); }},
      {"ef", true, [](const USERSDATA &u) { EXPECT_EQ(u.Editor + 0, 2); }},
      {"yz", true, [](const USERSDATA &u) { EXPECT_EQ(u.Protocol + 0, 'Z'); }},
      {"ys", true, [](const USERSDATA &u) { EXPECT_EQ(u.Protocol + 0, 0); }},
      {"ky", true, [](const USERSDATA &u) { EXPECT_EQ(u.Flags[0], 0x02); }},
      {"0y", true, [](const USERSDATA &u) { EXPECT_EQ(u.Flags[0], 0x01); }},
      {"wn", true, [](const USERSDATA &u) { EXPECT_EQ(u.Flags[0], 0x80); }},
      {"k\r", false, [](const USERSDATA &u) { EXPECT_EQ(u.Flags[0], 0x00); }},
      {"in", true, [](const USERSDATA &u) { EXPECT_EQ(u.InitialChatOff + 0, 1); }},
      {"t99\rz", true,
       [](const USERSDATA &u) {
         EXPECT_EQ(u.TimeLeftToday + 0, 60);  // the daily limit, not the time typed before
         EXPECT_STREQ(u.LastCall, "");
         EXPECT_EQ(u.FilesToday + 0, 0);
         EXPECT_EQ(u.KbytesToday + 0, 0);
         EXPECT_EQ(u.CallsToday + 0, 0);
       }},
  };
}
}  // namespace

TEST_F(EditingKeys, EachKeyStoresItsValueInTheBuffer) {
  for (const KeyCase &c : KeyCases()) {
    SCOPED_TRACE(c.keys);
    console.Type(c.keys);
    console.Type({27});
    if (c.changed) console.Type("n");  // "Save changes to this user": no
    EXPECT_EQ(EditUser(), ScreenSearchMenu);
    EXPECT_TRUE(console.keys.empty());
    EXPECT_EQ(Editing.changed, c.changed);
    c.check(TBUsers_Dat.Data);
    EXPECT_EQ(Bytes(FileUser(3)), Bytes(users[2])) << "nothing written";
  }
}

// A save writes only the changes it was told of, onto the record read again: a key that
// changed the buffer without telling would be lost here.
TEST_F(EditingKeys, EachKeysValueReachesTheFileOnEnter) {
  for (const KeyCase &c : KeyCases()) {
    SCOPED_TRACE(c.keys);
    PutFileUser(3, users[2]);
    console.Type(c.keys);
    console.Type({13});
    EXPECT_EQ(EditUser(), ScreenSearchForward);
    EXPECT_TRUE(console.keys.empty());
    USERSDATA saved = FileUser(3);
    c.check(saved);
    if (!c.changed) {
      EXPECT_EQ(Bytes(saved), Bytes(users[2])) << "nothing written";
    }
  }
}

TEST_F(EditingKeys, ChangedFieldIsShownAgainInItsPlace) {
  console.Type("s42\rT7\r");
  console.Type({27, 'n'});
  EditUser();
  EXPECT_EQ(Row(13, 1, 26), "[S] Security Level: 42    ");
  EXPECT_EQ(Row(14, 51, 77), "[T] Time Left Today: 7     ");
}

// Every editing key shows its field again where and as the full redraw shows it: rows 1
// to 20 after the key, characters and colours, are what DrawEditor makes of the same
// buffer, and they changed. The cases cover every key of the editing table.
TEST_F(EditingKeys, EveryKeyShowsItsFieldAgainAsTheRedrawDoes) {
  struct {
    int key;
    std::string answers;
  } cases[] = {
      {'N', "zed\r"},
      {'A', "zz\r"},
      {'P', "pw\r"},
      {'@', "a1\ra2\rc\rs\rco\r99\r"},
      {'#', "5551234567\r"},
      {'B', "010203\r"},
      {'X', "040506\r"},
      {'S', "7\r"},
      {'L', "8\r"},
      {'T', "9\r"},
      {'M', "10\r"},
      {'U', "11\r12\r"},
      {'D', "13\r14\r"},
      {'?', "x"},
      {'E', "f"},
      {'Y', "q"},
      {'K', "y"},
      {'0', "y"},
      {'I', "n"},
      {'W', "n"},
      {'Z', ""},
  };
  std::set<int> covered;
  for (const auto &c : cases) covered.insert(c.key);
  for (const UserField &field : UserFields) {
    if (field.prompt.key == 0) continue;
    EXPECT_EQ(covered.count(field.prompt.key), 1u) << static_cast<char>(field.prompt.key);
  }
  auto rows = [](const Frame &frame) {
    return std::string(reinterpret_cast<const char *>(frame.video), Frame::Offset(21, 1));
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
    console.presented.clear();
    console.Type(std::string(1, static_cast<char>(c.key)) + c.answers);
    console.Type({27, 'n'});
    EditUser();
    // The frames shown while the editor waited for a key: before it and after its prompts.
    std::vector<const Frame *> waiting;
    for (const Frame &frame : console.presented) {
      if (frame.RowText(22).starts_with("Press a key, Esc to abandon")) waiting.push_back(&frame);
    }
    ASSERT_GE(waiting.size(), 2u);
    DrawEditor();
    EXPECT_TRUE(rows(*waiting.back()) == rows(Screen()));
    EXPECT_FALSE(rows(*waiting.front()) == rows(*waiting.back())) << "the key changed nothing shown";
  }
}

TEST_F(EditingKeys, LeavingSavesOnEnterAndOnYesOnly) {
  struct Case {
    std::string keys;
    uint8_t next;
    bool saved;
  } cases[] = {
      {"\r", ScreenSearchForward, false},       // Enter without changes writes nothing
      {"s50\r\r", ScreenSearchForward, true},   // Enter with changes writes without asking
      {"s50\r\x1bn", ScreenSearchMenu, false},  //
      {"s50\r\x1b\r", ScreenSearchMenu, false}, {"s50\rqy", ScreenSearchMenu, true},
      {"s50\r>y", ScreenSearchForward, true},   {"s50\r,n", ScreenSearchBackward, false},
      {"s50\r_y", ScreenSearchBackward, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    PutFileUser(3, users[2]);
    console.Type(c.keys);
    EXPECT_EQ(EditUser(), c.next);
    EXPECT_TRUE(console.keys.empty());
    USERSDATA expected = users[2];
    if (c.saved) {
      expected.SecurityLevel = 50;
      expected = WithWriteRule(expected);
    }
    EXPECT_EQ(Bytes(FileUser(3)), Bytes(expected));
  }
}

TEST_F(EditingKeys, SavedRecordIsTheEditedBufferUnderTheWriteRule) {
  console.Type("nrobert ray\rs30\r#5551234567\rky");
  console.Type({13});
  EXPECT_EQ(EditUser(), ScreenSearchForward);
  USERSDATA expected = users[2];
  std::memset(expected.Name, 0, sizeof expected.Name);
  std::strcpy(expected.Name, "Robert Ray");
  expected.SecurityLevel = 30;
  std::strcpy(expected.PhoneNumber, "555-123-4567");
  expected.Flags[0] = 0x02;
  expected.Flags[3] = 0xFF;  // reserved bits in the file are cleared
  expected = WithWriteRule(expected);
  EXPECT_EQ(Bytes(FileUser(3)), Bytes(expected));
  EXPECT_EQ(IndexedUser(0, "Robert Ray"), 3);
  EXPECT_EQ(IndexedUser(0, "Bob Ray"), 0);
  EXPECT_EQ(IndexedUser(1, "Zed"), 3);  // the alias did not change
}

TEST_F(EditingKeys, RenamesKeepOnlyTheLastNameInTheIndex) {
  // A rename, a validation that posts (and so saves), another rename, Enter.
  std::string message = temp.Write("welcome.txt", "Hello\n");
  ValidationConfig.conference = 1;
  std::strcpy(ValidationConfig.message_file, message.c_str());
  console.Type("nrobert\rv");
  console.Type("nbobby tables\r\r");
  EXPECT_EQ(EditUser(), ScreenSearchForward);
  EXPECT_EQ(IndexedUser(0, "Bobby Tables"), 3);
  EXPECT_EQ(IndexedUser(0, "Robert"), 0);
  EXPECT_EQ(IndexedUser(0, "Bob Ray"), 0);
  EXPECT_STREQ(FileUser(3).Name, "Bobby Tables");
  // The welcome message went to the name of the first rename, saved before posting.
  std::string headers = FileBytes("MWORK/M0001.HDR");
  ASSERT_EQ(headers.size(), sizeof(MHDRDATA));
  EXPECT_STREQ(reinterpret_cast<const MHDRDATA *>(headers.data())->To, "Robert");
}

TEST_F(EditingKeys, ACaseOnlyRenameReplacesTheIndexEntry) {
  TBUsers_Idx.Close();
  std::filesystem::remove(dir + "MWORK/USERS.IDX");
  TBUsers_Idx.Open(0);
  TBUsers_Idx.Insert("BOB RAY", 3);  // as another program stored it
  std::strcpy(users[2].Name, "BOB RAY");
  PutFileUser(3, users[2]);
  console.Type("nbob ray\r\r");
  EditUser();
  int32_t slot = TBUsers_Idx.Search("bob ray");
  ASSERT_NE(slot, 0);
  EXPECT_STREQ(TBUsers_Idx.Data.Name, "Bob Ray");
  EXPECT_EQ(TBUsers_Idx.Data.UserNumber + 0, 3);
}

// The password is the sysop's to read (to a user who forgot it); HIDEPASSWORDS=Y hides
// it on row 4 and in the echo.
TEST_F(EditingKeys, APasswordIsShownAndEchoedUnlessHidden) {
  struct {
    bool hide;
    const char *echo, *row4;
  } cases[] = {
      {false, "Enter Password: acd", "[P] Password: Acd            "},
      {true, "Enter Password: ***", "[P] Password: ********       "},
  };
  for (const auto &c : cases) {
    HidePasswords = c.hide;
    console.presented.clear();
    console.Type("pab\bcd\r");
    console.Type({27, 'n'});
    EditUser();
    EXPECT_STREQ(TBUsers_Dat.Data.Password, "Acd");
    EXPECT_NE(PresentedWith(c.echo), nullptr) << c.echo;
    EXPECT_EQ(PresentedWith("Enter Password: a") != nullptr, !c.hide);
    EXPECT_EQ(console.presented.back().RowText(4, 1, 29), c.row4);
  }
  HidePasswords = false;
}
