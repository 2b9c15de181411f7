// fernwick --check and fernwick-admin check-setup on a generated BBS: a clean set-up is
// ok and starts; each broken set-up gives its finding and status; no file of the BBS
// changes, whatever the check finds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/admin_support.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every file under dir with its bytes, to tell that nothing was written.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  // Keyed by path, so two snapshots compare equal only if no file was added, removed or altered.
  // Only regular files are read: an empty directory leaves no trace here, and a FIFO is passed
  // over, which matters because opening one for reading blocks until a writer comes.
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().string()] = FileBytes(entry.path().string());
  }
  return files;
}

// The last line that is not empty, without its newline. For "ok\nverdict\n" end is 9 and start is
// 2, so seven characters from position 3 are taken: "verdict". Text that is empty or all newlines
// gives "".
std::string LastLine(const std::string &text) {
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The configuration with its settings line for key replaced (or added).
void SetSetting(const std::string &config, const std::string &key, const std::string &value) {
  std::string text = FileBytes(config), out;
  bool done = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    // A last line without a newline ends the loop here; it is still copied, and gains a newline in
    // the output.
    at = end == std::string::npos ? text.size() : end + 1;
    // The "=" is part of the comparison, so the key NODE leaves a NODE1= line alone. A key that
    // occurs more than once is replaced in every place, and an empty value keeps the line as a
    // bare "KEY=".
    if (line.rfind(key + "=", 0) == 0) {
      line = key + "=" + value;
      done = true;
    }
    out += line + "\n";
  }
  if (!done) out += key + "=" + value + "\n";
  SetFileBytes(config, out);
}

// Lines count from 1. A number past the end replaces nothing and adds nothing.
void SetLine(const std::string &config, int number, const std::string &value) {
  std::string text = FileBytes(config), out;
  int n = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    out += (++n == number ? value : line) + "\n";
  }
  SetFileBytes(config, out);
}

// The sample BBS is generated once for the suite and shared by its tests. A test that changes
// anything must do so in its own copy, or the tests after it start from a different BBS.
struct SetupCheckTest : ::testing::Test {
  static TempDir *temp;
  static std::string sample;
  static void SetUpTestSuite() {
    temp = new TempDir;
    sample = temp->Path("sample");
    ASSERT_TRUE(MakeSampleBbs(sample, 12, 5));
  }
  static void TearDownTestSuite() {
    delete temp;
    temp = nullptr;
  }
};
TempDir *SetupCheckTest::temp = nullptr;
std::string SetupCheckTest::sample;

