// Faults met by the real door on a sample BBS: a full disk (a file-size limit) while a
// rename is saved, SIGTERM and SIGHUP in the middle of an edit, the caller hanging up at
// a prompt, USERS.DAT removed under the running door, a record another program holds
// (told on row 23 while the door waits, a signal or a hang-up ending the wait), SIGQUIT,
// and, with the door run as an
// ordinary user, data files, DISPLAY and a report file it cannot write. Each ends with a
// clear message or the door's documented end, the terminal restored, and no data file
// half-written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/mconf.h"
#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

const char *const kDataFiles[] = {"MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX",
                                  "MWORK/USERS.SPM", "MWORK/USERS.SPF", "MWORK/MCONF.DAT",
                                  "MWORK/M0001.HDR", "MWORK/M0001.TXT", "SYSDAT1.DAT"};

// The sample BBS with its data files' bytes as the generator wrote them.
struct Bbs : SampleBbs {
  explicit Bbs(const std::string &com1 = "/dev/ttyS0") : SampleBbs(com1) {
    for (const char *f : kDataFiles) before[f] = Bytes(f);
  }
  // The data files that are no longer as the generator wrote them, but for those named.
  std::string Changed(const std::set<std::string> &allowed = {}) const {
    std::string changed;
    for (const char *f : kDataFiles)
      if (!allowed.count(f) && Bytes(f) != before.at(f)) changed += std::string(" ") + f;
    return changed;
  }
  std::map<std::string, std::string> before;
};

// The usergrams' temporary files left in DISPLAY, by name.
std::string UsergramTemporaries(const Bbs &bbs) {
  std::string left;
  for (const auto &entry : std::filesystem::directory_iterator(bbs.dir.Path("DISPLAY")))
    if (entry.path().extension() == ".$$$") left += " " + entry.path().filename().string();
  return left;
}

std::string ProcPath(int pid, const std::string &what) { return "/proc/" + std::to_string(pid) + "/" + what; }

// The door ends with the status given, its terminal as it was before the door ran.
void ExpectEnd(TmuxConsole &door, int expected_status, int timeout_ms = 5000) {
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status, timeout_ms)) << door.Text();
  EXPECT_EQ(status, expected_status);
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
  EXPECT_EQ(door.Format("#{alternate_on}"), "0");
}

// N in the editor, the new name typed and shown (not saved yet).
void Rename(TmuxConsole &door, const std::string &name) {
  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText("Enter Name:")) << door.Text();
  door.SendBytes(name + "\r");
  ASSERT_TRUE(door.WaitForText(name)) << door.Text();
}

// Esc leaves the editor unsaved, Q the door, which gives the terminal back as it was.
void QuitFromEditorRestored(TmuxConsole &door) {
  door.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  ExpectEnd(door, 0);
}

const char kWaitNotice[] = "Waiting for record 3 of USERS.DAT, locked by another program ...";

// User 3 renamed in the editor and saved while another program holds the record, on an
// open of its own: the save waits, and row 23 says so. The other program's descriptor,
// or -1.
int SaveUserThreeWhileLocked(const Bbs &bbs, TmuxConsole &door, const std::string &name) {
  OpenUser(door, 3);
  Rename(door, name);
  int fd = open(bbs.dir.Path("MWORK/USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 2 * static_cast<off_t>(sizeof(USERSDATA));
  lock.l_len = sizeof(USERSDATA);
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ADD_FAILURE() << "the record could not be locked";
    if (fd >= 0) close(fd);
    return -1;
  }
  door.SendKeys({"Enter"});
  EXPECT_TRUE(door.WaitForText(kWaitNotice, 5000)) << door.Text();
  return fd;
}

}  // namespace

// With the file-size limit below the name index's slots, the index write of a rename
// fails with EFBIG: the door says so and ends through its exit routines, instead of
// being killed by SIGXFSZ with the terminal left raw. Nothing was changed: the rename's
// first write is the one that failed.
TEST(DoorFaults, AFullDiskEndsTheDoorWithTheDataLayersMessage) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -f 16; exec ") + FERNWICK_BIN + " FERNWICK.CFG"},
                   bbs.dir.path);
  OpenUser(door, 2);
  Rename(door, "Disk Full Renamed");
  door.SendKeys({"Enter"});
  ExpectEnd(door, 1, 15000);
  EXPECT_NE(Flat(door).find("Unable to write record"), std::string::npos) << door.Text();
  EXPECT_NE(Flat(door).find("USERS.IDX (File too large)"), std::string::npos) << door.Text();
  EXPECT_EQ(bbs.Changed(), "");
}

