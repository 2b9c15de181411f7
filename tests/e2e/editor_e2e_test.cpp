// The editor's editing keys through the real program on a sample BBS from the
// generator: fields edited and saved (USERS.DAT and the name index checked byte for
// byte), a usergram sent, file-area access granted and revoked, and a validation that
// posts the configured welcome message into the message base; a caller on COM1 editing
// and saving, with the caller's screen compared to the sysop's; a usergram that cannot be
// written, refused before it is typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbsdata/datafile.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

// The text rows first to last, each without its trailing blanks.
std::string Rows(const std::string &text, int first, int last) {
  // Rows are counted from 1 and cut at each newline. Trailing blanks go because one side may draw
  // them while the other leaves the cells empty, so only the characters up to the last visible one
  // are compared.
  std::string rows, line;
  size_t start = 0;
  // A text without a final newline still gives its last row: end becomes the size, start the size
  // plus one, and the loop stops. Fewer rows than asked for are returned as they are.
  for (int row = 1; row <= last && start <= text.size(); ++row) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line = text.substr(start, end - start);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (row >= first) rows += line + "\n";
    start = end + 1;
  }
  return rows;
}

}  // namespace

// User 3 is edited at the sysop's console. The name, level and phone stay in the editor's memory
// until Enter saves them, while the usergram and the file-area right are on disk as soon as their
// questions are answered. The user record and the index are therefore checked only after the door
// has quit.
TEST(EditorKeys, EditSaveUsergramAndAccess) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  USERSDATA before = bbs.User(3);
  std::string old_name(before.Name);
  // Worked out before the door starts, while the index on disk still holds the old name.
  std::string expected_index = bbs.IndexAfterRename(old_name, "Quentin   Blake");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 3);

  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText("Enter Name:"));
  // The blanks at both ends are dropped and each word gets a capital, but the three blanks between
  // the words stay: "  quentin   blake " becomes "Quentin   Blake".
  door.SendBytes("  quentin   blake \r");
  ASSERT_TRUE(door.WaitForText("Quentin   Blake")) << door.Text();
  door.SendKeys({"s"});
  ASSERT_TRUE(door.WaitForText("Enter Security Level:"));
  door.SendBytes("77\r");
  door.SendKeys({"#"});
  ASSERT_TRUE(door.WaitForText("Phone Number ___-___-____:"));
  // Only the ten digits are typed; the dashes come from the mask, giving 212-555-0199.
  door.SendBytes("2125550199\r");
  ASSERT_TRUE(door.WaitForText("212-555-0199")) << door.Text();

  door.SendKeys({"!"});
  ASSERT_TRUE(door.WaitForText("Sending Usergram to: Quentin   Blake")) << door.Text();
  door.SendBytes("Welcome back\r\r");
  ASSERT_TRUE(door.WaitForText("Send Message (Y/N):")) << door.Text();
  // Enter alone accepts the sending; the file checked below exists only because of it.
  door.SendBytes("\r");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  EXPECT_EQ(bbs.Bytes("DISPLAY/3.BBS"), "Welcome back\r\n@PAUSE@\r\n");

  // File area 1 granted, then revoked: USERS.SPF record (3 - 1) x areas + 1.
  std::string farea = bbs.Bytes("MWORK/FAREA.DAT");
  size_t areas = farea.size() / 4096;
  // One byte per user and area, counted from 0: user 3 follows the areas of users 1 and 2, and
  // area 1 is the first of the block. With 5 areas that is byte 10.
  size_t spf_offset = 2 * areas;
  door.SendKeys({"f"});
  ASSERT_TRUE(door.WaitForText("Private File Area Number")) << door.Text();
  door.SendBytes("1\r");
  ASSERT_TRUE(door.WaitForText("Allow Access (Y/N):")) << door.Text();
  door.SendKeys({"y"});
  ASSERT_TRUE(door.WaitForText("Private File Area Number")) << door.Text();
  // Bit 0 is the access right. It is read while the editor still holds unsaved changes, so the
  // right must be written by its own question and not by the save.
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.SPF")[spf_offset] & 1, 1);
  door.SendBytes("1\r");
  ASSERT_TRUE(door.WaitForText("Quentin   Blake has access, Allow Access (Y/N):")) << door.Text();
  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText("Private File Area Number")) << door.Text();
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.SPF")[spf_offset] & 1, 0);
  door.SendBytes("q\r");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  EXPECT_NE(door.Text().find("Security Level: 77"), std::string::npos) << "the edits survive the redraw";

  door.SendKeys({"Enter"});  // saves without asking, then the next user
  ASSERT_TRUE(door.WaitForText("Number: 4")) << door.Text();
  QuitFromEditor(door);

  // Starts from the record as it was, so a byte the door changes without being asked fails the
  // comparison. Name and phone are cleared to their full size first, since the saved fields must
  // hold zeros after the text.
  USERSDATA expected = before;
  std::memset(expected.Name, 0, sizeof expected.Name);
  std::strcpy(expected.Name, "Quentin   Blake");
  expected.SecurityLevel = 77;
  std::memset(expected.PhoneNumber, 0, sizeof expected.PhoneNumber);
  std::strcpy(expected.PhoneNumber, "212-555-0199");
  ApplyWriteRule(expected);
  USERSDATA saved = bbs.User(3);
  // Strings built with a length compare the raw record, zero bytes included.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&saved), sizeof saved),
            std::string(reinterpret_cast<char *>(&expected), sizeof expected));
  // EXPECT_TRUE on the comparison keeps a failure from printing two binary files.
  EXPECT_TRUE(bbs.Bytes("MWORK/USERS.IDX") == expected_index) << "USERS.IDX byte for byte";
  EXPECT_EQ(bbs.Indexed("Quentin   Blake"), 3);
  EXPECT_EQ(bbs.Indexed(old_name), 0);
}

