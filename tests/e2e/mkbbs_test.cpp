// The sample BBS generator, run as the demo and the other end-to-end tests run it, and its
// installation read back through the data layer: the counts, the name indexes holding
// exactly USERS.DAT's names and aliases, the rights matrices, the posted messages, the
// door's configuration and drop files, and the same bytes again for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "door/globals.h"
#include "door/serial.h"
#include "door/startup.h"
#include "tests/e2e/harness.h"
#include "tests/support/error_capture.h"

namespace {

// Runs the generator; its standard output, and its exit status in *status.
std::string RunMkbbs(const std::string &arguments, int *status) {
  // The arguments pass through the shell unquoted, so it splits them at spaces. Error output is
  // merged in, so a failed run's message shows up in the assertion, and a test that compares the
  // output exactly also requires that nothing was written to standard error.
  std::string command = std::string(MKBBS_BIN) + " " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // The status is -1 when the pipe could not be opened or the command did not exit normally, so it
  // never equals an expected exit status.
  int raw = pipe ? pclose(pipe) : -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// Splits at LF only and keeps a CR at the end of a line, which is why the drop file's lines are
// compared with "\r" added. A file that cannot be opened gives no lines, so callers check the
// count before they index.
std::vector<std::string> Lines(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Live entries of an index file, as (name, user number).
std::multiset<std::pair<std::string, int32_t>> IndexEntries(const std::string &path) {
  std::string bytes = FileBytes(path);
  // A multiset, so that an entry written twice makes a difference when compared with the names
  // from USERS.DAT.
  std::multiset<std::pair<std::string, int32_t>> entries;
  for (size_t at = 0; at + sizeof(USERSINDEX) <= bytes.size(); at += sizeof(USERSINDEX)) {
    USERSINDEX slot;
    std::memcpy(&slot, bytes.data() + at, sizeof slot);
    // The length is bounded because a name may fill its field without a NUL. Adding 0 makes a
    // temporary, so no reference is bound to the field inside the record.
    if (slot.Name[0] != '\0') entries.insert({std::string(slot.Name, strnlen(slot.Name, 61)), slot.UserNumber + 0});
  }
  return entries;
}

// The data files are global objects shared by the tests of the process, so each test points them
// at its own directory with Open and TearDown closes them again.
struct Generated : ::testing::Test {
  TempDir dir;
  // Runs after a fatal assertion too, when a test may have stopped between an Open and its Close,
  // and before the TempDir member is destroyed.
  void TearDown() override {
    TBUsers_Dat.Close();
    TBUsers_Spm.Close();
    TBUsers_Spf.Close();
    TBUsers_Idx.Close();
    TBAlias_Idx.Close();
    TBMconf_Dat.Close();
    TBFarea_Dat.Close();
    TBMnnnn_Hdr.Close();
  }
  // The directory must be set before TBInitialize. The tests use the users file, the indexes and
  // the rights files straight after it, but open TBMconf_Dat, TBFarea_Dat and TBMnnnn_Hdr
  // themselves.
  void Open(const std::string &main) {
    std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", main.c_str());
    TBInitialize();
  }
};

TEST_F(Generated, InstallationReadsBackConsistently) {
  const int32_t users = 300;
  std::string main = dir.Path("bbs");
  int status;
  std::string printed = RunMkbbs(main + " --users 300 --seed 7 --com1 /dev/pts/77", &status);
  ASSERT_EQ(status, 0) << printed;
  EXPECT_EQ(printed, main + "/FERNWICK.CFG\n" + main + "/FERNWICK-COM1.CFG\n");
  Open(main);

  // Fatal on a mismatch, because the loops below read every record up to this count.
  ASSERT_EQ(TBUsers_Dat.Length(), users);
  EXPECT_EQ(TBUsers_Idx.Length(), kIndexSlots);
  EXPECT_EQ(TBAlias_Idx.Length(), kIndexSlots);
  ASSERT_GE(TBNumberOfMessageAreas, 2);
  ASSERT_GE(TBNumberOfFileAreas, 2);
  EXPECT_EQ(TBUsers_Spm.Length(), users * TBNumberOfMessageAreas);
  EXPECT_EQ(TBUsers_Spf.Length(), users * TBNumberOfFileAreas);

  // Collected before the users are read, since a private access bit counts below only in a
  // conference that is private.
  std::set<int16_t> private_conferences, private_areas;
  TBMconf_Dat.Open();
  for (int16_t c = 1; c <= TBNumberOfMessageAreas; ++c) {
    TBMconf_Dat.Read(c);
    EXPECT_NE(TBMconf_Dat.Data.Name[0], '\0');
    if (TBMconf_Dat.Data.Flags[0] & kMconfPrivate) private_conferences.insert(c);
  }
  TBMconf_Dat.Close();
  TBFarea_Dat.Open();
  for (int16_t a = 1; a <= TBNumberOfFileAreas; ++a) {
    TBFarea_Dat.Read(a);
    EXPECT_NE(TBFarea_Dat.Data.Name[0], '\0');
    if (TBFarea_Dat.Data.Flags & kFareaPrivate) private_areas.insert(a);
  }
  TBFarea_Dat.Close();
  EXPECT_FALSE(private_conferences.empty());
  EXPECT_FALSE(private_areas.empty());

  std::regex phone("[0-9]{3}-[0-9]{3}-[0-9]{4}"), date("[0-9]{2}/[0-9]{2}/[0-9]{2}");
  std::multiset<std::pair<std::string, int32_t>> names, aliases;
  std::set<int16_t> levels;
  int private_access = 0, cosysops = 0, area_access = 0, locked_out = 0;
  for (int32_t u = 1; u <= users; ++u) {
    TBUsers_Dat.Read(u);
    USERSDATA user = TBUsers_Dat.Data;
    names.insert({user.Name, u});
    aliases.insert({user.Alias, u});
    levels.insert(user.SecurityLevel);
    locked_out += GetBit(user.Flags, USERS_LockedOut);
    EXPECT_TRUE(std::regex_match(user.PhoneNumber, phone)) << user.PhoneNumber;
    for (const char *field : {user.Birthday, user.FirstCallDate, user.ExpireDate})
      EXPECT_TRUE(std::regex_match(field, date)) << field;
    // Name and alias must both lead to this user, so an alias that led to another user would fail
    // here. The alias index is then searched by itself, and the entry found is read from its Data.
    EXPECT_EQ(TBSearchIndices(user.Name), u) << user.Name;
    EXPECT_EQ(TBSearchIndices(user.Alias), u) << user.Alias;
    ASSERT_NE(TBAlias_Idx.Search(user.Alias), 0);
    EXPECT_EQ(TBAlias_Idx.Data.UserNumber + 0, u);
    for (int16_t c = 1; c <= TBNumberOfMessageAreas; ++c) {
      // Records lie by user, then by conference: with 4 conferences, user 2's rights in conference
      // 3 are record 4 + 3 = 7.
      TBUsers_Spm.Read(UsersSpmRecord(static_cast<uint16_t>(u), c, TBNumberOfMessageAreas));
      // User 1, the sysop, is left out, so the totals show that ordinary users hold rights as
      // well.
      if (u > 1) private_access += private_conferences.count(c) && GetBit(TBUsers_Spm.Data.Flags, SPM_PrivateAccess);
      if (u > 1) cosysops += GetBit(TBUsers_Spm.Data.Flags, SPM_CoSysop);
    }
    for (int16_t a = 1; a <= TBNumberOfFileAreas; ++a) {
      TBUsers_Spf.Read(UsersSpfRecord(static_cast<uint16_t>(u), a, TBNumberOfFileAreas));
      if (u > 1) area_access += GetBit(TBUsers_Spf.Data.Flags, SPF_Access);
    }
  }
  // The searches above show that each name can be found; comparing the raw slots shows that the
  // index holds nothing else, such as a stale or doubled entry.
  EXPECT_EQ(IndexEntries(main + "/MWORK/USERS.IDX"), names);
  EXPECT_EQ(IndexEntries(main + "/MWORK/ALIAS.IDX"), aliases);
  EXPECT_GE(levels.size(), 4u);
  EXPECT_GT(private_access, 0);
  EXPECT_GT(cosysops, 0);
  EXPECT_GT(area_access, 0);
  EXPECT_GT(locked_out, 0);
  // With 300 users the limit is 75, so from 1 to 74 may be locked out.
  EXPECT_LT(locked_out, users / 4);

  // The sysop is user 1 and SYSDAT1.DAT's sysop; each message is counted and its text lies
  // where its header says.
  ReadSysDat1();
  // The loop above left the last user in Data. User 1 is read again and stays there for the
  // comparisons with the configuration and drop files at the end.
  TBUsers_Dat.Read(1);
  EXPECT_STREQ(TBSysDat1_Dat.Data.SysopName, TBUsers_Dat.Data.Name);
  int32_t messages = 0;
  for (int16_t c = 1; c <= TBNumberOfMessageAreas; ++c) {
    TBMnnnn_Hdr.Open(c);
    int32_t headers = TBMnnnn_Hdr.Length();
    TBMnnnn_Hdr.Close();
    if (headers == 0) continue;
    std::string texts = FileBytes(
        main + "/MWORK/" + (std::ostringstream() << "M" << std::setw(4) << std::setfill('0') << c).str() + ".TXT");
    TBMnnnn_Hdr.Open(c);
    for (int32_t h = 1; h <= headers; ++h) {
      TBMnnnn_Hdr.Read(h);
      const MHDRDATA &header = TBMnnnn_Hdr.Data;
      ASSERT_LE(static_cast<size_t>(header.TextOffset + header.TextLength), texts.size());
      EXPECT_EQ(texts[header.TextOffset + header.TextLength - 1], '\0');
      // A search by message number must give back the header's own record number.
      EXPECT_EQ(TBMnnnn_Hdr.Search(header.MessageNumber), h);
    }
    TBMnnnn_Hdr.Close();
    TBMconf_Dat.Open();
    TBMconf_Dat.Read(c);
    TBMconf_Dat.Close();
    EXPECT_EQ(TBMconf_Dat.Data.HighMessageNumber + 0, headers);
    messages += headers;
  }
  EXPECT_GE(messages, 1);
  // The system-wide total is the sum of the headers over all conferences.
  EXPECT_EQ(TBSysDat1_Dat.Data.TotalMessages + 0, messages);
  EXPECT_TRUE(std::filesystem::is_directory(main + "/DISPLAY"));

  // The door's files: the six fixed lines, node 1 and COM1; TRIBBS.SYS for each session.
  for (const auto &[config, port] :
       {std::pair<std::string, std::string>{"FERNWICK.CFG", "0\r"}, {"FERNWICK-COM1.CFG", "1\r"}}) {
    std::vector<std::string> lines = Lines(main + "/" + config);
    // Six fixed lines and the NODE1 and COM1 settings make 8. The check is fatal because lines are
    // indexed below.
    ASSERT_GE(lines.size(), 8u) << config;
    EXPECT_EQ(lines[0], "TRIBBS");
    EXPECT_EQ(lines[3], TBUsers_Dat.Data.Name);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NODE1=" + main), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "COM1=/dev/pts/77"), lines.end());
    // The second configuration line is the drop file's directory and already ends in a separator,
    // so the name is simply appended.
    std::vector<std::string> drop = Lines(lines[1] + "TRIBBS.SYS");
    ASSERT_EQ(drop.size(), 19u) << lines[1];
    EXPECT_EQ(drop[1], std::string(TBUsers_Dat.Data.Name) + "\r");
    EXPECT_EQ(drop[11], port);
    EXPECT_EQ(drop[18], std::string(TBUsers_Dat.Data.Alias) + "\r");
  }
}

// The door's own start-up reads the generated configuration and drop files: the sysop as
// the caller, locally or on COM1 at the device given to the generator.
TEST_F(Generated, TheDoorsStartUpReadsTheGeneratedFiles) {
  std::string main = dir.Path("bbs");
  int status;
  RunMkbbs(main + " --users 5 --com1 /dev/pts/55", &status);
  ASSERT_EQ(status, 0);
  Open(main);
  TBUsers_Dat.Read(1);
  USERSDATA sysop = TBUsers_Dat.Data;
  struct Case {
    const char *config;
    int16_t port;
    int32_t rate;
  };
  for (Case c : {Case{"FERNWICK.CFG", 0, 0}, Case{"FERNWICK-COM1.CFG", 1, 38400}}) {
    // argv points into this string, so it must live until ReadConfigFile has returned.
    std::string path = main + "/" + c.config;
    char *argv[] = {const_cast<char *>("fernwick"), path.data(), nullptr};
    DoorArgc = 2;
    DoorArgv = argv;
    ReadConfigFile();
    EXPECT_STREQ(TDUserName, sysop.Name) << c.config;
    EXPECT_STREQ(TDAlias, sysop.Alias);
    EXPECT_EQ(TDSecurityLevel, 255);
    EXPECT_EQ(TDSerialPort, c.port);
    EXPECT_EQ(TDBaudRate, c.rate);
    EXPECT_EQ(TDAnsiColor, 1);
    // Checked for the local session too, since both configurations carry the COM1 line.
    EXPECT_STREQ(CommDevicePath(1), "/dev/pts/55");
  }
}

TEST_F(Generated, SameSeedSameFilesOtherSeedOtherUsers) {
  int status;
  for (const char *name : {"a", "b", "c"}) {
    // a and b share seed 7 and must match; c gets seed 8 and must differ in its users.
    std::string seed = std::string(name) == "c" ? "8" : "7";
    RunMkbbs(dir.Path(name) + " --users 40 --seed " + seed, &status);
    ASSERT_EQ(status, 0);
  }
  for (const char *file :
       {"SYSDAT1.DAT", "NODE.DAT", "MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX", "MWORK/USERS.SPM",
        "MWORK/USERS.SPF", "MWORK/MCONF.DAT", "MWORK/FAREA.DAT", "MWORK/M0001.HDR", "MWORK/M0001.TXT"}) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary files. The
    // configuration files are not in the list because they contain the main directory, which
    // differs between a and b.
    EXPECT_TRUE(FileBytes(dir.Path("a/") + file) == FileBytes(dir.Path("b/") + file)) << file;
  }
  EXPECT_FALSE(FileBytes(dir.Path("a/MWORK/USERS.DAT")) == FileBytes(dir.Path("c/MWORK/USERS.DAT")));
}

// The longest main directory the generator takes still leaves room for every data path
// the door builds under the NODE1 it writes.
TEST_F(Generated, TheLongestMainDirectoryServesTheDoor) {
  std::string main = dir.Path("");
  // Pads the path to exactly 64 characters: a temporary directory of 20 gets 44 more. The
  // subtraction is unsigned, so that directory must not be longer than 64.
  main += std::string(64 - main.size(), 'n');
  int status;
  RunMkbbs(main + " --users 3", &status);
  ASSERT_EQ(status, 0);
  // Taken from the written configuration rather than from main, so the test opens the BBS by the
  // path the door would get.
  std::string node1;
  for (const std::string &line : Lines(main + "/FERNWICK.CFG"))
    if (line.rfind("NODE1=", 0) == 0) node1 = line.substr(6);
  // Must exist before Open, so that errors raised during initialization are collected.
  ErrorCapture errors;
  Open(node1);
  EXPECT_TRUE(errors.messages.empty()) << errors.messages.front();
  EXPECT_EQ(TBUsers_Dat.Length(), 3);
  EXPECT_EQ(TBUsers_Idx.Length(), kIndexSlots);
  EXPECT_EQ(TBAlias_Idx.Length(), kIndexSlots);
  EXPECT_GE(TBNumberOfMessageAreas, 2);
}

TEST_F(Generated, RefusesBadArgumentsAndAnExistingBbs) {
  int status;
  // An x stands for a directory inside the temporary one; the first two cases name no directory. 0
  // and 32768 lie just outside the range of user counts, and the last case gives an option without
  // its value. Bad arguments exit with 2, a refused directory with 1.
  for (const char *arguments : {"", "--users 10", "x --users 0", "x --users 32768", "x --users ten", "x --seed"}) {
    RunMkbbs(arguments[0] == 'x' ? dir.Path("") + arguments : std::string(arguments), &status);
    EXPECT_EQ(status, 2) << arguments;
  }
  RunMkbbs(dir.Path("bbs") + " --users 1", &status);
  ASSERT_EQ(status, 0);
  std::string users = FileBytes(dir.Path("bbs/MWORK/USERS.DAT"));
  // Asks for 5 users where the existing BBS has 1, so overwriting it would change USERS.DAT.
  RunMkbbs(dir.Path("bbs") + " --users 5", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(FileBytes(dir.Path("bbs/MWORK/USERS.DAT")), users);
  // "/tmp/" and 70 letters make 75 characters, beyond the 64 that the test above shows to work.
  RunMkbbs("/tmp/" + std::string(70, 'd'), &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
