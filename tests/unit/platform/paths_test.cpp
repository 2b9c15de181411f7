// The DOS path resolver against directory trees of lower- and mixed-case names: which
// spelling wins, paths refused as ambiguous, the sysop's remembered spelling, and the
// remembered answers noticing a change.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/syscalls.h"
#include "tests/support/temp_dir.h"

namespace {

// Dates every directory of the tree an hour back: a directory changed a moment ago is
// never trusted to stay as listed, so the remembered answers need settled ones.
void Settle(const TempDir &dir) {
  auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(dir.path, past);
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path)) {
    if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), past);
  }
}

// The whole file opened through the file layer by its DOS path, or "(errno text)".
std::string Contents(const std::string &dos) {
  int fd = PlatformOpenFile(dos.c_str(), PlatformOpenRead, kPlatformDenyNone);
  if (fd < 0) return "(" + std::string(strerror(errno)) + ")";
  char buffer[64];
  int64_t n = PlatformReadAt(fd, buffer, sizeof buffer, 0);
  PlatformCloseFile(fd);
  return std::string(buffer, static_cast<size_t>(n < 0 ? 0 : n));
}

}  // namespace

TEST(ResolvePath, MapsDosPathsOntoTheFilesOnDisk) {
  TempDir dir;
  dir.Write("bbs/mwork/users.dat", "u");
  dir.Write("bbs/Conf/Mixed.Dat", "m");
  dir.Write("bbs/both/USERS.IDX", "upper");
  dir.Write("bbs/both/users.idx", "lower");
  dir.Write("srv/bbs/MWORK/USERS.DAT", "live");
  dir.Write("srv/Bbs/MWORK/USERS.DAT", "backup");
  dir.Write("abc/x/FILE.DAT", "f");
  std::filesystem::create_directory(dir.Path("ABC"));
  std::string root = dir.path;  // absolute, so "C:" + root is a DOS-style absolute path
  struct Case {
    std::string dos, linux;
  } cases[] = {
      {"C:" + root + "\\BBS\\MWORK\\USERS.DAT", root + "/bbs/mwork/users.dat"},
      {root + "/BBS/mwork\\Users.Dat", root + "/bbs/mwork/users.dat"},
      {root + "\\\\BBS\\\\MWORK\\\\USERS.DAT", root + "/bbs/mwork/users.dat"},
      {root + "\\BBS\\CONF\\MIXED.DAT", root + "/bbs/Conf/Mixed.Dat"},
      // The spelling given wins, then upper case; only then another case variant.
      {root + "\\BBS\\BOTH\\Users.Idx", root + "/bbs/both/USERS.IDX"},
      {root + "\\bbs\\both\\users.idx", root + "/bbs/both/users.idx"},
      {root + "\\BBS\\BOTH\\USERS.IDX", root + "/bbs/both/USERS.IDX"},
      {root + "/srv/bbs\\MWORK\\USERS.DAT", root + "/srv/bbs/MWORK/USERS.DAT"},
      {root + "/srv/Bbs\\MWORK\\USERS.DAT", root + "/srv/Bbs/MWORK/USERS.DAT"},
      // A directory the rest of the path is not under is passed over.
      {root + "\\ABC\\X\\FILE.DAT", root + "/abc/x/FILE.DAT"},
      // A new file keeps the name as given; so does everything under a missing directory.
      {root + "\\BBS\\MWORK\\NEW.DAT", root + "/bbs/mwork/NEW.DAT"},
      {root + "\\BBS\\NWORK\\DOORS.TMP", root + "/BBS/NWORK/DOORS.TMP"},
      {"C:" + root + "\\BBS\\", root + "/bbs/"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(PlatformResolvePath(c.dos.c_str()), c.linux) << c.dos;
  EXPECT_EQ(Contents(root + "/srv/bbs\\MWORK\\USERS.DAT"), "live");
}

// Names that match several entries differing only in case are refused, never guessed at,
// and the refusal names every one of them.
TEST(ResolvePath, RefusesAPathThatMatchesSeveralCaseVariants) {
  TempDir dir;
  dir.Write("srv/bbs/MWORK/USERS.DAT", "live");
  dir.Write("srv/Bbs/MWORK/USERS.DAT", "backup");
  dir.Write("two/Read.me", "1");
  dir.Write("two/read.Me", "2");
  std::string root = dir.path;
  struct Case {
    std::string dos, names;
  } cases[] = {
      {root + "\\SRV\\BBS\\MWORK\\USERS.DAT", root + "/srv/Bbs and " + root + "/srv/bbs"},
      {root + "/srv/bBs/MWORK/NEW.DAT", root + "/srv/Bbs and " + root + "/srv/bbs"},
      {root + "\\TWO\\READ.ME", root + "/two/Read.me and " + root + "/two/read.Me"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PlatformResolvePath(c.dos.c_str()), "") << c.dos;
    EXPECT_EQ(PlatformAmbiguousNames(), c.names) << c.dos;
    int flags = PlatformOpenRead | PlatformOpenWrite | PlatformOpenCreate;
    errno = 0;
    EXPECT_EQ(PlatformOpenFile(c.dos.c_str(), flags, kPlatformDenyNone), -1) << c.dos;
    EXPECT_EQ(errno, ENOTUNIQ) << c.dos;
  }
  EXPECT_FALSE(dir.Exists("srv/bbs/MWORK/NEW.DAT") || dir.Exists("srv/Bbs/MWORK/NEW.DAT"));
}

// The door upper-cases the configuration's name and the drop-file directory; the spelling
// the sysop wrote still decides between directories that differ only in case.
TEST(ResolvePath, TakesTheRememberedSpellingOfTheSysopFirst) {
  TempDir dir;
  dir.Write("srv/bbs/MWORK/USERS.DAT", "live");
  dir.Write("srv/Bbs/MWORK/USERS.DAT", "backup");
  dir.Write("srv/Bbs/FERNWICK.CFG", "config");
  std::string root = dir.path;
  std::string upper_root = root;  // the door's spelling of the whole path
  for (char &c : upper_root) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  PlatformRememberSpelling((root + "/srv/Bbs/fernwick.cfg").c_str());
  EXPECT_EQ(PlatformResolvePath((upper_root + "/SRV/BBS/FERNWICK.CFG").c_str()), root + "/srv/Bbs/FERNWICK.CFG");
  EXPECT_EQ(Contents(upper_root + "\\SRV\\BBS\\MWORK\\USERS.DAT"), "backup");
  // A path the door did not upper-case (a directory configured as written) keeps its own.
  EXPECT_EQ(Contents(root + "/srv/bbs\\MWORK\\USERS.DAT"), "live");
}

// A resolved directory is not listed again while it is unchanged; a new entry, a rename
// or a second case variant is noticed at the next open, and an open that fails through a
// remembered answer resolves afresh before it gives up.
TEST(ResolvePath, RemembersResolvedDirectoriesUntilTheyChange) {
  TempDir dir;
  dir.Write("bbs/mwork/users.dat", "lower");
  std::string dos = dir.path + "/bbs\\MWORK\\USERS.DAT";
  auto in = [&](const std::string &name) { return dir.Path(name); };
  struct Step {
    const char *what;
    std::function<void()> change;
    std::string contents;
  } steps[] = {
      {"unchanged", [] {}, "lower"},
      {"an exact name added", [&] { dir.Write("bbs/mwork/USERS.DAT", "exact"); }, "exact"},
      {"the exact name removed", [&] { std::filesystem::remove(in("bbs/mwork/USERS.DAT")); }, "lower"},
      {"the directory renamed", [&] { std::filesystem::rename(in("bbs/mwork"), in("bbs/Mwork")); }, "lower"},
      {"a second case variant", [&] { dir.Write("bbs/mWork/users.dat", "other"); }, "(Name not unique on network)"},
  };
  for (const Step &step : steps) {
    step.change();
    Settle(dir);
    ASSERT_EQ(Contents(dos), step.contents) << step.what;
    PlatformClearFaults();
    EXPECT_EQ(Contents(dos), step.contents) << step.what << ", again";
    if (step.contents[0] != '(') {
      EXPECT_EQ(PlatformCallCount(PlatformCall::Opendir), 0) << step.what;
    }
  }
  std::filesystem::remove_all(in("bbs/mWork"));
  Settle(dir);
  ASSERT_EQ(Contents(dos), "lower");
  PlatformFailCall(PlatformCall::Open, 1, ENOENT);
  EXPECT_EQ(Contents(dos), "lower") << "after a failed open through the remembered answer";
  PlatformFailCall(PlatformCall::Open, 1, ENOENT, 2);
  EXPECT_EQ(Contents(dos), "(No such file or directory)") << "resolved afresh only once";
}
