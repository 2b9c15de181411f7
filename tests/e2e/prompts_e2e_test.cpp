// The prompts through the real door as today's terminals use them: a caller on COM1
// whose Enter is CR LF or CR NUL, whose Backspace is DEL and whose cursor keys are ESC
// sequences, at the line prompts and at every single-key wait; the sysop pressing Esc,
// blanks, controls and cursor keys at every text prompt; a stored name holding ESC bytes
// on the usergram and access screens. The saved
// record and both name indexes are checked byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bbsdata/datafile.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

std::string Bytes(const USERSDATA &user) { return std::string(reinterpret_cast<const char *>(&user), sizeof user); }

void SetText(char *field, size_t size, const char *text) {
  std::memset(field, 0, size);
  std::strcpy(field, text);
}

}  // namespace

// Enter as CR LF through the six address prompts leaves them all; as CR NUL, the lines
// typed after it land in their own fields; DEL erases; cursor keys in their CSI and SS3
// forms type nothing, at the line prompt and at the masked one.
TEST(LinePrompts, ACallersTerminalKeysKeepEveryField) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  USERSDATA before = bbs.User(4);
  std::string aliases = bbs.Bytes("MWORK/ALIAS.IDX");
  std::string expected_index = bbs.IndexAfterRename(before.Name, "Jane Doe");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("U4\r\n");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();

  // The keys, then the editor's prompt again after the last prompt they reach.
  auto type = [&](const std::string &keys, const std::string &last_prompt) {
    size_t mark = caller.Received().size();
    caller.Send(keys);
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, last_prompt)) << caller.Received();
    mark = caller.Received().find(last_prompt, mark);
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();
  };
  type("@\r\n\r\n\r\n\r\n\r\n\r\n", "Enter Zip: ");
  const std::string nul(1, '\0');
  type("@\r" + nul + "apt 5\r" + nul + "regina\r" + nul + "\r" + nul + "\r" + nul + "\r" + nul, "Enter Zip: ");
  type("n\x1b[A\x1bOD\x1b[1;5Cjo\x7f\x7fjane\x1b[D doe\r\n", "Enter Name: ");
  type(
      "#\x1b[2~21\x7f"
      "12\x1bOB5550199\r\n",
      "Phone Number ");
  for (const char *field : {"[N] Name: Jane Doe ", "Address 2: Apt 5 ", "City: Regina ", "[#] Phone: 212-555-0199 "}) {
    EXPECT_TRUE(door.WaitForText(field)) << field << "\n" << door.Text();
  }

  caller.Send("\r\n");  // saves; the LF is not the next user's key
  ASSERT_TRUE(door.WaitForText("Number: 5")) << door.Text();
  caller.Send("\x1b");
  QuitFromMenu(door);

  USERSDATA expected = before;
  SetText(expected.Name, sizeof expected.Name, "Jane Doe");
  SetText(expected.Address2, sizeof expected.Address2, "Apt 5");
  SetText(expected.City, sizeof expected.City, "Regina");
  SetText(expected.PhoneNumber, sizeof expected.PhoneNumber, "212-555-0199");
  ApplyWriteRule(expected);
  EXPECT_EQ(Bytes(bbs.User(4)), Bytes(expected));
  EXPECT_TRUE(bbs.Bytes("MWORK/USERS.IDX") == expected_index) << "USERS.IDX byte for byte";
  EXPECT_TRUE(bbs.Bytes("MWORK/ALIAS.IDX") == aliases) << "ALIAS.IDX byte for byte";
}

// Esc, blanks, control keys and a cursor key at every text prompt answer none of them:
// after a save for another field the record holds that field's change alone and neither
// index changed. The password stands on row 4 as stored.
TEST(LinePrompts, NothingButCharactersAnswersATextPrompt) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  USERSDATA before = bbs.User(3);
  std::string names = bbs.Bytes("MWORK/USERS.IDX"), aliases = bbs.Bytes("MWORK/ALIAS.IDX");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 3);
  EXPECT_NE(door.Text().find(std::string("[P] Password: ") + before.Password), std::string::npos) << door.Text();

  auto nothing = [&](const char *prompt) {
    ASSERT_TRUE(door.WaitForText(prompt)) << door.Text();
    door.SendKeys({"Escape"});
    door.SendBytes("   \x01\t");
    door.SendKeys({"Up", "Enter"});
  };
  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText("Enter Name:")) << door.Text();
  door.SendKeys({"Escape", "Enter"});  // as first seen
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  door.SendKeys({"n"});
  nothing("Enter Name:");
  door.SendKeys({"a"});
  nothing("Enter Alias:");
  door.SendKeys({"p"});
  nothing("Enter Password:");
  door.SendKeys({"@"});
  for (const char *prompt :
       {"Enter Address 1:", "Enter Address 2:", "Enter City:", "Enter State:", "Enter Country:", "Enter Zip:"}) {
    nothing(prompt);
  }
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  door.SendKeys({"s"});
  ASSERT_TRUE(door.WaitForText("Enter Security Level:")) << door.Text();
  door.SendBytes("77\r");
  ASSERT_TRUE(door.WaitForText("Security Level: 77")) << door.Text();
  door.SendKeys({"Enter"});
  ASSERT_TRUE(door.WaitForText("Number: 4")) << door.Text();
  door.SendKeys({"Escape"});
  QuitFromMenu(door);

  USERSDATA expected = before;
  expected.SecurityLevel = 77;
  ApplyWriteRule(expected);
  EXPECT_EQ(Bytes(bbs.User(3)), Bytes(expected));
  EXPECT_TRUE(bbs.Bytes("MWORK/USERS.IDX") == names) << "USERS.IDX byte for byte";
  EXPECT_TRUE(bbs.Bytes("MWORK/ALIAS.IDX") == aliases) << "ALIAS.IDX byte for byte";
}

