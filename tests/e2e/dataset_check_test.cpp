// The data-set checker of the load test against a data set it must pass and against the
// same data set with one fault each: a torn record, a lost update, a byte changed that
// nobody writes, wrong counters, a broken index, headers out of order, a text without
// its NUL, a lost header, a lock left held, and saves and messages of the door's that its
// log tells of but the files do not hold. One test node makes the data set once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/support/dataset_check.h"
#include "tests/support/load_ops.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, since the iterators are at their end at once;
// callers that need bytes must know the file is there.
std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream is flushed and closed on return, so a checker run that
// follows reads the new bytes.
void SetFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Records count from 1: record n starts at byte (n - 1) * sizeof(T), so record 1 is at 0. T must
// have the exact layout of the file's records, and n must lie inside the file, because the copy
// checks no bounds.
template <typename T>
T RecordAt(const std::string &path, int32_t n) {
  T record;
  std::string bytes = FileBytes(path);
  std::memcpy(&record, bytes.data() + static_cast<size_t>(n - 1) * sizeof(T), sizeof(T));
  return record;
}

// Rewrites the file with one record replaced, its length and other records kept. It takes no lock,
// so nothing else may be writing the file meanwhile.
template <typename T>
void SetRecordAt(const std::string &path, int32_t n, const T &record) {
  std::string bytes = FileBytes(path);
  std::memcpy(bytes.data() + static_cast<size_t>(n - 1) * sizeof(T), &record, sizeof(T));
  SetFileBytes(path, bytes);
}