TEST(EditorKeys, ValidationPostsTheWelcomeMessage) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  // The old sizes serve below as the offsets at which the new header and the new text must begin.
  std::string headers_before = bbs.Bytes("MWORK/M0001.HDR"), texts_before = bbs.Bytes("MWORK/M0001.TXT");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 5);
  door.SendKeys({"v"});
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  // The changed level shows that the key was carried out, which the prompt alone would not.
  ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
  QuitFromEditor(door);  // Esc asks nothing: the validation saved the record

  USERSDATA user = bbs.User(5);
  // Adding 0 makes a temporary value, so EXPECT_EQ does not bind a reference to the field inside
  // the record.
  EXPECT_EQ(user.SecurityLevel + 0, 30);
  EXPECT_EQ(user.TimeLeftToday + 0, 60);
  EXPECT_STREQ(user.LastCall, "");

  std::string headers = bbs.Bytes("MWORK/M0001.HDR"), texts = bbs.Bytes("MWORK/M0001.TXT");
  // Exactly one header was added. This has to hold before the copies below, which read at offsets
  // taken from the old size.
  ASSERT_EQ(headers.size(), headers_before.size() + sizeof(MHDRDATA));
  MHDRDATA last, previous;
  std::memcpy(&last, headers.data() + headers_before.size(), sizeof last);
  // The last header of the old file, so the sample base must already hold a message.
  std::memcpy(&previous, headers.data() + headers_before.size() - sizeof previous, sizeof previous);
  EXPECT_EQ(last.MessageNumber + 0, previous.MessageNumber + 1);
  EXPECT_STREQ(last.To, user.Name);
  EXPECT_STREQ(last.Subject, "Welcome, you are now validated");
  EXPECT_EQ(static_cast<size_t>(last.TextOffset), texts_before.size());
  // The length counts the closing zero byte checked below: a text file of 500 bytes and a length
  // of 40 must give 540, with the text at offset 500.
  EXPECT_EQ(texts.size(), texts_before.size() + static_cast<size_t>(last.TextLength));
  std::string welcome = bbs.Bytes("WELCOME.TXT");
  std::string first_line = welcome.substr(0, welcome.find('\n'));
  EXPECT_EQ(texts.substr(texts_before.size(), first_line.size()), first_line);
  EXPECT_EQ(texts.back(), '\0');
}