// A full disk (a file-size limit of 512 bytes) under a usergram of fifteen long lines and
// under a new report: each is told once with its reason, and neither a cut usergram nor
// the report the door made is left behind.
TEST(DoorFaults, AFullDiskUnderAUsergramAndANewReport) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  const std::string waiting = "Still waiting\r\n@PAUSE@\r\n";
  bbs.dir.Write("DISPLAY/4.BBS", waiting);
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -f 1; exec ") + FERNWICK_BIN + " FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 4);
  door.SendKeys({"!"});
  ASSERT_TRUE(door.WaitForText("Sending Usergram to:")) << door.Text();
  for (int line = 1; line <= 15; ++line) {
    door.SendBytes(std::string(70, static_cast<char>('a' + line)) + "\r");
    ASSERT_TRUE(door.WaitForText(line < 15 ? std::to_string(line + 1) + ": " : "File too large")) << door.Text();
  }
  ASSERT_TRUE(door.WaitForText("Unable to send the usergram: File too large")) << door.Text();
  EXPECT_EQ(Flat(door).find("Problems with the configuration"), std::string::npos) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  EXPECT_EQ(bbs.Bytes("DISPLAY/4.BBS"), waiting);
  door.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();

  door.SendKeys({"d"});
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("FULL.RPT\r");
  ASSERT_TRUE(door.WaitForText("[D] Dump Matched Users: FULL.RPT")) << door.Text();
  door.SendKeys({"u"});
  door.SendBytes("1\r");  // every user from the first
  ASSERT_TRUE(door.WaitForText("Cannot write FULL.RPT: File too large")) << door.Text();
  EXPECT_EQ(Flat(door).find("Problems with the configuration"), std::string::npos) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  ExpectEnd(door, 0);
  EXPECT_FALSE(std::filesystem::exists(bbs.dir.Path("FULL.RPT")));
  EXPECT_EQ(UsergramTemporaries(bbs), "");
  EXPECT_EQ(bbs.Changed(), "");
}

// A request to end arrives while the sysop is typing into a prompt of the editor: the door
// ends as after F9, its exit routines run, and the unsaved edits are not written.
TEST(DoorFaults, TermAndHangUpSignalsInTheMiddleOfAnEdit) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Bbs bbs;
    ASSERT_TRUE(bbs.ok);
    TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    OpenUser(door, 3);
    Rename(door, "Never Saved");
    door.SendKeys({"s"});
    ASSERT_TRUE(door.WaitForText("Enter Security Level:"));
    door.SendBytes("9");
    ASSERT_GT(door.Pid(), 0);
    kill(door.Pid(), signal_number);
    ExpectEnd(door, 0);
    EXPECT_EQ(bbs.Changed(), "");
  }
}

// The caller hangs up while a prompt waits for the rest of a number: the door ends with
// status 0 (loss of carrier), nothing is written, the sysop's terminal is restored.
TEST(DoorFaults, TheCallerHangingUpAtAPrompt) {
  CallerLine caller;
  Bbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes("or Q]: ")) << caller.Received();
  caller.Send("u");
  ASSERT_TRUE(caller.WaitForBytes("Enter the user number:")) << caller.Received();
  caller.Send("4\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save:")) << caller.Received();
  caller.Send("s");
  ASSERT_TRUE(caller.WaitForBytes("Enter Security Level:")) << caller.Received();
  caller.Send("12");
  ASSERT_TRUE(door.WaitForText("Enter Security Level: 12")) << door.Text();
  caller.HangUp();
  ExpectEnd(door, 0);
  EXPECT_EQ(bbs.Changed(), "");
}

