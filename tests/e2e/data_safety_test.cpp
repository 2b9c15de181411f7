// The door beside other programs that change the BBS's data under it: data files replaced
// by a rename while the door has them open, two renames of one user (by two doors, or by
// a node while the editor has the user), a name the index already gives to another user,
// typed at the prompt or taken meanwhile by a node, and a posting into a damaged message
// base. After each, the indexes agree with USERS.DAT (fernwick-admin check is clean).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "bbsdata/datafile.h"
#include "bbsdata/fieldtext.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

std::string Config(const SampleBbs &bbs) { return bbs.dir.Path("FERNWICK.CFG"); }

// fernwick-admin check finds nothing to report.
void ExpectCheckClean(const SampleBbs &bbs) {
  ProgramRun check = RunAdmin({"check", Config(bbs)});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find(": 0 problems"), std::string::npos) << check.out;
}

// What a node of the BBS does to rename user u: the record held, its name read, the
// index entry replaced, the record written; all through the data layer, with its locks.
void RenameAsANode(const SampleBbs &bbs, int32_t u, const std::string &name) {
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", bbs.dir.path.c_str());
  TBCheckForShareExe();
  TBUsers_Dat.Open();
  TBUsers_Idx.Open(0);
  ASSERT_TRUE(HoldRange(TBUsers_Dat.Stream, int64_t{u - 1} * int64_t{sizeof(USERSDATA)}, sizeof(USERSDATA)));
  TBUsers_Dat.Read(u);
  char old[61];
  SetField(old, TBUsers_Dat.Data.Name);
  EXPECT_NE(TBUsers_Idx.Replace(old, name.c_str()), 0) << old;
  SetField(TBUsers_Dat.Data.Name, name.c_str());
  ApplyWriteRule(TBUsers_Dat.Data);
  TBUsers_Dat.Write(u);
  ReleaseRange(TBUsers_Dat.Stream);
  TBUsers_Idx.Close();
  TBUsers_Dat.Close();
}

// The key of a name field, the text typed, the text shown once it is in the buffer.
void Type(TmuxConsole &door, const std::string &key, const std::string &label, const std::string &text) {
  door.SendKeys({key});
  ASSERT_TRUE(door.WaitForText("Enter " + label + ":")) << door.Text();
  door.SendBytes(text + "\r");
}

// The editor gone on to the next user after a save, then quit.
void QuitAt(TmuxConsole &door, int next_user) {
  ASSERT_TRUE(door.WaitForText("Number: " + std::to_string(next_user))) << door.Text();
  QuitFromEditor(door);
}

void SaveAndQuit(TmuxConsole &door, int next_user) {
  door.SendKeys({"Enter"});
  QuitAt(door, next_user);
}

// What a pack or a restore does: a new file written beside the old one and renamed over
// it. The old file keeps a name of its own (OLD-name) when kept, so that what is written
// into it afterwards can be seen.
void ReplaceFile(const SampleBbs &bbs, const std::string &relative, const std::string &bytes, bool keep_old) {
  const std::string path = bbs.dir.Path(relative), fresh = path + ".NEW";
  if (keep_old) {
    std::filesystem::path p(path);
    std::filesystem::create_hard_link(p, p.parent_path() / ("OLD-" + p.filename().string()));
  }
  SetFileBytes(fresh, bytes);
  std::filesystem::rename(fresh, path);
}

}  // namespace