// The caller types and the door's console is only watched. The line is made first because the
// sample configuration needs its path, and the door, declared last, is ended before the directory
// and the line go away.
TEST(EditorKeys, ACallerOnCom1EditsAndSavesSeeingWhatTheSysopSees) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  USERSDATA before = bbs.User(4);
  std::string old_name(before.Name);
  SYSDAT1DATA system;
  std::memcpy(&system, bbs.Bytes("SYSDAT1.DAT").data(), sizeof system);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("U4\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();

  caller.Send("s");
  ASSERT_TRUE(caller.WaitForBytes("Enter Security Level: "));
  caller.Send("55\r");
  caller.Send("k");
  ASSERT_TRUE(caller.WaitForBytes("Delete User (Y/N): "));
  caller.Send("y");
  caller.Send("#");
  ASSERT_TRUE(caller.WaitForBytes("Phone Number "));
  caller.Send("2125550199\r");
  // Clears the day's counters and the last call and resets the time left to the system's daily
  // limit, as the expected record below spells out.
  caller.Send("z");  // asks nothing
  caller.Send("n");
  ASSERT_TRUE(caller.WaitForBytes("Enter Name: "));
  caller.Send("  zed   QUINN \r");
  ASSERT_TRUE(caller.WaitForBytes("Zed   Quinn")) << caller.Received();
  // The two screens are drawn over separate paths, so the console must have caught up too before
  // they are compared.
  ASSERT_TRUE(door.WaitForText("[N] Name: Zed   Quinn")) << door.Text();
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();

  std::string seen = caller.Screen();
  // The blank after a number is part of the match: "55 " would not accept 550.
  for (const char *shown : {"[N] Name: Zed   Quinn", "[S] Security Level: 55 ", "[K] Delete User: Yes",
                            "[#] Phone: 212-555-0199 ", "Xfer Today: 0/0K", "Calls Today: 0 "}) {
    EXPECT_NE(seen.find(shown), std::string::npos) << shown << "\n" << seen;
  }
  char time_left[40];
  // Padded to six columns, so digits left over from a longer old value would fail: a limit of 60
  // must show as "60" and four blanks.
  std::snprintf(time_left, sizeof time_left, "[T] Time Left Today: %-6d", system.DailyTimeLimit);
  EXPECT_NE(seen.find(time_left), std::string::npos) << seen;
  // The door's window, rows 1 to 22, is the same on both sides.
  EXPECT_EQ(Rows(seen, 1, 22), Rows(door.Text(), 1, 22));

  // A usergram and a conference right, each screen the same on both sides; the editor
  // comes back with the edits still unsaved.
  caller.Send("!");
  ASSERT_TRUE(caller.WaitForBytes("Sending Usergram to: Zed   Quinn")) << caller.Received();
  caller.Send("Hi Zed\r");
  ASSERT_TRUE(caller.WaitForBytes(" 2: ")) << caller.Received();
  ASSERT_TRUE(door.WaitForText(" 2: ")) << door.Text();
  EXPECT_EQ(Rows(caller.Screen(), 1, 22), Rows(door.Text(), 1, 22));
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForBytes("Send Message (Y/N): ")) << caller.Received();
  // The editor's prompt is already among the bytes received, so a plain wait would succeed at
  // once; only bytes after this mark count.
  size_t mark = caller.Received().size();
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();
  EXPECT_EQ(bbs.Bytes("DISPLAY/4.BBS"), "Hi Zed\r\n@PAUSE@\r\n");

  // Conference 2 is private: the access right is turned over, the other two questions
  // are left unanswered.
  size_t conferences = bbs.Bytes("MWORK/MCONF.DAT").size() / sizeof(MCONFDATA);
  // Records run by user, then conference, both from 0 here: user 4 and conference 2 give 3 x
  // conferences + 1. With 5 conferences that is record 16.
  size_t spm_offset = (3 * conferences + 1) * sizeof(USERSSUPMESSAGES);
  std::string spm = bbs.Bytes("MWORK/USERS.SPM");
  ASSERT_GE(spm.size(), spm_offset + sizeof(USERSSUPMESSAGES));
  USERSSUPMESSAGES right;
  std::memcpy(&right, spm.data() + spm_offset, sizeof right);
  // The sample may hold either state, so the test turns over whatever it finds, and the expected
  // wording and the key sent follow from it.
  bool had_access = (right.Flags[0] & 0x01) != 0;
  caller.Send("c");
  ASSERT_TRUE(caller.WaitForBytes("Enter Conference Number")) << caller.Received();
  caller.Send("2\r");
  ASSERT_TRUE(
      caller.WaitForBytes(std::string("Zed   Quinn has") + (had_access ? "" : " no") + " access, Allow Access (Y/N): "))
      << caller.Received();
  ASSERT_TRUE(door.WaitForText("Allow Access (Y/N):")) << door.Text();
  EXPECT_EQ(Rows(caller.Screen(), 1, 22), Rows(door.Text(), 1, 22));
  caller.Send(had_access ? "n\r\r" : "y\r\r");
  mark = caller.Received().size();
  caller.Send("q\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();
  USERSSUPMESSAGES expected_right = right;
  // Bit 0 is flipped and only the two lowest bits are kept: 0x01 becomes 0x00, and 0x06 becomes
  // 0x03.
  expected_right.Flags[0] = static_cast<unsigned char>((right.Flags[0] ^ 0x01) & 0x03);
  std::memcpy(&right, bbs.Bytes("MWORK/USERS.SPM").data() + spm_offset, sizeof right);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&right), sizeof right),
            std::string(reinterpret_cast<char *>(&expected_right), sizeof expected_right));
  ASSERT_TRUE(door.WaitForText("[N] Name: Zed   Quinn")) << door.Text();
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  seen = caller.Screen();
  EXPECT_NE(seen.find("[S] Security Level: 55 "), std::string::npos) << seen;
  EXPECT_EQ(Rows(seen, 1, 22), Rows(door.Text(), 1, 22));

  caller.Send("q");
  ASSERT_TRUE(caller.WaitForBytes("Save changes to this user (Y/N): ")) << caller.Received();
  caller.Send("y");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  caller.Send("Q");
  int status = -1;
  // The door must have ended before the record and the index are read back.
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);

  USERSDATA expected = before;
  std::memset(expected.Name, 0, sizeof expected.Name);
  std::strcpy(expected.Name, "Zed   Quinn");
  expected.SecurityLevel = 55;
  SetBit(expected.Flags, USERS_DeleteUser, true);
  std::memset(expected.PhoneNumber, 0, sizeof expected.PhoneNumber);
  std::strcpy(expected.PhoneNumber, "212-555-0199");
  expected.LastCall[0] = '\0';  // an empty text; the bytes after its end go back as read
  expected.FilesToday = 0;
  expected.KbytesToday = 0;
  expected.CallsToday = 0;
  expected.TimeLeftToday = system.DailyTimeLimit;
  ApplyWriteRule(expected);
  USERSDATA saved = bbs.User(4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&saved), sizeof saved),
            std::string(reinterpret_cast<char *>(&expected), sizeof expected));
  // Marking the user as deleted does not take the name out of the index.
  EXPECT_EQ(bbs.Indexed("Zed   Quinn"), 4);
  EXPECT_EQ(bbs.Indexed(old_name), 0);
}