// USERS.DAT removed while the editor is open (on DOS, file sharing refused that): the save
// does not go into the removed file, where it would be lost without a word; the door
// reports it and ends, and no new USERS.DAT is made up from the one record.
TEST(DoorFaults, AUserFileRemovedUnderTheDoorIsNotWrittenIntoSilently) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  OpenUser(door, 3);
  door.SendKeys({"s"});
  ASSERT_TRUE(door.WaitForText("Enter Security Level:"));
  door.SendBytes("99\r");
  ASSERT_TRUE(door.WaitForText("Security Level: 99")) << door.Text();
  std::filesystem::remove(bbs.dir.Path("MWORK/USERS.DAT"));
  door.SendKeys({"Enter"});
  ExpectEnd(door, 1);
  EXPECT_NE(Flat(door).find("USERS.DAT (the file was removed)"), std::string::npos) << door.Text();
  EXPECT_FALSE(std::filesystem::exists(bbs.dir.Path("MWORK/USERS.DAT")));
}

namespace {

void MakeReadOnly(const std::string &path) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
}

// The records of a file of records of the given size that differ between two images.
std::set<size_t> ChangedRecords(const std::string &before, const std::string &after, size_t size) {
  std::set<size_t> changed;
  for (size_t offset = 0; offset < std::max(before.size(), after.size()); offset += size)
    if (before.substr(std::min(offset, before.size()), size) != after.substr(std::min(offset, after.size()), size))
      changed.insert(offset / size + 1);
  return changed;
}

}  // namespace

