// The sample BBS of the door's end-to-end tests (see sample_bbs.h).
#include "tests/e2e/sample_bbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bbsdata/datafile.h"
#include "bbsdata/index.h"

// Builds a throwaway BBS with the external generator and gives tests two ways to look at it: raw
// file bytes from disk, and index lookups through the data layer. The index methods set the data
// layer's global main directory before opening, so their order among themselves does not matter.
// The free functions drive the door by waiting for a prompt before sending keys.
const char kMenuPrompt[] = "Press a key [N,P,#,@,S,B,E,M,C,F,U,D, or Q]:";
const char kEditorPrompt[] = "Press a key, Esc to abandon, or Enter to save:";

SampleBbs::SampleBbs(const std::string &com1) {
  std::string command = std::string(MKBBS_BIN) + " " + ShellQuote(dir.path) + " --users " + std::to_string(Users) +
                        " --com1 " + ShellQuote(com1) + " >/dev/null";
  // Only standard output is discarded, so the generator's error messages still reach the test log.
  ok = std::system(command.c_str()) == 0;
}

std::string SampleBbs::Bytes(const std::string &relative) const {
  std::ifstream in(dir.Path(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

USERSDATA SampleBbs::User(int n) const {
  USERSDATA user{};
  std::string bytes = Bytes("MWORK/USERS.DAT");
  size_t offset = static_cast<size_t>(n - 1) * sizeof user;
  // For n = 0 the offset wraps and offset + sizeof user comes to 0, which would pass the size
  // check; n >= 1 stops that. A record outside the file comes back zeroed.
  if (n >= 1 && offset + sizeof user <= bytes.size()) std::memcpy(&user, bytes.data() + offset, sizeof user);
  return user;
}

int32_t SampleBbs::Indexed(const std::string &name) const {
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", dir.path.c_str());
  TBUsers_Idx.Open(0);
  int32_t user = TBUsers_Idx.Search(name.c_str()) != 0 ? TBUsers_Idx.Data.UserNumber : 0;
  TBUsers_Idx.Close();
  return user;
}

std::string SampleBbs::IndexAfterRename(const std::string &from, const std::string &to) const {
  TempDir copy;
  copy.Write("MWORK/USERS.IDX", Bytes("MWORK/USERS.IDX"));
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s/", copy.path.c_str());
  TBUsers_Idx.Open(0);
  // EXPECT, not ASSERT: a fatal assertion needs a void function.
  EXPECT_NE(TBUsers_Idx.Replace(from.c_str(), to.c_str()), 0) << from;
  TBUsers_Idx.Close();
  return copy.Read("MWORK/USERS.IDX");
}

void OpenUser(TmuxConsole &door, int number) {
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"u"});
  ASSERT_TRUE(door.WaitForText("Enter the user number:")) << door.Text();
  door.SendBytes(std::to_string(number) + "\r");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
}

void QuitFromMenu(TmuxConsole &door) {
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  // Starts at -1 so that an unset status cannot pass for 0.
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  EXPECT_EQ(status, 0);
}

void QuitFromEditor(TmuxConsole &door) {
  door.SendKeys({"Escape"});
  QuitFromMenu(door);
}

std::string Flat(TmuxConsole &door) {
  std::string text = door.Text();
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}