// A usergram that cannot be written is refused at once with the reason, before any line
// is asked for; the key that dismisses it is no editor command, and nothing is saved.
TEST(EditorKeys, AUsergramThatCannotBeWrittenIsToldFirst) {
  // Each case spoils the DISPLAY directory in one way and names the system's error text that the
  // door must pass on.
  struct Case {
    const char *what;
    void (*spoil)(const std::string &display);
    const char *reason;
  } cases[] = {
      {"missing", [](const std::string &d) { std::filesystem::remove_all(d); }, "No such file or directory"},
      {"a plain file",
       [](const std::string &d) {
         // The directory has to go first, as a file cannot be created under a name that a
         // directory holds.
         std::filesystem::remove_all(d);
         std::ofstream(d) << "not a directory";
       },
       "Not a directory"},
      {"not writable", [](const std::string &d) { std::filesystem::permissions(d, std::filesystem::perms(0555)); },
       "Permission denied"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SampleBbs bbs;
    ASSERT_TRUE(bbs.ok);
    USERSDATA before = bbs.User(3);
    // Root may write into a directory with mode 0555, so the last case would not fail if the door
    // ran as root.
    std::vector<std::string> argv = AsOrdinaryUser({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    c.spoil(bbs.dir.Path("DISPLAY"));
    TmuxConsole door(argv, bbs.dir.path);
    OpenUser(door, 3);
    door.SendKeys({"!"});
    std::string told = std::string("Unable to send the usergram: ") + c.reason;
    ASSERT_TRUE(door.WaitForText(told)) << door.Text();
    // rfind from position 0 matches only at the start, so the message must begin row 22.
    EXPECT_EQ(door.Row(22).rfind(told, 0), 0u) << door.Row(22);
    EXPECT_EQ(door.Text().find("Sending Usergram"), std::string::npos) << door.Text();
    door.SendKeys({"y"});
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    // The y was used up by dismissing the message and opened no question of the editor.
    EXPECT_EQ(door.Text().find("Default Protocol"), std::string::npos) << door.Text();
    QuitFromEditor(door);
    USERSDATA after = bbs.User(3);
    EXPECT_TRUE(std::memcmp(&before, &after, sizeof before) == 0) << "nothing saved";
  }
}