// User 7 open in door A; meanwhile a second door, or a node of the BBS, renames it; then A
// renames it too. A's rename starts from the name the record has by then: the index ends
// with A's name alone, pointing at user 7.
TEST(DataSafety, TwoRenamesOfOneUser) {
  for (bool by_node : {false, true}) {
    SCOPED_TRACE(by_node ? "renamed by a node" : "renamed by a second door");
    SampleBbs bbs;
    ASSERT_TRUE(bbs.ok);
    const std::string original = bbs.User(7).Name;
    TmuxConsole a({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    OpenUser(a, 7);
    if (by_node) {
      RenameAsANode(bbs, 7, "Bee Renamed");
    } else {
      TmuxConsole b({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
      OpenUser(b, 7);
      Type(b, "n", "Name", "Bee Renamed");
      SaveAndQuit(b, 8);
    }
    ASSERT_EQ(bbs.Indexed("Bee Renamed"), 7);
    Type(a, "n", "Name", "Aye Renamed");
    ASSERT_TRUE(a.WaitForText("Aye Renamed")) << a.Text();
    SaveAndQuit(a, 8);
    EXPECT_STREQ(bbs.User(7).Name, "Aye Renamed");
    EXPECT_EQ(bbs.Indexed("Aye Renamed"), 7);
    EXPECT_EQ(bbs.Indexed("Bee Renamed"), 0);
    EXPECT_EQ(bbs.Indexed(original), 0);
    ExpectCheckClean(bbs);
  }
}

// At the name or alias prompt, user 9's own name or alias (in other letters' case) is
// refused with the number of the user who has it; the field keeps its value and nothing
// counts as changed, so Esc leaves without a question and nothing is written.
TEST(DataSafety, ANameAnotherUserHasIsRefusedAtThePrompt) {
  struct Case {
    const char *key, *label;
    bool alias;
  };
  for (const Case &c : {Case{"n", "Name", false}, Case{"a", "Alias", true}}) {
    SCOPED_TRACE(c.label);
    SampleBbs bbs;
    ASSERT_TRUE(bbs.ok);
    const std::string users = bbs.Bytes("MWORK/USERS.DAT"), names = bbs.Bytes("MWORK/USERS.IDX"),
                      aliases = bbs.Bytes("MWORK/ALIAS.IDX");
    USERSDATA mine = bbs.User(8), theirs = bbs.User(9);
    std::string taken = c.alias ? theirs.Alias : theirs.Name;
    for (char &ch : taken) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    OpenUser(door, 8);
    Type(door, c.key, c.label, taken);
    ASSERT_TRUE(door.WaitForText("That name belongs to user 9")) << door.Text();
    door.SendBytes(" ");
    ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
    EXPECT_NE(door.Row(c.alias ? 3 : 2).find(c.alias ? mine.Alias : mine.Name), std::string::npos) << door.Text();
    QuitFromEditor(door);
    EXPECT_EQ(bbs.Bytes("MWORK/USERS.DAT"), users);
    EXPECT_EQ(bbs.Bytes("MWORK/USERS.IDX"), names);
    EXPECT_EQ(bbs.Bytes("MWORK/ALIAS.IDX"), aliases);
  }
}

// USERS.IDX replaced (by a restore) with one in which user 9 is called "Fresh Name":
// the prompt asks the index the path names now, and refuses the name for user 8.
TEST(DataSafety, ANameInAReplacedIndexIsRefusedAtThePrompt) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 8);
  ReplaceFile(bbs, "MWORK/USERS.IDX", bbs.IndexAfterRename(bbs.User(9).Name, "Fresh Name"), false);
  Type(door, "n", "Name", "Fresh Name");
  ASSERT_TRUE(door.WaitForText("That name belongs to user 9")) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  QuitFromEditor(door);
  EXPECT_EQ(bbs.Indexed("Fresh Name"), 9);
}

// The name typed for user 8 was free at the prompt, but a node gives it to user 9 before
// the save: the save looks again under its locks, keeps user 8's name, saves the rest and
// says whose the name is now.
TEST(DataSafety, ANameANodeTakesBeforeTheSaveIsNotSaved) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  const std::string name = bbs.User(8).Name;
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 8);
  Type(door, "n", "Name", "Wanted Name");
  ASSERT_TRUE(door.WaitForText("Wanted Name")) << door.Text();
  Type(door, "s", "Security Level", "77");
  ASSERT_TRUE(door.WaitForText("Security Level: 77")) << door.Text();
  RenameAsANode(bbs, 9, "Wanted Name");
  door.SendKeys({"Enter"});
  ASSERT_TRUE(door.WaitForText("That name belongs to user 9: the name was not changed")) << door.Text();
  door.SendBytes(" ");
  QuitAt(door, 9);
  EXPECT_EQ(bbs.User(8).Name, name);
  EXPECT_EQ(bbs.User(8).SecurityLevel, 77);
  EXPECT_EQ(bbs.Indexed("Wanted Name"), 9);
  EXPECT_EQ(bbs.Indexed(name), 8);
  ExpectCheckClean(bbs);
}