// The door runs as an ordinary user (the tests run as root, for whom permissions do not
// apply): a data file it opens at its start and writes later, made read-only beforehand,
// ends the start with the data layer's "Unable to open: <path>" before anything is written.
TEST(DoorFaults, AReadOnlyDataFileEndsTheStartWithTheDataLayersMessage) {
  for (const char *file : {"MWORK/USERS.SPM", "SYSDAT1.DAT"}) {
    SCOPED_TRACE(file);
    Bbs bbs;
    ASSERT_TRUE(bbs.ok);
    std::vector<std::string> argv = AsOrdinaryUser({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
    MakeReadOnly(bbs.dir.Path(file));
    TmuxConsole door(argv, bbs.dir.path);
    ExpectEnd(door, 1);
    std::string name = std::filesystem::path(file).filename().string();
    EXPECT_NE(Flat(door).find("Unable to open: "), std::string::npos) << door.Text();
    EXPECT_NE(Flat(door).find(name), std::string::npos) << door.Text();
    EXPECT_EQ(bbs.Changed(), "");
  }
}

// The message base made read-only while the editor is open, before a validation that
// saves the user and then posts: the save is whole, the posting ends the door with the
// data layer's message at the file it cannot open, and nothing of the message is
// written: the headers are read (for the new number) before the text goes in.
TEST(DoorFaults, AMessageBaseMadeReadOnlyBeforeAValidationThatPosts) {
  for (const char *file : {"MWORK/M0001.TXT", "MWORK/M0001.HDR"}) {
    SCOPED_TRACE(file);
    Bbs bbs;
    ASSERT_TRUE(bbs.ok);
    TmuxConsole door(AsOrdinaryUser({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path), bbs.dir.path);
    OpenUser(door, 5);
    MakeReadOnly(bbs.dir.Path(file));
    door.SendKeys({"v"});
    ExpectEnd(door, 1);
    EXPECT_NE(Flat(door).find("Unable to open: "), std::string::npos) << door.Text();
    EXPECT_NE(Flat(door).find(std::filesystem::path(file).filename().string()), std::string::npos) << door.Text();

    // The validation's save, whole: user 5's record alone, with the configured settings.
    std::string users = bbs.Bytes("MWORK/USERS.DAT");
    EXPECT_EQ(ChangedRecords(bbs.before.at("MWORK/USERS.DAT"), users, sizeof(USERSDATA)), std::set<size_t>{5});
    USERSDATA user = bbs.User(5);
    EXPECT_EQ(user.SecurityLevel + 0, 30);
    EXPECT_EQ(user.TimeLeftToday + 0, 60);
    EXPECT_EQ(users.size(), bbs.before.at("MWORK/USERS.DAT").size());
    EXPECT_EQ(bbs.Changed({"MWORK/USERS.DAT"}), "");
  }
}

// DISPLAY made unwritable while a usergram is typed: its lines still go into the
// temporary file already open there, but the rename that would replace the waiting
// usergram is refused. The door says so, keeps the waiting one as it was and goes on.
TEST(DoorFaults, TheUsergramsDirectoryMadeUnwritableWhileOneIsTyped) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  const std::string waiting = "Still waiting\r\n@PAUSE@\r\n";
  bbs.dir.Write("DISPLAY/4.BBS", waiting);
  TmuxConsole door(AsOrdinaryUser({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path), bbs.dir.path);
  OpenUser(door, 4);
  door.SendKeys({"!"});
  ASSERT_TRUE(door.WaitForText("Sending Usergram to:")) << door.Text();
  std::filesystem::permissions(bbs.dir.Path("DISPLAY"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  door.SendBytes("Never delivered\r\r");
  ASSERT_TRUE(door.WaitForText("Send Message (Y/N):")) << door.Text();
  door.SendBytes("\r");
  ASSERT_TRUE(door.WaitForText("Unable to send the usergram: Permission denied")) << door.Text();
  EXPECT_EQ(Flat(door).find("Problems with the configuration"), std::string::npos) << door.Text();
  door.SendBytes(" ");
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  EXPECT_EQ(bbs.Bytes("DISPLAY/4.BBS"), waiting);
  QuitFromEditorRestored(door);
  EXPECT_EQ(bbs.Changed(), "");
}

// Started with descriptors 0-2 closed (as a careless start script may), the door opens
// /dev/null on them before anything else: USERS.DAT and the door's own pipe take none
// of them, so nothing meant for standard error can land in a user's record.
TEST(DoorFaults, StartedWithTheStandardDescriptorsClosed) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  ChildProgram door(
      {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" FERNWICK.CFG <&- >&- 2>&-", FERNWICK_BIN, bbs.dir.path});
  ASSERT_GT(door.pid, 0);
  const std::string fds = "/proc/" + std::to_string(door.pid) + "/fd/";
  auto target = [&](int fd) {
    std::error_code error;
    return std::filesystem::read_symlink(fds + std::to_string(fd), error).string();
  };
  // The search menu is up once USERS.DAT is open.
  ASSERT_TRUE(WaitUntil(5000, [&] {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(fds, error))
      if (std::filesystem::read_symlink(entry.path(), error).filename() == "USERS.DAT") return true;
    return false;
  }));
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(target(fd), "/dev/null") << "descriptor " << fd;
  kill(door.pid, SIGTERM);
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_EQ(bbs.Changed(), "");
}

// The pane's terminal in canonical mode with echo (as a shell's prompt wants it).
bool Cooked(TmuxConsole &pane) {
  int fd = open(pane.Format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  struct termios modes {};
  bool cooked = fd >= 0 && tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  if (fd >= 0) close(fd);
  return cooked;
}

// The door started from a job-control shell, stopped (SIGTSTP: raw mode reads Ctrl-Z as
// a key, so it comes by kill) and brought back with fg: stopped, the terminal is as the
// door found it, off the door's screen; continued, raw again (a key acts without Enter)
// with the whole screen drawn anew.
TEST(DoorFaults, StoppedAndContinuedFromAJobControlShell) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole shell({"sh", "-i"}, bbs.dir.path);
  ASSERT_GT(shell.Pid(), 0);
  shell.SendBytes(ShellQuote(FERNWICK_BIN) + " FERNWICK.CFG\r");
  ASSERT_TRUE(shell.WaitForText(kMenuPrompt)) << shell.Text();
  std::string children;
  std::ifstream(ProcPath(shell.Pid(), "task/" + std::to_string(shell.Pid()) + "/children")) >> children;
  int door = std::atoi(children.c_str());
  ASSERT_GT(door, 0);
  kill(door, SIGTSTP);
  ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.Text();
  EXPECT_TRUE(WaitUntil(5000, [&] { return Cooked(shell); }));
  EXPECT_EQ(shell.Format("#{alternate_on}"), "0");
  shell.SendBytes("fg\r");
  ASSERT_TRUE(WaitUntil(5000, [&] { return shell.Format("#{alternate_on}") == "1"; }));
  ASSERT_TRUE(shell.WaitForText(kMenuPrompt)) << shell.Text();
  EXPECT_NE(shell.Row(1).find("Fernwick"), std::string::npos) << shell.Text();
  EXPECT_FALSE(Cooked(shell));
  shell.SendKeys({"q"});
  ASSERT_TRUE(WaitUntil(5000, [&] { return kill(door, 0) != 0; })) << shell.Text();
  EXPECT_TRUE(Cooked(shell));
  shell.SendBytes("exit\r");
  int status = -1;
  EXPECT_TRUE(shell.WaitForExit(&status));
  EXPECT_EQ(bbs.Changed(), "");
}

// Two doors typing a usergram to the same user at once, their lines interleaved: each
// writes a temporary file of its own, each send replaces the waiting usergram whole (the
// later one wins) and neither is told of a failure. The first door, ended by SIGTERM in
// the middle of another usergram, removes its own temporary file and not the other's.
TEST(DoorFaults, TwoDoorsSendingAUsergramToOneUserAtOnce) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole first({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path), second({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  TmuxConsole *doors[] = {&first, &second};
  for (TmuxConsole *door : doors) {
    OpenUser(*door, 4);
    door->SendKeys({"!"});
    ASSERT_TRUE(door->WaitForText("Sending Usergram to:")) << door->Text();
  }
  const std::string names[] = {"First", "Second"};
  for (int line = 1; line <= 2; ++line)
    for (int d = 0; d < 2; ++d) {
      std::string text = names[d] + " sysop, line " + std::to_string(line);
      doors[d]->SendBytes(text + "\r");
      ASSERT_TRUE(doors[d]->WaitForText(std::to_string(line + 1) + ": ")) << doors[d]->Text();
    }
  auto usergram = [&](int d) { return names[d] + " sysop, line 1\r\n" + names[d] + " sysop, line 2\r\n@PAUSE@\r\n"; };
  for (TmuxConsole *door : doors) {
    door->SendBytes("\r");
    ASSERT_TRUE(door->WaitForText("Send Message (Y/N):")) << door->Text();
  }
  first.SendBytes("\r");
  ASSERT_TRUE(first.WaitForText(kEditorPrompt)) << first.Text();
  EXPECT_EQ(bbs.Bytes("DISPLAY/4.BBS"), usergram(0));
  first.SendKeys({"!"});
  ASSERT_TRUE(first.WaitForText("Sending Usergram to:")) << first.Text();
  first.SendBytes("Never sent\r");
  ASSERT_TRUE(first.WaitForText(" 2: ")) << first.Text();
  ASSERT_GT(first.Pid(), 0);
  kill(first.Pid(), SIGTERM);
  ExpectEnd(first, 0);
  second.SendBytes("\r");
  ASSERT_TRUE(second.WaitForText(kEditorPrompt)) << second.Text();
  EXPECT_EQ(Flat(second).find("Unable to send"), std::string::npos) << second.Text();
  EXPECT_EQ(bbs.Bytes("DISPLAY/4.BBS"), usergram(1));
  QuitFromEditorRestored(second);
  EXPECT_EQ(UsergramTemporaries(bbs), "");
  EXPECT_EQ(bbs.Changed(), "");
}

// A report file made read-only while the door runs, and a new one in a directory made
// unwritable: appending, overwriting and creating are each refused with the reason on
// row 22, the question comes back, and the old report keeps its bytes.
TEST(DoorFaults, AReportFileMadeUnwritableWhileTheDoorRuns) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  std::filesystem::create_directories(bbs.dir.Path("REPORTS"));
  const std::string report = bbs.dir.Path("REPORTS/OLD.RPT"), earlier = "an earlier report\n";
  bbs.dir.Write("REPORTS/OLD.RPT", earlier);
  TmuxConsole door(AsOrdinaryUser({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path), bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  MakeReadOnly(report);
  std::filesystem::permissions(bbs.dir.Path("REPORTS"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  door.SendKeys({"d"});
  for (const char *answer : {"a", "o", ""}) {
    SCOPED_TRACE(*answer ? answer : "a new file");
    const std::string name = *answer ? report : bbs.dir.Path("REPORTS/NEW.RPT");
    ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
    door.SendBytes(name + "\r");
    if (*answer) {
      ASSERT_TRUE(door.WaitForText("Append, Overwrite or Different (A/O/D):")) << door.Text();
      door.SendBytes(answer);
    }
    ASSERT_TRUE(door.WaitForText("Cannot open ")) << door.Text();
    EXPECT_NE(door.Row(22).find(": Permission denied"), std::string::npos) << door.Text();
    door.SendBytes(" ");
  }
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("\r");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"q"});
  ExpectEnd(door, 0);
  EXPECT_EQ(bbs.Bytes("REPORTS/OLD.RPT"), earlier);
  EXPECT_FALSE(std::filesystem::exists(bbs.dir.Path("REPORTS/NEW.RPT")));
  EXPECT_EQ(bbs.Changed(), "");
}

// Another program keeps the record a save needs locked past the minute of retries, on the
// real clock: the door retries for that minute, then ends with the data layer's "Unable
// to lock record 3 of ..." before either name index has changed, the files as before.
// About a minute long: CTest starts it first (tests/e2e/slow_tests.cmake).
TEST(DoorFaults, ARecordLockedByAnotherProgramPastTheRetryTime) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  int fd = SaveUserThreeWhileLocked(bbs, door, "Held Elsewhere");
  ASSERT_GE(fd, 0);
  int status = -1;
  EXPECT_FALSE(door.WaitForExit(&status, 50000)) << "gave up within 50 s: " << door.Text();
  ExpectEnd(door, 1, 30000);
  close(fd);
  EXPECT_NE(Flat(door).find("Unable to lock record 3 of "), std::string::npos) << door.Text();
  EXPECT_NE(Flat(door).find("USERS.DAT"), std::string::npos) << door.Text();
  EXPECT_EQ(bbs.Changed(), "");
}

// A request to end, or the caller's hang-up, while a save waits for the record another
// program holds: the wait ends at once instead of when the lock comes free (or the minute
// is up), the save is abandoned with nothing written, and the door ends as it does at a
// key wait, its terminal restored.
TEST(DoorFaults, ASignalOrAHangUpEndsALockWait) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, 0}) {
    SCOPED_TRACE(signal_number ? strsignal(signal_number) : "the caller hangs up");
    CallerLine caller;
    Bbs bbs(caller.SlavePath());
    ASSERT_TRUE(bbs.ok);
    TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
    int fd = SaveUserThreeWhileLocked(bbs, door, "Never Saved");
    ASSERT_GE(fd, 0);
    if (signal_number) {
      ASSERT_GT(door.Pid(), 0);
      kill(door.Pid(), signal_number);
    } else {
      caller.HangUp();
    }
    ExpectEnd(door, 0, 3000);
    close(fd);
    EXPECT_EQ(bbs.Changed(), "");
  }
}

// SIGQUIT keeps its default action, the end with a core, but the terminal is given back
// first, as for every other way out.
TEST(DoorFaults, SigquitGivesTheTerminalBack) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({"/bin/sh", "-c", std::string("ulimit -c 0; exec ") + FERNWICK_BIN + " FERNWICK.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  ASSERT_GT(door.Pid(), 0);
  kill(door.Pid(), SIGQUIT);
  ExpectEnd(door, 128 + SIGQUIT);
  EXPECT_EQ(bbs.Changed(), "");
}

// Another program holds the record for a few seconds: row 23 says what the save waits
// for, and once the record is had the save goes on and the notice is gone.
TEST(DoorFaults, ARecordLockedForAFewSecondsIsWaitedForAndTold) {
  Bbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  int fd = SaveUserThreeWhileLocked(bbs, door, "Held A Moment");
  ASSERT_GE(fd, 0);
  EXPECT_NE(door.Row(23).find(kWaitNotice), std::string::npos) << door.Text();
  close(fd);
  ASSERT_TRUE(door.WaitForText("Number: 4", 5000)) << door.Text();
  EXPECT_EQ(door.Text().find("Waiting for"), std::string::npos) << door.Text();
  QuitFromEditorRestored(door);
  EXPECT_STREQ(bbs.User(3).Name, "Held A Moment");
}
