// The door on real trees whose names differ only in case: a BBS with a backup copy
// beside it (bbs and Bbs) is edited where it is configured, and an installation whose
// every name was lower-cased works as the upper-case one does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

namespace fs = std::filesystem;

bool MakeBbs(const std::string &dir) {
  std::string command = std::string(MKBBS_BIN) + " " + ShellQuote(dir) + " --users 12 >/dev/null";
  return std::system(command.c_str()) == 0;
}

std::string Bytes(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a tree by its relative name, with its bytes.
std::map<std::string, std::string> Tree(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = Bytes(entry.path());
  }
  return files;
}

USERSDATA User(const std::string &users_dat, int n) {
  USERSDATA user{};
  std::string bytes = Bytes(users_dat);
  size_t offset = static_cast<size_t>(n - 1) * sizeof user;
  if (offset + sizeof user <= bytes.size()) std::memcpy(&user, bytes.data() + offset, sizeof user);
  return user;
}

// Validates user 5 (its record saved, the welcome message posted) and quits.
void ValidateUserFive(const std::string &dir, const std::string &config) {
  TmuxConsole door({FERNWICK_BIN, config}, dir);
  OpenUser(door, 5);
  door.SendKeys({"v"});
  ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
  QuitFromEditor(door);
}

void LowerCaseEveryName(const std::string &dir) {
  // Deepest first, so that every rename happens inside a directory not yet renamed.
  std::vector<fs::path> entries;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) entries.push_back(entry.path());
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    std::string name = entry->filename().string();
    for (char &c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    fs::rename(*entry, entry->parent_path() / name);
  }
}

}  // namespace

TEST(CaseVariants, TheConfiguredDirectoryIsEditedNotItsBackupBesideIt) {
  TempDir top;
  std::string live = top.Path("bbs"), backup = top.Path("Bbs");
  ASSERT_TRUE(MakeBbs(live));
  fs::copy(live, backup, fs::copy_options::recursive);
  std::map<std::string, std::string> backup_before = Tree(backup);
  std::string headers_before = Bytes(live + "/MWORK/M0001.HDR");

  ValidateUserFive(live, "FERNWICK.CFG");

  EXPECT_EQ(User(live + "/MWORK/USERS.DAT", 5).SecurityLevel + 0, 30);
  EXPECT_GT(Bytes(live + "/MWORK/M0001.HDR").size(), headers_before.size()) << "the welcome message posted";
  EXPECT_TRUE(Tree(backup) == backup_before) << "the backup copy was changed";
}

TEST(CaseVariants, AnInstallationWithEveryNameLowerCasedWorks) {
  TempDir top;
  std::string dir = top.Path("bbs");
  ASSERT_TRUE(MakeBbs(dir));
  LowerCaseEveryName(dir);
  std::map<std::string, std::string> before = Tree(dir);
  ASSERT_EQ(before.count("mwork/users.dat"), 1u);

  ValidateUserFive(dir, "FERNWICK.CFG");

  std::map<std::string, std::string> after = Tree(dir);
  std::vector<std::string> names_before, names_after;
  for (const auto &file : before) names_before.push_back(file.first);
  for (const auto &file : after) names_after.push_back(file.first);
  EXPECT_EQ(names_after, names_before) << "no file made beside the lower-case ones";
  EXPECT_EQ(User(dir + "/mwork/users.dat", 5).SecurityLevel + 0, 30);
  EXPECT_GT(after["mwork/m0001.hdr"].size(), before["mwork/m0001.hdr"].size()) << "the welcome message posted";
}

// A save waiting for a record of the lower-cased users.dat names the file as it is on
// disk, which is what the sysop looks for, not as the door spells it.
TEST(CaseVariants, ALockWaitNamesTheFileAsItIsOnDisk) {
  TempDir top;
  std::string dir = top.Path("bbs");
  ASSERT_TRUE(MakeBbs(dir));
  LowerCaseEveryName(dir);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, dir);
  OpenUser(door, 5);
  int fd = open((dir + "/mwork/users.dat").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 4 * static_cast<off_t>(sizeof(USERSDATA));
  lock.l_len = sizeof(USERSDATA);
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  door.SendKeys({"v"});
  EXPECT_TRUE(door.WaitForText("Waiting for record 5 of users.dat, locked by another program")) << door.Text();
  close(fd);
  ASSERT_TRUE(door.WaitForText("Security Level: 30")) << door.Text();
  QuitFromEditor(door);
}

// Configured as bbs, present only as Bbs and bBs: the door guesses neither, it stops and
// names both, first for the drop file's directory, then (that one written as it is on
// disk) for the data files.
TEST(CaseVariants, TwoOtherCaseVariantsOfTheConfiguredDirectoryStopTheDoorNamingThem) {
  TempDir top;
  std::string configured = top.Path("bbs"), one = top.Path("Bbs"), other = top.Path("bBs");
  ASSERT_TRUE(MakeBbs(configured));
  fs::rename(configured, one);
  fs::copy(one, other, fs::copy_options::recursive);
  std::string config = Bytes(one + "/FERNWICK.CFG");
  size_t line2 = config.find('\n') + 1;
  std::string drop_directory_as_on_disk =
      config.substr(0, line2) + one + "/LOCAL/" + config.substr(config.find('\n', line2));
  struct Case {
    std::string config, message;
  } cases[] = {
      {config, "TRIBBS.SYS matches " + one + " and " + other + ", which differ only in case!"},
      {drop_directory_as_on_disk,
       "(it matches " + one + " and " + other + ", which differ only in case: rename all but one)"},
  };
  for (const Case &c : cases) {
    std::ofstream(one + "/FERNWICK.CFG", std::ios::binary) << c.config;
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, one);
    ASSERT_TRUE(door.WaitForText("differ only in case")) << door.Text();
    EXPECT_NE(Flat(door).find(c.message), std::string::npos) << door.Text();
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status));
    EXPECT_EQ(status, 1);
  }
}