// USERS.DAT replaced while the editor has user 7 (user 7's city changed in the new file):
// the save goes into the new file, on its record 7, with only the sysop's change; the door
// goes on, and shows the new file's record when the user is selected again.
TEST(DataSafety, AUserFileReplacedWhileTheEditorHasAUser) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 7);
  std::string users = bbs.Bytes("MWORK/USERS.DAT");
  USERSDATA seven = bbs.User(7);
  SetField(seven.City, "Newcity");
  std::memcpy(users.data() + 6 * sizeof seven, &seven, sizeof seven);
  ReplaceFile(bbs, "MWORK/USERS.DAT", users, false);
  Type(door, "s", "Security Level", "77");
  ASSERT_TRUE(door.WaitForText("Security Level: 77")) << door.Text();
  door.SendKeys({"Enter"});
  ASSERT_TRUE(door.WaitForText("Number: 8")) << door.Text();
  seven.SecurityLevel = 77;
  ApplyWriteRule(seven);
  std::memcpy(users.data() + 6 * sizeof seven, &seven, sizeof seven);
  EXPECT_EQ(bbs.Bytes("MWORK/USERS.DAT"), users);
  door.SendKeys({"Escape"});
  OpenUser(door, 7);
  EXPECT_NE(door.Row(7).find("Newcity"), std::string::npos) << door.Text();
  QuitFromEditor(door);
}

// Every file a validation changes replaced by a copy while the editor has user 7 with a
// rename typed: the save, the rename in both indexes, the posting and its counters all go
// into the files the paths name; the old ones, still named elsewhere, keep their bytes.
TEST(DataSafety, EveryFileAValidationWritesReplacedMeanwhile) {
  const char *const files[] = {"MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX", "MWORK/USERS.SPM",
                               "MWORK/MCONF.DAT", "MWORK/M0001.HDR", "MWORK/M0001.TXT", "SYSDAT1.DAT"};
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  const std::string headers = bbs.Bytes("MWORK/M0001.HDR");
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 7);
  Type(door, "n", "Name", "Seven Renamed");
  ASSERT_TRUE(door.WaitForText("Seven Renamed")) << door.Text();
  Type(door, "a", "Alias", "Seventh Alias");
  ASSERT_TRUE(door.WaitForText("Seventh Alias")) << door.Text();
  std::map<std::string, std::string> old;
  for (const char *f : files) {
    old[f] = bbs.Bytes(f);
    ReplaceFile(bbs, f, old[f], true);
  }
  door.SendKeys({"v"});
  ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  EXPECT_STREQ(bbs.User(7).Name, "Seven Renamed");
  EXPECT_EQ(bbs.User(7).SecurityLevel, 30);
  EXPECT_EQ(bbs.Indexed("Seven Renamed"), 7);
  EXPECT_EQ(bbs.Bytes("MWORK/M0001.HDR").size(), headers.size() + sizeof(MHDRDATA));
  for (const char *f : files) {
    std::filesystem::path p(f);
    EXPECT_EQ(bbs.Bytes((p.parent_path() / ("OLD-" + p.filename().string())).string()), old[f]) << f;
  }
  QuitFromEditor(door);
  ExpectCheckClean(bbs);
}

