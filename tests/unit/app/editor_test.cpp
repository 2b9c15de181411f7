// The editor's browsing half: the record on entry with every field in its place, the
// legend and the key prompt, the keys that leave or output, and the keys that do nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "app/editor.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "tests/unit/app/app_fixture.h"

namespace {
// Runs the editor on one fully filled record and compares the screen, the returned next screen and
// the output file with fixed expectations. Each test queues its keys first and then calls
// EditUser, which reads them until a leaving key returns or the queue runs dry. The record is user
// 2 of two, and its values differ from field to field so that a swapped pair would show up. The
// output file is a global that stays open after EditUser returns, so the fixture closes it.
class Editor : public AppTest {
 protected:
  void SetUp() override {
    USERSDATA user = MakeUser({.name = "John Smith",
                               .alias = "Jack",
                               .password = "secret",
                               .address1 = "1 Main St",
                               .city = "Springfield",
                               .zip = "90210",
                               .phone = "555-123-4567",
                               .birthday = "01/02/60",
                               .expire = "12/31/99",
                               .level = 20});
    strcpy(user.Address2, "Flat 2");
    strcpy(user.State, "IL");
    strcpy(user.Country, "USA");
    strcpy(user.FirstCallDate, "03/04/95");
    strcpy(user.LastCall, "12/21/26 23:59");
    user.ExpertMode = 2;
    user.Logons = 321;
    user.TimeLeftToday = 45;
    user.Protocol = 'Z';
    user.CallsToday = 3;
    user.Editor = 2;
    // This field is stored the other way round from its label: 1 here is shown as "Initial Chat:
    // No" on row 16.
    user.InitialChatOff = 1;
    user.FilesToday = 4;
    user.UploadedFiles = 12;
    user.UploadedKbytes = 345;
    user.DownloadedFiles = 6;
    user.DownloadedKbytes = 7890;
    user.MessagesPosted = 1234567;
    user.KbytesToday = 99;
    // Bit 0x01 stays clear, which row 18 shows as "Locked Out: No".
    user.Flags[0] = 0x02 | 0x80;  // marked for deletion, no waiting-message check
    WriteUsers({MakeUser({.name = "First"}), user});
    CurrentUser = 2;
  }
  ~Editor() override {
    if (OutputFile.file) fclose(OutputFile.file);
    // The pointer outlives the test; left set, it would make the next test take a closed file for
    // an open one.
    OutputFile.file = nullptr;
  }
};
}  // namespace

TEST_F(Editor, EntryShowsEveryFieldInItsPlace) {
  console.Type({13});
  EXPECT_EQ(EditUser(), ScreenSearchForward);
  EXPECT_FALSE(Editing.changed);
  struct Cell {
    int row, column;
    // Trailing spaces belong to the expected text: they check that the field is padded to its
    // width, not just that the value is there.
    std::string text;
  } cells[] = {
      {1, 34, "Fernwick-11.0"},
      {1, 64, "Number: 2     "},
      {2, 1, "[N] Name: John Smith" + std::string(50, ' ')},
      {3, 1, "[A] Alias: Jack "},
      {4, 1, "[P] Password: secret         "},
      {5, 1, "[@] Address 1: 1 Main St"},
      {6, 1, "    Address 2: Flat 2"},
      {7, 1, "    City: Springfield"},
      {8, 1, "    State: IL"},
      {9, 1, "    Country: USA"},
      {10, 1, "    Zip: 90210     "},
      {11, 1, "[#] Phone: 555-123-4567"},
      {12, 1, "[B] Birthday: 01/02/60"},
      {13, 1, "[S] Security Level: 20    "},
      {14, 1, "[?] Expert Mode: Super Expert"},
      {15, 1, "[E] Editor: Full Screen"},
      {16, 1, "[Y] Protocol: Z"},
      {17, 1, "[K] Delete User: Yes"},
      {18, 1, "[0] Locked Out: No "},
      {4, 51, "    1st Call: 03/04/95"},
      {7, 51, "[L] Logons: 321   "},
      {8, 51, "[M] Messages: 1234567        "},
      {9, 51, "[U] Uploads: 12/345K"},
      {10, 51, "[D] Downloads: 6/7890K"},
      {11, 51, "    Last Call: 12/21/26 23:59"},
      {12, 51, "    Xfer Today: 4/99K"},
      {13, 51, "    Calls Today: 3     "},
      {14, 51, "[T] Time Left Today: 45    "},
      {15, 51, "[X] Expire Date: 12/31/99"},
      {16, 51, "[I] Initial Chat: No "},
      {17, 51, "[W] Waiting Chk: No "},
      {19, 1, "[!] Usergram, [F] Private File Areas, [C] Conferences Info, [O] Output"},
      {20, 1, "[V] Validate, [Z] Zap Today, [<] Prev, [>] Next, [Q] Quit"},
      {22, 1, "Press a key, Esc to abandon, or Enter to save: "},
  };
  for (const Cell &c : cells) {
    // The last column is inclusive: the 14 characters of "Number: 2     " at column 64 cover
    // columns 64 to 77.
    EXPECT_EQ(Row(c.row, c.column, c.column + static_cast<int>(c.text.size()) - 1), c.text)
        << "row " << c.row << " column " << c.column;
  }
  EXPECT_EQ(Row(5, 51, 80), std::string(30, ' '));  // rows 5 and 6 on the right stay empty
  // These four cells are a legend word, a legend key letter, the key prompt and a field's value:
  // "[N] Name: " takes ten columns, so the name itself starts at column 11 of row 2.
  EXPECT_EQ(Attr(19, 5), 0x03);
  EXPECT_EQ(Attr(20, 2), 0x0D);
  EXPECT_EQ(Attr(22, 1), 0x0A);
  EXPECT_EQ(Attr(2, 11), 0x0E);
}