TEST_F(SetupCheckTest, ACleanSetUpIsOkAndWouldStart) {
  std::string bbs = temp->Path("clean");
  CopySampleBbs(sample, bbs);
  auto before = Snapshot(bbs);
  ProgramRun run = RunProgram({FERNWICK_BIN, SampleConfig(bbs), "--check"});
  EXPECT_EQ(run.status, 0) << run.out;
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(LastLine(run.out).rfind("verdict: a session would start", 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
  // The 12 records come from the 12 passed to MakeSampleBbs: 12 * 1024 = 12288 bytes. Change one
  // and the other must follow.
  for (const char *expected : {"ok   config    NODE1=", "ok   drop file ", "security level 255",
                               "MWORK/USERS.DAT: 12288 bytes, 12 records of 1024",
                               "USERS.DAT's record 1 can be locked now", "HIDEPASSWORDS=N  (default)"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
  // The same report from the admin tool, --check anywhere on the line.
  ProgramRun admin = RunProgram({ADMIN_BIN, "check-setup", SampleConfig(bbs)});
  EXPECT_EQ(admin.status, 0) << admin.out;
  // Compared byte for byte, so the report cannot mention which of the two programs printed it.
  EXPECT_EQ(admin.out, run.out);
  ProgramRun first = RunProgram({FERNWICK_BIN, "--check", SampleConfig(bbs)});
  EXPECT_EQ(first.out, run.out);
  // Taken after all three runs, so one comparison covers the door in both argument orders and the
  // admin tool.
  EXPECT_EQ(Snapshot(bbs), before);
}

TEST_F(SetupCheckTest, EachBrokenSetUpGivesItsFindingAndStatus) {
  struct Case {
    const char *what;
    // Breaks the copy in dir; returns the door's command line (without --check).
    std::function<std::vector<std::string>(const std::string &dir)> breaks;
    const char *finding;  // a part of the line the check must print
    // A finding alone does not mean status 1: the torn record, the unknown setting and the FIFO,
    // among others, are reported with status 0.
    int status;
  };
  const Case cases[] = {
      {"a missing drop file",
       [](const std::string &dir) {
         fs::remove(dir + "/LOCAL/TRIBBS.SYS");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "FAIL start-up  ERROR: ", 1},
      {"DOOR32 comm type 2 with no handle and no --stdio",
       [](const std::string &dir) {
         SetLine(SampleConfig(dir), 1, "DOOR32");
         SetFileBytes(dir + "/LOCAL/DOOR32.SYS",
                      "2\r\n-1\r\n38400\r\nHost 1.0\r\n1\r\nJoe Sysop\r\nJoe\r\n255\r\n60\r\n1\r\n1\r\n");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "DOOR32.SYS line 2", 1},
      {"a node directory that two case variants match",
       [](const std::string &dir) {
         // The setting spells the name a third way, bBs, so neither directory is an exact match
         // that could settle the choice. This needs a file system that tells case apart.
         fs::create_directories(dir + "/Bbs");
         fs::create_directories(dir + "/bbS");
         SetSetting(SampleConfig(dir), "NODE1", dir + "/bBs");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "which differ only in case", 1},
      {"a node directory too long for the door's paths",
       [](const std::string &dir) {
         // Each "/." adds two characters and still names the same directory, so the length is the
         // only thing wrong with the path. From 30 characters the loop stops at 80, from 31 at 79;
         // "/SYSDAT1.DAT" adds 12 more and goes past the limit either way.
         std::string node1 = dir;
         while (node1.size() + 2 <= 80) node1 += "/.";
         SetSetting(SampleConfig(dir), "NODE1", node1);
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "is too long: the door would stop with \"Path longer than 80 characters\" at SYSDAT1.DAT", 1},
      {"no NODE1=: the root directory, not the current one",
       [](const std::string &dir) {
         SetSetting(SampleConfig(dir), "NODE1", "");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "node 1's directory: / (NODE1= not given: the root directory)", 1},
      {"a missing SYSDAT1.DAT",
       [](const std::string &dir) {
         fs::remove(dir + "/SYSDAT1.DAT");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "SYSDAT1.DAT is missing: the door would stop", 1},
      {"a data directory that is missing",
       [](const std::string &dir) {
         fs::remove_all(dir + "/MWORK");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "MWORK/USERS.SPF is missing and its directory is missing or not writable", 1},
      {"a torn last user record",
       [](const std::string &dir) {
         // 500 is less than a record's 1024 bytes, so the file is 12 whole records and a
         // remainder.
         SetFileBytes(dir + "/MWORK/USERS.DAT", FileBytes(dir + "/MWORK/USERS.DAT") + std::string(500, 'x'));
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "and 500 bytes more: the last record is torn", 0},
      {"a COM device that does not exist",
       [](const std::string &dir) {
         // This case breaks the second configuration, and returns that one as the door's argument.
         SetSetting(dir + "/FERNWICK-COM1.CFG", "COM1", dir + "/no-such-tty");
         return std::vector<std::string>{dir + "/FERNWICK-COM1.CFG"};
       },
       "no-such-tty not found", 1},
      {"a line of the settings nobody understands",
       [](const std::string &dir) {
         SetSetting(SampleConfig(dir), "NODE", "1");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "is no setting: NODE=1", 0},
      {"settings below an empty line",
       [](const std::string &dir) {
         // Appended directly, because the newline in front is what makes the empty line, given
         // that the file already ends in one. SetSetting would put the setting straight below the
         // others.
         std::ofstream(SampleConfig(dir), std::ios::app) << "\nMINLEVEL=50\n";
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "and the lines below it are not read: an empty line above ends the settings: MINLEVEL=50", 0},
      {"an audit file that is a FIFO",
       [](const std::string &dir) {
         mkfifo((dir + "/AUDIT.FIFO").c_str(), 0666);
         std::ofstream(SampleConfig(dir), std::ios::app) << "AUDIT=" << dir << "/AUDIT.FIFO\n";
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "AUDIT.FIFO is not a regular file: the door will not write there", 0},
      {"a report directory that does not exist",
       [](const std::string &dir) {
         SetSetting(SampleConfig(dir), "REPORTDIR", dir + "/reports");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "/reports does not exist, and the door makes no directory", 0},
      {"CONF= without MESS=",
       [](const std::string &dir) {
         // The finding expected below is the message letter for letter, spelling included;
         // correcting it only here would break the match.
         SetSetting(SampleConfig(dir), "MESS", "");
         return std::vector<std::string>{SampleConfig(dir)};
       },
       "FAIL config    You must supply both or niether of the MESS and CONF options", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Every case uses the same path, so the cases stay independent only as long as CopySampleBbs
    // clears away what the case before left there.
    std::string bbs = temp->Path("broken");
    CopySampleBbs(sample, bbs);
    std::vector<std::string> args = c.breaks(bbs);
    // Taken after the break, so that only the check's own writes could show as a difference.
    auto before = Snapshot(bbs);
    std::vector<std::string> argv{FERNWICK_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--check");
    ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(c.finding), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out).rfind("verdict: ", 0), 0u) << run.out;
    EXPECT_EQ(Snapshot(bbs), before);
  }
}

TEST_F(SetupCheckTest, ARecordAnotherProgramHoldsIsToldWithItsProcess) {
  std::string bbs = temp->Path("held");
  CopySampleBbs(sample, bbs);
  // The child writes a byte once it has tried for the lock, and the parent blocks on reading it.
  // Without this the check could run before the lock is set.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open((bbs + "/MWORK/USERS.DAT").c_str(), O_RDWR);
    // The zeroed fields matter: l_start 0 with l_len 1024 covers exactly record 1, and F_OFD_SETLK
    // requires l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1024;
    // An open file description lock has no owning process, and a lock query reports its pid as -1,
    // so the check needs another way to the number expected below.
    fcntl(fd, F_OFD_SETLK, &lock);
    char byte = 1;
    ssize_t written = write(ready[1], &byte, 1);
    static_cast<void>(written);
    // The lock lasts as long as the descriptor is open, so the child sleeps until the parent kills
    // it.
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ProgramRun run = RunProgram({FERNWICK_BIN, SampleConfig(bbs), "--check"});
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(run.status, 0) << run.out;
  std::string expected = "warn locks     USERS.DAT's record 1 is held by process " + std::to_string(holder);
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
}

TEST_F(SetupCheckTest, Utf8BothInTheHostsTerminalAndTheDoorIsTold) {
  std::string bbs = temp->Path("utf8");
  CopySampleBbs(sample, bbs);
  SetSetting(SampleConfig(bbs), "CHARSET", "UTF8");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios settings{};
  tcgetattr(slave, &settings);
  // Added to the settings just read, so the rest of the terminal's modes stay as openpty made
  // them.
  settings.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &settings);
  // The door inherits the test's standard input: the host's terminal for this run.
  int saved_stdin = dup(STDIN_FILENO);
  dup2(slave, STDIN_FILENO);
  ProgramRun run = RunProgram({FERNWICK_BIN, SampleConfig(bbs), "--stdio", "--check"});
  // Standard input is put back before the expectations, so the tests that follow in this process
  // do not inherit the pseudo-terminal.
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
  close(slave);
  close(master);
  EXPECT_NE(run.out.find("warn caller    the host's terminal is set for UTF-8"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("warn access"), std::string::npos) << run.out;
}

// CHARSET=AUTO is settled only when the caller's terminal answers: the report says so
// rather than naming CP437.
TEST_F(SetupCheckTest, AutoCharsetIsToldAsTheTerminalsAnswer) {
  // Nothing is written to the pipe and its write end stays open during the run, so the door finds
  // neither an answer nor an end of file on its input.
  int caller[2];
  ASSERT_EQ(pipe(caller), 0);
  // The door inherits the test's standard input: a host's pipe for this run.
  int saved_stdin = dup(STDIN_FILENO);
  dup2(caller[0], STDIN_FILENO);
  // Runs on the shared sample itself, not on a copy, which relies on --check writing nothing. The
  // character set comes from the command line, so no configuration has to be edited.
  ProgramRun run = RunProgram({FERNWICK_BIN, SampleConfig(sample), "--stdio", "--charset", "auto", "--check"});
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
  close(caller[0]);
  close(caller[1]);
  EXPECT_NE(run.out.find("characters sent as UTF-8 or CP437, as the caller's terminal answers"), std::string::npos)
      << run.out;
}

}  // namespace
