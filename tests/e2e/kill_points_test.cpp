// Kill points: the editor's save with a rename and a validation that posts, killed with
// SIGKILL at its system calls one after another (the count of a clean run), each time on
// a fresh sample BBS. After every kill each record is as before, as after the save or as
// after the validation; no lock is left; the name indexes and the message base show only
// the in-between states the README lists: the renamed user's index entries changed
// before the record, a moved entry twice, a message text without its header, a counter
// not yet raised. FERNWICK_KILL_POINTS=all kills at every call, a number N at N calls
// spread over the run (default 300).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/e2e/harness.h"

namespace {

const std::string kProgram = std::string(E2E_PROGRAM_DIR) + "/kill_save";

struct DataFileSpec {
  const char *relative;
  size_t record;  // 0: a file of bytes that only grows at its end
};
constexpr DataFileSpec kFiles[] = {
    {"MWORK/USERS.DAT", sizeof(USERSDATA)}, {"MWORK/USERS.IDX", sizeof(USERSINDEX)},
    {"MWORK/ALIAS.IDX", sizeof(USERSINDEX)}, {"MWORK/USERS.SPM", sizeof(USERSSUPMESSAGES)},
    {"MWORK/MCONF.DAT", sizeof(MCONFDATA)},  {"MWORK/M0001.HDR", sizeof(MHDRDATA)},
    {"MWORK/M0001.TXT", 0},                  {"SYSDAT1.DAT", sizeof(SYSDAT1DATA)},
};

using Bytes = std::vector<uint8_t>;
using Snapshot = std::map<std::string, Bytes>;

Bytes ReadFile(const std::string &path) {
  Bytes bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  off_t size = lseek(fd, 0, SEEK_END);
  bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  size_t done = 0;
  for (ssize_t n; done < bytes.size() && (n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))) > 0;)
    done += static_cast<size_t>(n);
  bytes.resize(done);
  close(fd);
  return bytes;
}

Snapshot Take(const std::string &dir) {
  Snapshot s;
  for (const DataFileSpec &f : kFiles) s[f.relative] = ReadFile(dir + "/" + f.relative);
  return s;
}

// Runs a command; its exit status as waitpid gives it, its standard output in *out.
int RunProgram(const std::vector<std::string> &argv, std::string *out = nullptr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = text;
  return status;
}

// A fresh sample BBS in dir: the generator gives the same bytes for the same seed.
// Then user 3 is renamed into the home slot of user 2's name, so that the rename of user
// 2 moves an index entry.
void FreshBbs(const std::string &dir) {
  std::filesystem::remove_all(dir);
  ASSERT_EQ(RunProgram({MKBBS_BIN, dir, "--users", "12", "--seed", "7"}), 0);
  ASSERT_EQ(RunProgram({kProgram, dir, "setup"}), 0);
}

template <typename T>
T RecordAt(const Bytes &file, size_t n) {
  T record;
  std::memset(&record, 0, sizeof record);
  size_t at = (n - 1) * sizeof(T);
  if (at + sizeof(T) <= file.size()) std::memcpy(&record, file.data() + at, sizeof(T));
  return record;
}

bool SameSlice(const Bytes &a, const Bytes &b, size_t at, size_t size) {
  bool in_a = at + size <= a.size(), in_b = at + size <= b.size();
  if (in_a != in_b) return false;
  return !in_a || std::memcmp(a.data() + at, b.data() + at, size) == 0;
}

// Every record as in one of the images; a file of bytes as before with a beginning of
// what the last image appended.
std::string TornRecords(const Snapshot &now, const std::vector<const Snapshot *> &images) {
  for (const DataFileSpec &f : kFiles) {
    const Bytes &n = now.at(f.relative), &first = images.front()->at(f.relative), &last = images.back()->at(f.relative);
    if (f.record == 0) {
      if (n.size() < first.size() || n.size() > last.size() || !std::equal(n.begin(), n.end(), last.begin()))
        return std::string(f.relative) + " is neither as before nor a start of the new text";
      continue;
    }
    size_t records = n.size() / f.record;
    for (const Snapshot *image : images) records = std::max(records, image->at(f.relative).size() / f.record);
    if (n.size() % f.record != 0) return std::string(f.relative) + " ends in a partial record";
    for (size_t r = 0; r < records; ++r) {
      bool matched = false;
      for (const Snapshot *image : images) matched = matched || SameSlice(n, image->at(f.relative), r * f.record, f.record);
      if (!matched) return std::string(f.relative) + " record " + std::to_string(r + 1) + " is torn";
    }
  }
  return "";
}