TEST_F(Editor, LeavingKeysAndKeysThatDoNothing) {
  struct Case {
    int key;
    uint8_t next;
  } cases[] = {{13, ScreenSearchForward},   {27, ScreenSearchMenu},      {'q', ScreenSearchMenu},
               {'Q', ScreenSearchMenu},     {'>', ScreenSearchForward},  {'+', ScreenSearchForward},
               {'=', ScreenSearchForward},  {'.', ScreenSearchForward},  {'<', ScreenSearchBackward},
               {'-', ScreenSearchBackward}, {'_', ScreenSearchBackward}, {',', ScreenSearchBackward}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    // Every key before the last must be ignored. If one of them left the editor, the keys after it
    // would still be queued and the check for an empty queue would fail.
    console.Type({'1', '9', 'g', 'H', 'j', 'R', '`', '~', 0x7F, 200, 256 + 0x48, c.key});
    EXPECT_EQ(EditUser(), c.next);
    EXPECT_TRUE(console.keys.empty());
    // The editor only names the next screen; moving to another user is left to the scans.
    EXPECT_EQ(CurrentUser, 2);
  }
}

TEST_F(Editor, OutputWritesTheRecordToTheOutputFileAndStays) {
  std::string path = (dir + "out.txt");
  console.Type("o" + path + "\r");
  // Only the Enter that leaves follows the second O, so that O must use the file already open
  // without asking for a path.
  console.Type({'O', 13});
  int64_t before = clock.waited_ms;
  EXPECT_EQ(EditUser(), ScreenSearchForward);
  EXPECT_GE(clock.waited_ms - before, 2000);  // a second's pause after each " Dumped"
  ASSERT_NE(OutputFile.file, nullptr);
  // The rows may still sit in the stream's buffer, where the separate reader below would not see
  // them.
  fflush(OutputFile.file);
  std::ifstream in(path);
  std::string header, first, second, more;
  std::getline(in, header);
  std::getline(in, first);
  std::getline(in, second);
  // Exactly three lines are expected: the header is written once, when the file is opened, and not
  // again for the second row.
  EXPECT_FALSE(std::getline(in, more));
  EXPECT_EQ(first.rfind("2      John Smith", 0), 0u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 175u);
}

TEST_F(Editor, DumpedIsShownAfterTheOutput) {
  std::string path = (dir + "out.txt");
  console.Type("o" + path + "\r");
  // No leaving key is queued, so the call ends by exception when the editor asks for its next key.
  EXPECT_THROW(EditUser(), OutOfKeys);
  // On show during the pause; the key prompt then clears the row.
  const Frame *shown = PresentedWith(" Dumped");
  ASSERT_NE(shown, nullptr);
  // The key prompt fills columns 1 to 47 of row 22, so the message starts right behind it at
  // column 48.
  EXPECT_EQ(shown->RowText(22, 48, 54), " Dumped");
  EXPECT_EQ(shown->Attribute(22, 49), 0x0E);
}