// A validation posting its welcome message into conference 1 (two headers, numbered 1
// and 2) as some program left it. Texts that are missing or shorter than the headers say
// are a data-file error: the door ends with the reason and nothing of the message is
// written (the validation's save is). Otherwise the new message is numbered above the
// conference's HighMessageNumber and every header's, and its text goes at the end.
TEST(DataSafety, PostingIntoADamagedMessageBase) {
  struct Case {
    const char *what;
    std::function<void(const SampleBbs &)> damage;
    const char *told;  // "" when the message is posted
    int32_t number;    // the posted message's
  };
  auto header = [](const SampleBbs &bbs, int32_t n, int32_t number) {
    MHDRDATA h = RecordAt<MHDRDATA>(bbs.dir.Path("MWORK/M0001.HDR"), n);
    h.MessageNumber = number;
    SetRecordAt(bbs.dir.Path("MWORK/M0001.HDR"), n, h);
  };
  auto high = [](const SampleBbs &bbs, int32_t number) {
    MCONFDATA c = RecordAt<MCONFDATA>(bbs.dir.Path("MWORK/MCONF.DAT"), 1);
    c.HighMessageNumber = number;
    SetRecordAt(bbs.dir.Path("MWORK/MCONF.DAT"), 1, c);
  };
  const Case cases[] = {
      {"the texts missing", [](const SampleBbs &b) { std::filesystem::remove(b.dir.Path("MWORK/M0001.TXT")); },
       "/MWORK/M0001.TXT is missing, though conference 1 has 2 messages: the message was not posted", 0},
      {"the texts cut short",
       [](const SampleBbs &b) { std::filesystem::resize_file(b.dir.Path("MWORK/M0001.TXT"), 100); },
       "/MWORK/M0001.TXT holds 100 bytes, but its messages' texts end at byte 160: the message was not posted", 0},
      {"a HighMessageNumber of -5", [&](const SampleBbs &b) { high(b, -5); }, "", 3},
      {"a header numbered 2147483643", [&](const SampleBbs &b) { header(b, 2, 2147483643); }, "", 2147483644},
      {"a header numbered 2147483647", [&](const SampleBbs &b) { header(b, 2, INT32_MAX); },
       "Conference 1 has no message numbers left: the message was not posted", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SampleBbs bbs;
    ASSERT_TRUE(bbs.ok);
    c.damage(bbs);
    const std::string headers = bbs.Bytes("MWORK/M0001.HDR"), texts = bbs.Bytes("MWORK/M0001.TXT"),
                      conferences = bbs.Bytes("MWORK/MCONF.DAT");
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    OpenUser(door, 5);
    door.SendKeys({"v"});
    if (*c.told) {
      int status = -1;
      ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
      EXPECT_EQ(status, 1);
      // A file is named by its path as on disk, the sample BBS's directory first.
      const std::string told = (c.told[0] == '/' ? bbs.dir.path : "") + c.told;
      EXPECT_NE(Flat(door).find(told), std::string::npos) << door.Text();
      EXPECT_EQ(bbs.Bytes("MWORK/M0001.HDR"), headers);
      EXPECT_EQ(bbs.Bytes("MWORK/M0001.TXT"), texts);
      EXPECT_EQ(std::filesystem::exists(bbs.dir.Path("MWORK/M0001.TXT")), !texts.empty());
      EXPECT_EQ(bbs.Bytes("MWORK/MCONF.DAT"), conferences);
      continue;
    }
    ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
    QuitFromEditor(door);
    const std::string path = bbs.dir.Path("MWORK/M0001.HDR");
    ASSERT_EQ(bbs.Bytes("MWORK/M0001.HDR").size(), headers.size() + sizeof(MHDRDATA));
    MHDRDATA posted = RecordAt<MHDRDATA>(path, 3);
    EXPECT_EQ(posted.MessageNumber, c.number);
    EXPECT_EQ(static_cast<size_t>(posted.TextOffset), texts.size());
    EXPECT_EQ(RecordAt<MCONFDATA>(bbs.dir.Path("MWORK/MCONF.DAT"), 1).HighMessageNumber, c.number);
  }
}