int32_t Home(const char *name) {
  int32_t hash = TBHashIt(name);
  return (hash < 0 ? hash + TBIndexSlots : hash) + 1;
}

// The slot a probe from the name's home slot finds it in, 0 when it meets an empty slot.
int32_t Probe(const Bytes &index, const char *name) {
  int32_t slot = Home(name);
  for (int32_t probes = 0; probes < TBIndexSlots; ++probes, slot = slot == TBIndexSlots ? 1 : slot + 1) {
    USERSINDEX entry = RecordAt<USERSINDEX>(index, static_cast<size_t>(slot));
    if (entry.Name[0] == '\0') return 0;
    if (strncasecmp(entry.Name, name, 60) == 0) return slot;
  }
  return 0;
}

// The name indexes: each entry found from its home slot with its user number, and naming
// that user; each user's name and alias found. Allowed in between: user 2's entries
// already renamed (or the old one already gone) while the record still has the old name.
std::string IndexProblems(const Snapshot &now, const Snapshot &before) {
  const Bytes &users = now.at("MWORK/USERS.DAT");
  bool record_old = SameSlice(users, before.at("MWORK/USERS.DAT"), sizeof(USERSDATA), sizeof(USERSDATA));
  size_t count = users.size() / sizeof(USERSDATA);
  for (int which = 0; which < 2; ++which) {
    const char *file = which == 0 ? "MWORK/USERS.IDX" : "MWORK/ALIAS.IDX";
    const Bytes &index = now.at(file);
    for (size_t slot = 1; slot * sizeof(USERSINDEX) <= index.size(); ++slot) {
      USERSINDEX entry = RecordAt<USERSINDEX>(index, slot);
      if (entry.Name[0] == '\0') continue;
      int32_t found = Probe(index, entry.Name);
      if (found == 0) return std::string(file) + ": " + entry.Name + " cannot be found from its home slot";
      if (RecordAt<USERSINDEX>(index, static_cast<size_t>(found)).UserNumber != entry.UserNumber)
        return std::string(file) + ": " + entry.Name + " is there twice with different users";
      uint16_t number = static_cast<uint16_t>(entry.UserNumber);
      if (number < 1 || number > count) return std::string(file) + ": " + entry.Name + " points past USERS.DAT";
      USERSDATA user = RecordAt<USERSDATA>(users, number);
      const char *key = which == 0 ? user.Name : user.Alias;
      if (strncasecmp(key, entry.Name, 60) != 0 && !(number == 2 && record_old))
        return std::string(file) + ": " + entry.Name + " points to user " + std::to_string(number) + ", " + key;
    }
    for (size_t number = 1; number <= count; ++number) {
      USERSDATA user = RecordAt<USERSDATA>(users, number);
      const char *key = which == 0 ? user.Name : user.Alias;
      if (key[0] == '\0' || (number == 2 && record_old)) continue;
      int32_t found = Probe(index, key);
      if (found == 0 || RecordAt<USERSINDEX>(index, static_cast<size_t>(found)).UserNumber != static_cast<int32_t>(number))
        return std::string(file) + ": user " + std::to_string(number) + ", " + key + ", is not found";
    }
  }
  return "";
}