// A name stored with escape sequences reaches neither terminal as commands: the usergram
// heading and the conference questions show it with '?' for each control byte, on the
// caller's line and on the sysop's screen.
TEST(LinePrompts, AStoredNameWithEscapesIsShownDefused) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  {
    USERSDATA user = bbs.User(6);
    SetText(user.Name, sizeof user.Name, "Evil \x1b[2J\x1b[31m Name");
    std::fstream file(bbs.dir.Path("MWORK/USERS.DAT"), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(5 * static_cast<std::streamoff>(sizeof user));
    file.write(reinterpret_cast<const char *>(&user), sizeof user);
    ASSERT_TRUE(file.good());
  }
  const std::string shown = "Evil ?[2J?[31m Name";
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("U6\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();

  caller.Send("!");
  ASSERT_TRUE(caller.WaitForBytes("Sending Usergram to: " + shown)) << caller.Received();
  ASSERT_TRUE(door.WaitForText("Sending Usergram to: " + shown)) << door.Text();
  size_t mark = caller.Received().size();
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();

  caller.Send("c");
  ASSERT_TRUE(caller.WaitForBytes("Enter Conference Number")) << caller.Received();
  caller.Send("1\r");
  ASSERT_TRUE(caller.WaitForBytes("queued, Queue Conference (Y/N): ")) << caller.Received();
  EXPECT_NE(caller.Received().find(shown + " is"), std::string::npos) << caller.Received();
  ASSERT_TRUE(door.WaitForText(shown + " is")) << door.Text();
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForBytes("a CoSysop (Y/N): ")) << caller.Received();
  caller.Send("\r");
  mark = caller.Received().size();
  caller.Send("q\r");
  ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();
  EXPECT_EQ(caller.Received().find("Evil \x1b"), std::string::npos) << "a raw escape sent to the caller";
  caller.Send("\x1b");
  QuitFromMenu(door);
}

// A caller's cursor and keypad keys at the single-key waits are keys of their own, never
// the letters they end in: Down at the menu opens no birth-date search, Right, Left and
// Down in the editor open no conference, download or birthday prompt (and the ESC they
// begin with does not abandon the editor), a keypad key answers no yes/no question and
// no protocol letter is stored from one. Delete erases at a line prompt; a lone ESC
// still leaves the editor.
TEST(SingleKeys, ACallersSequencesAreNoLetters) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  USERSDATA before = bbs.User(4);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("\x1b[B\x1bOB");
  caller.Send("U4\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();

  auto type = [&](const std::string &keys, const std::string &prompt) {
    size_t mark = caller.Received().size();
    caller.Send(keys);
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, prompt)) << caller.Received();
    mark = caller.Received().find(prompt, mark);
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, "Enter to save: ")) << caller.Received();
  };
  type("\x1b[C\x1b[D\x1b[B\x1bOCnjo\x1b[3~\x1b[3~jane doe\r", "Enter Name: ");
  type("y\x1b[A\x1bOF\x1b[5~z", "Default Protocol");
  type("k\x1bOy\x1b[1;2Yn", "Delete User (Y/N)");
  for (const char *field : {"[N] Name: Jane Doe ", "[Y] Protocol: Z ", "[K] Delete User: No "}) {
    EXPECT_TRUE(door.WaitForText(field)) << field << "\n" << door.Text();
  }
  caller.Send("\r");  // saves and goes on to the next user
  ASSERT_TRUE(door.WaitForText("Number: 5")) << door.Text();
  caller.Send("\x1b");
  QuitFromMenu(door);
  for (const char *prompt : {"Birth Date _", "Birthdate _", "Conference Number", "Downloaded", "Save changes"}) {
    EXPECT_EQ(caller.Received().find(prompt), std::string::npos) << prompt;
  }

  USERSDATA expected = before;
  SetText(expected.Name, sizeof expected.Name, "Jane Doe");
  expected.Protocol = 'Z';
  expected.Flags[0] = static_cast<unsigned char>(expected.Flags[0] & ~(1 << USERS_DeleteUser));
  ApplyWriteRule(expected);
  EXPECT_EQ(Bytes(bbs.User(4)), Bytes(expected));
}

// A typo at a number prompt is no answer: the prompt row says "Not a number" until a key,
// the field keeps its value and nothing is saved; at the menu no search starts.
TEST(NumberPrompts, ATypoKeepsTheFieldAndSaysSo) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  USERSDATA before = bbs.User(3);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  auto typo = [&](const char *key, const char *prompt, const char *typed) {
    door.SendKeys({key});
    ASSERT_TRUE(door.WaitForText(prompt)) << door.Text();
    door.SendBytes(typed);
    ASSERT_TRUE(door.WaitForText("Not a number")) << door.Text();
    EXPECT_EQ(door.Row(22).rfind("Not a number", 0), 0u) << door.Row(22);
    door.SendKeys({"Space"});
  };
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  typo("s", "Enter Security Level", ">1o\r");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  OpenUser(door, 3);
  typo("s", "Enter Security Level:", "xyz\r");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  typo("l", "Enter Number of Logons:", "5o\r");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  typo("m", "Enter Number of Messages:", "12x\r");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  char level[32];
  std::snprintf(level, sizeof level, "Security Level: %-6d", before.SecurityLevel);
  EXPECT_NE(door.Text().find(level), std::string::npos) << door.Text();
  door.SendKeys({"Escape"});  // no question: nothing changed
  QuitFromMenu(door);
  EXPECT_EQ(Bytes(bbs.User(3)), Bytes(before));
}