// The exit status of a shell command, or -1 if it was ended by a signal or could not be started.
int RunCommand(const std::string &command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A sample BBS of 40 users, a copy of it, and one test node's run over it with its log.
struct CheckerTest : ::testing::Test {
  // Made once for the suite and shared by its tests, which must leave these files as they are; a
  // test that damages data works on a copy.
  static TempDir *temp;
  static std::string bbs, before, log;
  static std::vector<LoadEntry> entries;

  static void SetUpTestSuite() {
    temp = new TempDir;
    bbs = temp->Path("bbs");
    before = temp->Path("before");
    log = temp->Path("node-1.log");
    ASSERT_EQ(RunCommand(std::string(MKBBS_BIN) + " " + bbs + " --users 40 --seed 3 >/dev/null"), 0);
    // The copy has to be taken before the node runs: it is the starting state that the checker
    // compares the written data set with.
    fs::copy(bbs, before, fs::copy_options::recursive);
    ASSERT_EQ(RunCommand(std::string(E2E_PROGRAM_DIR) + "/fernwick-node " + bbs +
                         " --node 1 --nodes 1 --writes 1500 --log " + log),
              0);
    std::string error;
    ASSERT_TRUE(LoadReadLog(log, entries, error)) << error;
  }
  static void TearDownTestSuite() {
    delete temp;
    temp = nullptr;
    entries.clear();
  }

  // The first logged entry of a kind.
  static const LoadEntry &First(LoadOp op) {
    // The reference points into entries. With no match the test is marked failed and the first
    // entry stands in, so the log must hold at least one.
    for (const LoadEntry &e : entries)
      if (e.op == op) return e;
    ADD_FAILURE() << "no entry of that kind in the log";
    return entries.front();
  }
};
TempDir *CheckerTest::temp = nullptr;
std::string CheckerTest::bbs, CheckerTest::before, CheckerTest::log;
std::vector<LoadEntry> CheckerTest::entries;

TEST_F(CheckerTest, TheNodesDataSetPasses) {
  DataSetCounts counts = CheckDataSet(bbs, before, {log});
  for (const std::string &problem : counts.problems) ADD_FAILURE() << problem;
  // The three kinds of write together make up the 1500 asked of the node. Further down, 80 index
  // users are 40 users in each of the name and alias indexes, and the headers are 3 from the
  // sample plus one for each post.
  EXPECT_EQ(counts.userWrites + counts.spmWrites + counts.sysdatWrites, 1500u);
  EXPECT_GT(counts.posts, 0u);
  EXPECT_GT(counts.renames, 0u);
  EXPECT_EQ(counts.userRecords, 40u);
  EXPECT_EQ(counts.indexUsers, 80u);
  EXPECT_EQ(counts.headers, 3 + counts.posts);
  EXPECT_GT(counts.stampsChecked, 0u);
  EXPECT_EQ(counts.tornRecords + counts.lostUpdates, 0u);
}

TEST_F(CheckerTest, EveryFaultIsFound) {
  // A user record that the log says was written, so the faults below hit a record the checker has
  // logged writes for.
  int32_t written = First(LoadOp::User).record;
  // Each case damages either the copied files or the log text, and the other stays true; the
  // checker has to notice that they disagree.
  struct Case {
    const char *fault;
    std::function<void(const std::string &dir, std::string &log_text)> make;
    const char *problem;  // part of the problem the checker must report
  };
  const Case cases[] = {
      {"a record whose not-used bytes come from two writes",
       [&](const std::string &dir, std::string &) {
         USERSDATA u = RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", written);
         u.NotUsed456[1] ^= 0x5A;
         SetRecordAt(dir + "/MWORK/USERS.DAT", written, u);
       },
       "is torn"},
      {"a write that another write overwrote",
       [&](const std::string &, std::string &log_text) {
         // The extra 1 takes the line's newline too. LoadFormat must give back the logged line
         // exactly, or find fails and erase throws.
         log_text.erase(log_text.find(LoadFormat(First(LoadOp::User))), LoadFormat(First(LoadOp::User)).size() + 1);
       },
       "an update was lost"},
      {"a byte that no operation writes",
       [&](const std::string &dir, std::string &) {
         USERSDATA u = RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", written);
         // Flipping 0x100 changes only the high byte of the 16-bit level. Stored low byte first at
         // 408, it differs at byte 409.
         u.SecurityLevel = static_cast<int16_t>(u.SecurityLevel ^ 0x100);
         SetRecordAt(dir + "/MWORK/USERS.DAT", written, u);
       },
       "byte 409"},
      {"one message too many counted",
       [&](const std::string &dir, std::string &) {
         SYSDAT1DATA s = RecordAt<SYSDAT1DATA>(dir + "/SYSDAT1.DAT", 1);
         s.TotalMessages = static_cast<int16_t>(s.TotalMessages + 1);
         SetRecordAt(dir + "/SYSDAT1.DAT", 1, s);
       },
       "SYSDAT1.DAT record 1: byte 1431"},
      {"a waiting message counted for nobody",
       [&](const std::string &dir, std::string &) {
         USERSSUPMESSAGES m = RecordAt<USERSSUPMESSAGES>(dir + "/MWORK/USERS.SPM", 7);
         m.WaitingMessages = static_cast<int16_t>(m.WaitingMessages + 1);
         SetRecordAt(dir + "/MWORK/USERS.SPM", 7, m);
       },
       "USERS.SPM record 7: byte 8"},
      {"an index entry moved past an empty slot",
       [&](const std::string &dir, std::string &) {
         std::string path = dir + "/MWORK/USERS.IDX";
         USERSDATA u = RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", 2);
         // The hash counts slots from 0 and RecordAt from 1, hence the + 1.
         int32_t home = TBHashIt(u.Name) + 1;
         USERSINDEX entry = RecordAt<USERSINDEX>(path, home), empty{};
         // Makes sure a collision has not pushed the entry out of its home slot. A failed ASSERT
         // leaves only this lambda; the checker still runs.
         ASSERT_EQ(entry.UserNumber, 2);
         // With the home slot emptied, a search starting there stops before it gets to the entry
         // two slots on.
         SetRecordAt(path, home, empty);
         SetRecordAt(path, home + 2, entry);
       },
       "cannot be reached from its home slot"},
      {"an index entry naming the wrong user",
       [&](const std::string &dir, std::string &) {
         std::string path = dir + "/MWORK/ALIAS.IDX";
         USERSDATA u = RecordAt<USERSDATA>(dir + "/MWORK/USERS.DAT", 3);
         int32_t home = TBHashIt(u.Alias) + 1;
         USERSINDEX entry = RecordAt<USERSINDEX>(path, home);
         ASSERT_EQ(entry.UserNumber, 3);
         // User 4 exists, so the number alone looks valid; only comparing that user's alias with
         // the slot shows the fault.
         entry.UserNumber = 4;
         SetRecordAt(path, home, entry);
       },
       "points to user 4, whose alias"},
      {"headers out of order",
       [&](const std::string &dir, std::string &) {
         std::string path = dir + "/MWORK/M0001.HDR";
         // Both headers are read before either is written, otherwise the first write would destroy
         // the one still needed.
         MHDRDATA one = RecordAt<MHDRDATA>(path, 1), two = RecordAt<MHDRDATA>(path, 2);
         SetRecordAt(path, 1, two);
         SetRecordAt(path, 2, one);
       },
       "does not follow"},
      {"a text without its NUL",
       [&](const std::string &dir, std::string &) {
         std::string texts = FileBytes(dir + "/MWORK/M0002.TXT");
         texts.back() = 'x';
         SetFileBytes(dir + "/MWORK/M0002.TXT", texts);
       },
       "does not end in NUL"},
      {"a header lost",
       [&](const std::string &dir, std::string &) {
         const LoadEntry &post = First(LoadOp::Post);
         char name[32];
         std::snprintf(name, sizeof name, "/MWORK/M%04d.HDR", post.record);
         std::string headers = FileBytes(dir + name);
         // Cuts the last header off a conference the node posted in, while the log still tells of
         // all its posts.
         SetFileBytes(dir + name, headers.substr(0, headers.size() - sizeof(MHDRDATA)));
       },
       "has no header"},
      {"a save of the door's that did not happen",
       [&](const std::string &, std::string &log_text) {
         // The log claims these two bytes were saved at the field's offset in user 2's record, but
         // the files never got them. 31000 is 0x7918, so the low byte 0x18 comes first, at byte
         // 408.
         int16_t level = 31000;
         LoadEntry save;
         save.op = LoadOp::Bytes;
         save.record = 2;
         save.which = offsetof(USERSDATA, SecurityLevel);
         save.name = LoadHex(&level, sizeof level);
         log_text.insert(0, LoadFormat(save) + "\n");
       },
       "USERS.DAT record 2: byte 408"},
      {"a welcome message of the door's that is not there",
       [&](const std::string &, std::string &log_text) {
         LoadEntry post;
         post.op = LoadOp::DoorPost;
         post.record = 3;
         post.from = 1;
         post.to = 2;
         post.name = "Somebody";
         log_text.insert(0, LoadFormat(post) + "\n");
       },
       "M0003.HDR holds"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    std::string dir = temp->Path("case"), case_log = temp->Path("case.log");
    // Each case starts from a fresh copy so that faults don't add up; the old one must go first,
    // as fs::copy refuses to overwrite existing files.
    fs::remove_all(dir);
    fs::copy(bbs, dir, fs::copy_options::recursive);
    std::string log_text = FileBytes(log);
    c.make(dir, log_text);
    SetFileBytes(case_log, log_text);
    DataSetCounts counts = CheckDataSet(dir, before, {case_log});
    bool found = false;
    // One fault may cause several problems, so a match anywhere in the list is enough.
    for (const std::string &problem : counts.problems) found = found || problem.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << "expected a problem with \"" << c.problem << "\"; got " << counts.problems.size()
                       << (counts.problems.empty() ? "" : ", the first: " + counts.problems[0]);
  }
}

// Another process holding a record lock on a file the checker sees: it must say so.
TEST_F(CheckerTest, ALockLeftHeldIsFound) {
  int fd = open((bbs + "/MWORK/USERS.SPM").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Zeroing matters: an open-file-description lock is refused unless l_pid is 0.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Locks bytes 52 to 64, the fifth stretch of 13 bytes.
  lock.l_start = 13 * 4;
  lock.l_len = 13;
  // This lock belongs to the open file description, so it conflicts with the checker's own open
  // even in the same process. A plain F_SETLK lock would not, and would be dropped once the
  // process closed any descriptor of the file. It must be held until CheckDataSet returns.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  DataSetCounts counts = CheckDataSet(bbs, before, {log});
  close(fd);
  ASSERT_EQ(counts.problems.size(), 1u);
  EXPECT_EQ(counts.problems[0], "MWORK/USERS.SPM is still locked");
}

}  // namespace