// Conference 1's message base: headers ascending with distinct numbers, texts inside
// M0001.TXT ending in NUL, HighMessageNumber the last header's number or one ahead of it
// (a header not yet written). Bytes after the last text are a text whose header is not
// yet written.
std::string MessageBaseProblems(const Snapshot &now) {
  const Bytes &headers = now.at("MWORK/M0001.HDR"), &texts = now.at("MWORK/M0001.TXT");
  int32_t last = 0;
  for (size_t n = 1; n * sizeof(MHDRDATA) <= headers.size(); ++n) {
    MHDRDATA h = RecordAt<MHDRDATA>(headers, n);
    if (h.MessageNumber <= last) return "header " + std::to_string(n) + " is out of order";
    last = h.MessageNumber;
    if (h.TextOffset < 0 || h.TextLength < 1 || static_cast<size_t>(h.TextOffset) + h.TextLength > texts.size())
      return "header " + std::to_string(n) + "'s text lies outside M0001.TXT";
    if (texts[static_cast<size_t>(h.TextOffset + h.TextLength - 1)] != 0)
      return "header " + std::to_string(n) + "'s text does not end in NUL";
  }
  int32_t high = RecordAt<MCONFDATA>(now.at("MWORK/MCONF.DAT"), 1).HighMessageNumber;
  if (high != last && high != last + 1) return "HighMessageNumber " + std::to_string(high) + " after header " + std::to_string(last);
  return "";
}

std::string HeldLock(const std::string &dir) {
  for (const DataFileSpec &f : kFiles) {
    int fd = open((dir + "/" + f.relative).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool free = fcntl(fd, F_OFD_SETLK, &lock) == 0;
    close(fd);
    if (!free) return std::string(f.relative) + " is still locked";
  }
  return "";
}

// The kill points: every call, or `wanted` of them spread evenly.
std::vector<long> Points(long calls) {
  const char *setting = std::getenv("FERNWICK_KILL_POINTS");
  long wanted = setting && std::strcmp(setting, "all") == 0 ? calls : setting ? std::atol(setting) : 300;
  std::vector<long> points;
  if (wanted >= calls) {
    for (long n = 1; n <= calls; ++n) points.push_back(n);
  } else {
    for (long i = 0; i < wanted; ++i) points.push_back(1 + i * calls / wanted);
  }
  return points;
}

}  // namespace

TEST(KillPoints, ASaveWithARenameAndAValidationThatPosts) {
  TempDir temp;
  std::string dir = temp.File("bbs");
  FreshBbs(dir);
  Snapshot before = Take(dir);

  std::string out;
  ASSERT_EQ(RunProgram({kProgram, dir, "save"}, &out), 0);
  Snapshot saved = Take(dir);
  FreshBbs(dir);
  ASSERT_EQ(Take(dir), before) << "the generator must give the same bytes each time";
  ASSERT_EQ(RunProgram({kProgram, dir, "validate"}, &out), 0);
  Snapshot validated = Take(dir);
  long calls = std::atol(out.c_str());
  ASSERT_GT(calls, 0);
  ASSERT_NE(saved, before);
  ASSERT_NE(validated, saved);
  for (const Snapshot *s : {&saved, &validated}) {
    ASSERT_EQ(IndexProblems(*s, before), "");
    ASSERT_EQ(MessageBaseProblems(*s), "");
  }
  ASSERT_GT(validated.at("MWORK/M0001.HDR").size(), before.at("MWORK/M0001.HDR").size()) << "the validation posts";

  std::vector<std::string> problems;
  std::vector<long> points = Points(calls);
  std::set<std::string> states;
  for (long n : points) {
    FreshBbs(dir);
    int status = RunProgram({kProgram, dir, "validate", std::to_string(n)});
    Snapshot now = Take(dir);
    std::string problem;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) problem = "not killed (status " + std::to_string(status) + ")";
    if (problem.empty()) problem = TornRecords(now, {&before, &saved, &validated});
    if (problem.empty()) problem = IndexProblems(now, before);
    if (problem.empty()) problem = MessageBaseProblems(now);
    if (problem.empty()) problem = HeldLock(dir);
    if (!problem.empty()) problems.push_back("killed at call " + std::to_string(n) + ": " + problem);
    std::string state;
    for (const DataFileSpec &f : kFiles) state += now.at(f.relative) == before.at(f.relative) ? '0' : now.at(f.relative) == saved.at(f.relative) ? '1' : now.at(f.relative) == validated.at(f.relative) ? '2' : 'x';
    states.insert(state);
  }
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << points.size() << " kill points left a bad state";
  // The kills fell all over the run, not only before or after the writing.
  EXPECT_GT(states.size(), 8u);
  std::printf("%zu kill points over %ld calls, %zu distinct states of the files\n", points.size(), calls, states.size());
}
