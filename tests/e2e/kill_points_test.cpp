// Kill points: what the door changes in a session, killed with SIGKILL at each system
// call of each operation (the count of a clean run), each time on the files the
// operations before it left (tests/e2e/programs/kill_save.cpp): the save with a rename
// and the validation that posts, the access rights of every conference and private file
// area, a usergram over a waiting one, a report appended to, and a second save that
// renames back. After every kill each record is as before or as after (the save, or the
// validation after it); the usergram is the waiting one or the new one; the report is the
// old one with whole lines of the new; no other file has changed; no lock is left; the
// name indexes and the message base show only the in-between states of docs/kill-states.md.
// FERNWICK_KILL_POINTS=N kills at N calls spread over each operation instead of at each.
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
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "tests/e2e/admin_support.h"
#include "tests/e2e/harness.h"

namespace {

const std::string kProgram = std::string(E2E_PROGRAM_DIR) + "/kill_save";

enum class Kind {
  Records,   // fixed-size records, each written by one transfer
  Appended,  // bytes that only grow at the end
  Lines,     // appended whole lines (a report)
  Whole      // replaced in one step (a usergram)
};
struct DataFileSpec {
  const char *relative;
  Kind kind;
  size_t record;
};
constexpr DataFileSpec kFiles[] = {
    {"MWORK/USERS.DAT", Kind::Records, sizeof(USERSDATA)},
    {"MWORK/USERS.IDX", Kind::Records, sizeof(USERSINDEX)},
    {"MWORK/ALIAS.IDX", Kind::Records, sizeof(USERSINDEX)},
    {"MWORK/USERS.SPM", Kind::Records, sizeof(USERSSUPMESSAGES)},
    {"MWORK/USERS.SPF", Kind::Records, sizeof(USERSSUPFILES)},
    {"MWORK/MCONF.DAT", Kind::Records, sizeof(MCONFDATA)},
    {"MWORK/M0001.HDR", Kind::Records, sizeof(MHDRDATA)},
    {"MWORK/M0001.TXT", Kind::Appended, 0},
    {"SYSDAT1.DAT", Kind::Records, sizeof(SYSDAT1DATA)},
    {"DISPLAY/2.BBS", Kind::Whole, 0},
    {"REPORT.TXT", Kind::Lines, 0},
};

using Bytes = std::vector<uint8_t>;
// Every file under the BBS directory by its path there.
using Snapshot = std::map<std::string, Bytes>;

const Bytes &Of(const Snapshot &s, const std::string &relative) {
  static const Bytes none;
  auto found = s.find(relative);
  return found == s.end() ? none : found->second;
}

Bytes ReadFile(const std::string &path) {
  Bytes bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  off_t size = lseek(fd, 0, SEEK_END);
  bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  size_t done = 0;
  for (ssize_t n;
       done < bytes.size() && (n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))) > 0;)
    done += static_cast<size_t>(n);
  bytes.resize(done);
  close(fd);
  return bytes;
}

Snapshot Take(const std::string &dir) {
  Snapshot s;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) s[std::filesystem::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  return s;
}

// Puts dir, whose files are now, back to the files of start: only the blocks that
// differ are written, so that the sparse name indexes stay small and quick to restore.
void Restore(const std::string &dir, const Snapshot &now, const Snapshot &start) {
  for (const auto &[relative, bytes] : now)
    if (!start.count(relative)) std::filesystem::remove(dir + "/" + relative);
  constexpr size_t kBlock = 4096;
  for (const auto &[relative, bytes] : start) {
    auto found = now.find(relative);
    if (found != now.end() && found->second == bytes) continue;
    std::string path = dir + "/" + relative;
    bool whole = found == now.end() || found->second.size() != bytes.size();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (whole ? O_TRUNC : 0), 0644);
    ASSERT_GE(fd, 0) << path;
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
      size_t size = std::min(kBlock, bytes.size() - at);
      if (!whole && std::memcmp(found->second.data() + at, bytes.data() + at, size) == 0) continue;
      if (whole && std::all_of(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size),
                               [](uint8_t b) { return b == 0; }))
        continue;  // a hole stays a hole
      ASSERT_EQ(pwrite(fd, bytes.data() + at, size, static_cast<off_t>(at)), static_cast<ssize_t>(size)) << path;
    }
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    close(fd);
  }
}

void CopyTree(const std::string &from, const std::string &to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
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

// A usergram's temporary file (its name is the writing process's own).
bool UsergramTemporary(const std::string &relative) {
  return relative.rfind("DISPLAY/", 0) == 0 && relative.size() > 4 &&
         relative.compare(relative.size() - 4, 4, ".$$$") == 0;
}

// Every record as in one of the images; appended bytes as before with a beginning of
// what the last image appended (whole lines of it in a report); a file replaced in one
// step as in one of the images; a temporary file anyhow; no other file changed.
std::string TornRecords(const Snapshot &now, const std::vector<const Snapshot *> &images) {
  std::set<std::string> known;
  for (const DataFileSpec &f : kFiles) {
    known.insert(f.relative);
    const Bytes &n = Of(now, f.relative), &first = Of(*images.front(), f.relative),
                &last = Of(*images.back(), f.relative);
    if (f.kind == Kind::Whole) {
      bool matched = false;
      for (const Snapshot *image : images) matched = matched || n == Of(*image, f.relative);
      if (!matched) return std::string(f.relative) + " is neither the old one nor the new one";
      continue;
    }
    if (f.kind != Kind::Records) {
      if (n.size() < first.size() || n.size() > last.size() || !std::equal(n.begin(), n.end(), last.begin()))
        return std::string(f.relative) + " is neither as before nor a start of the new text";
      if (f.kind == Kind::Lines && n.size() > first.size() && n.back() != '\n')
        return std::string(f.relative) + " ends in a cut line";
      continue;
    }
    std::vector<const Bytes *> files;
    for (const Snapshot *image : images) files.push_back(&Of(*image, f.relative));
    if (std::any_of(files.begin(), files.end(), [&](const Bytes *file) { return *file == n; })) continue;
    size_t records = n.size() / f.record;
    for (const Bytes *file : files) records = std::max(records, file->size() / f.record);
    if (n.size() % f.record != 0) return std::string(f.relative) + " ends in a partial record";
    for (size_t r = 0; r < records; ++r) {
      bool matched = false;
      for (const Bytes *file : files) matched = matched || SameSlice(n, *file, r * f.record, f.record);
      if (!matched) return std::string(f.relative) + " record " + std::to_string(r + 1) + " is torn";
    }
  }
  for (const Snapshot *s : {&now, images.front()})
    for (const auto &[relative, bytes] : *s)
      if (!known.count(relative) && !UsergramTemporary(relative) && Of(now, relative) != Of(*images.front(), relative))
        return relative + " changed";
  return "";
}

int32_t Home(const char *name) {
  int32_t hash = TBHashIt(name);
  return (hash < 0 ? hash + kIndexSlots : hash) + 1;
}

// The slot a probe from the name's home slot finds it in, 0 when it meets an empty slot.
int32_t Probe(const Bytes &index, const char *name) {
  int32_t slot = Home(name);
  for (int32_t probes = 0; probes < kIndexSlots; ++probes, slot = slot == kIndexSlots ? 1 : slot + 1) {
    USERSINDEX entry = RecordAt<USERSINDEX>(index, static_cast<size_t>(slot));
    if (entry.Name[0] == '\0') return 0;
    if (strncasecmp(entry.Name, name, 60) == 0) return slot;
  }
  return 0;
}

// The name indexes: each entry found from its home slot with its user number, and naming
// that user; each user's name and alias found. Allowed in between: user 2's new entries
// already there (and the old ones already gone) while the record still has the name it
// had before the operation; user 2 is then still found by one of the names.
std::string IndexProblems(const Snapshot &now, const Snapshot &before) {
  const Bytes &users = Of(now, "MWORK/USERS.DAT");
  bool record_old = SameSlice(users, Of(before, "MWORK/USERS.DAT"), sizeof(USERSDATA), sizeof(USERSDATA));
  size_t count = users.size() / sizeof(USERSDATA);
  for (int which = 0; which < 2; ++which) {
    const char *file = which == 0 ? "MWORK/USERS.IDX" : "MWORK/ALIAS.IDX";
    const Bytes &index = Of(now, file);
    bool user_2_entry = false;
    for (size_t slot = 1; slot * sizeof(USERSINDEX) <= index.size(); ++slot) {
      USERSINDEX entry = RecordAt<USERSINDEX>(index, slot);
      if (entry.Name[0] == '\0') continue;
      user_2_entry = user_2_entry || entry.UserNumber == 2;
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
      if (key[0] == '\0') continue;
      int32_t found = Probe(index, key);
      bool by_new_name = number == 2 && record_old && user_2_entry;
      if ((found == 0 ||
           RecordAt<USERSINDEX>(index, static_cast<size_t>(found)).UserNumber != static_cast<int32_t>(number)) &&
          !by_new_name)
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
  const Bytes &headers = Of(now, "MWORK/M0001.HDR"), &texts = Of(now, "MWORK/M0001.TXT");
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
  int32_t high = RecordAt<MCONFDATA>(Of(now, "MWORK/MCONF.DAT"), 1).HighMessageNumber;
  if (high != last && high != last + 1)
    return "HighMessageNumber " + std::to_string(high) + " after header " + std::to_string(last);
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

// The kill points: every call, or as many as FERNWICK_KILL_POINTS says, spread evenly.
std::vector<long> Points(long calls) {
  const char *setting = std::getenv("FERNWICK_KILL_POINTS");
  long wanted = setting && std::strcmp(setting, "all") != 0 ? std::atol(setting) : calls;
  if (wanted >= calls || wanted < 1) wanted = calls;
  std::vector<long> points;
  for (long i = 0; i < wanted; ++i) points.push_back(1 + i * calls / wanted);
  return points;
}

bool EveryCall(long calls) { return Points(calls).size() == static_cast<size_t>(calls); }

// The session's operations in order; each starts from the files the ones before left.
const char *const kSession[] = {"validate", "access", "usergram", "report", "collide", "rename-back"};

class KillPoints : public ::testing::Test {
 protected:
  // The files before op: a fresh sample BBS, then the session's operations before it.
  void Prepare(const std::string &op) {
    std::filesystem::remove_all(start);
    ASSERT_EQ(RunProgram({MKBBS_BIN, start, "--users", "50", "--seed", "7"}).status, 0);
    ASSERT_EQ(RunProgram({kProgram, start, "setup"}).status, 0);
    for (const char *earlier : kSession) {
      if (op == earlier) break;
      ASSERT_EQ(RunProgram({kProgram, start, earlier}).status, 0) << earlier;
    }
    before = Take(start);
  }

  // A clean run of op on a copy of the start: its files, and its count of calls.
  Snapshot Clean(const std::string &op, long *calls = nullptr) {
    CopyTree(start, work);
    ProgramRun run = RunProgram({kProgram, work, op});
    EXPECT_EQ(run.status, 0) << op;
    if (calls) *calls = std::atol(run.out.c_str());
    return Take(work);
  }

  // Kills op at each of its calls. images: the files it can leave, from before to after.
  // Returns the distinct states the kills left (a letter per file: the image it equals,
  // 'x' for none; then whether a usergram's temporary file is there).
  std::set<std::string> Kill(const std::string &op, long calls, const std::vector<const Snapshot *> &images) {
    std::vector<std::string> problems;
    std::set<std::string> states;
    std::vector<long> points = Points(calls);
    CopyTree(start, work);
    for (long n : points) {
      int status = RunProgram({kProgram, work, op, std::to_string(n)}).wait_status;
      Snapshot now = Take(work);
      std::string problem;
      if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        problem = "not killed (status " + std::to_string(status) + ")";
      if (problem.empty()) problem = TornRecords(now, images);
      if (problem.empty()) problem = IndexProblems(now, *images.front());
      if (problem.empty()) problem = MessageBaseProblems(now);
      if (problem.empty()) problem = HeldLock(work);
      if (!problem.empty()) problems.push_back("killed at call " + std::to_string(n) + ": " + problem);
      std::string state;
      for (const DataFileSpec &f : kFiles) {
        char which = 'x';
        for (size_t i = 0; i < images.size() && which == 'x'; ++i)
          if (Of(now, f.relative) == Of(*images[i], f.relative)) which = static_cast<char>('0' + i);
        state += which;
      }
      bool temporary =
          std::any_of(now.begin(), now.end(), [](const auto &file) { return UsergramTemporary(file.first); });
      states.insert(state + (temporary ? 't' : '-'));
      Restore(work, now, *images.front());
    }
    EXPECT_TRUE(Take(work) == *images.front()) << "the files put back for each kill";
    for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << op << ": " << problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << points.size() << " kill points of " << op
                                  << " left a bad state";
    std::printf("%s: %zu kill points over %ld calls, %zu distinct states of the files\n", op.c_str(), points.size(),
                calls, states.size());
    return states;
  }

  // Kills a single operation; its clean run's files are checked by check first.
  void KillOperation(const std::string &op, const std::function<void(const Snapshot &)> &check, size_t min_states) {
    Prepare(op);
    long calls = 0;
    Snapshot after = Clean(op, &calls);
    ASSERT_GT(calls, 0);
    ASSERT_NE(after, before);
    ASSERT_EQ(IndexProblems(after, before), "");
    ASSERT_EQ(MessageBaseProblems(after), "");
    check(after);
    if (HasFatalFailure()) return;
    size_t states = Kill(op, calls, {&before, &after}).size();
    // The kills fell all over the run, not only before or after the writing.
    if (EveryCall(calls)) {
      EXPECT_GE(states, min_states);
    }
  }

  TempDir temp;
  std::string start = temp.Path("start"), work = temp.Path("bbs");
  Snapshot before;
};

// The files that differ between two snapshots.
std::set<std::string> Changed(const Snapshot &a, const Snapshot &b) {
  std::set<std::string> changed;
  for (const DataFileSpec &f : kFiles)
    if (Of(a, f.relative) != Of(b, f.relative)) changed.insert(f.relative);
  return changed;
}

// The slot of user's name in USERS.IDX.
int32_t EntrySlot(const Snapshot &s, size_t user) {
  return Probe(Of(s, "MWORK/USERS.IDX"), RecordAt<USERSDATA>(Of(s, "MWORK/USERS.DAT"), user).Name);
}

}  // namespace

TEST_F(KillPoints, ASaveWithARenameAndAValidationThatPosts) {
  Prepare("validate");
  long calls = 0;
  Snapshot saved = Clean("save");
  Snapshot validated = Clean("validate", &calls);
  ASSERT_GT(calls, 0);
  ASSERT_NE(saved, before);
  ASSERT_NE(validated, saved);
  for (const Snapshot *s : {&saved, &validated}) {
    ASSERT_EQ(IndexProblems(*s, before), "");
    ASSERT_EQ(MessageBaseProblems(*s), "");
  }
  ASSERT_GT(Of(validated, "MWORK/M0001.HDR").size(), Of(before, "MWORK/M0001.HDR").size()) << "the validation posts";
  EXPECT_NE(EntrySlot(before, 3), EntrySlot(saved, 3)) << "the rename moves user 3's entry";
  size_t states = Kill("validate", calls, {&before, &saved, &validated}).size();
  if (EveryCall(calls)) {
    EXPECT_GT(states, 8u);
  }
}

// Only the answered rights change: every conference's access (private ones) and queued
// state turned over, the co-sysop right left as it was; both private file areas' access
// turned over; nothing else.
TEST_F(KillPoints, AccessRightsOfEveryConferenceAndPrivateFileArea) {
  KillOperation(
      "access",
      [&](const Snapshot &after) {
        EXPECT_EQ(Changed(before, after), (std::set<std::string>{"MWORK/USERS.SPM", "MWORK/USERS.SPF"}));
        const Bytes &conferences = Of(before, "MWORK/MCONF.DAT");
        size_t count = conferences.size() / sizeof(MCONFDATA);
        size_t areas = Of(before, "MWORK/USERS.SPF").size() / 50;
        for (size_t c = 1; c <= count; ++c) {
          bool is_private = RecordAt<MCONFDATA>(conferences, c).Flags[0] & kMconfPrivate;
          size_t record = count + c;  // user 2
          USERSSUPMESSAGES old = RecordAt<USERSSUPMESSAGES>(Of(before, "MWORK/USERS.SPM"), record),
                           now = RecordAt<USERSSUPMESSAGES>(Of(after, "MWORK/USERS.SPM"), record);
          EXPECT_EQ(now.Queued != 0, old.Queued == 0) << "conference " << c;
          EXPECT_EQ((now.Flags[0] ^ old.Flags[0]), is_private ? 1 : 0) << "conference " << c;
          EXPECT_EQ(std::memcmp(now.NotUsed0, old.NotUsed0, sizeof old.NotUsed0), 0);
          EXPECT_EQ(now.WaitingMessages, old.WaitingMessages);
        }
        const Bytes &old_spm = Of(before, "MWORK/USERS.SPM"), &new_spm = Of(after, "MWORK/USERS.SPM");
        for (size_t r = 1; r <= old_spm.size() / sizeof(USERSSUPMESSAGES); ++r) {
          bool user_2 = r > count && r <= 2 * count;
          EXPECT_TRUE(user_2 ||
                      SameSlice(old_spm, new_spm, (r - 1) * sizeof(USERSSUPMESSAGES), sizeof(USERSSUPMESSAGES)))
              << "USERS.SPM record " << r;
        }
        const Bytes &old_spf = Of(before, "MWORK/USERS.SPF"), &new_spf = Of(after, "MWORK/USERS.SPF");
        for (size_t r = 0; r < old_spf.size(); ++r) {
          bool private_area_of_user_2 = r == areas + 1 || r == areas + 3;  // areas 2 and 4
          EXPECT_EQ(old_spf[r] ^ new_spf[r], private_area_of_user_2 ? 1 : 0) << "USERS.SPF byte " << r;
        }
      },
      3);
}

// The usergram waiting is replaced: DISPLAY\2.BBS is the old one or the new one; the
// temporary file is never taken for it, and none is left by a whole run.
TEST_F(KillPoints, AUsergramOverAWaitingOne) {
  KillOperation(
      "usergram",
      [&](const Snapshot &after) {
        EXPECT_EQ(Changed(before, after), std::set<std::string>{"DISPLAY/2.BBS"});
        std::string text(Of(after, "DISPLAY/2.BBS").begin(), Of(after, "DISPLAY/2.BBS").end());
        EXPECT_EQ(text.rfind("Line 1 ", 0), 0u) << text;
        EXPECT_NE(text.find("Line 15 "), std::string::npos) << text;
        for (const auto &[relative, bytes] : after) EXPECT_FALSE(UsergramTemporary(relative)) << relative;
      },
      2);
}

// A report appended to: the earlier report with whole lines of the new part.
TEST_F(KillPoints, AReportAppendedTo) {
  KillOperation(
      "report",
      [&](const Snapshot &after) {
        EXPECT_EQ(Changed(before, after), std::set<std::string>{"REPORT.TXT"});
        const Bytes &old = Of(before, "REPORT.TXT"), &now = Of(after, "REPORT.TXT");
        ASSERT_EQ(std::count(now.begin() + static_cast<long>(old.size()), now.end(), '\n'), 50);
        EXPECT_GT(now.size() - old.size(), 8192u) << "more than one transfer";
      },
      3);
}

// The second save renames user 2 back, with user 4's entry behind the new name so that
// removing it moves an entry again.
TEST_F(KillPoints, ASecondSaveRenamingBack) {
  KillOperation(
      "rename-back",
      [&](const Snapshot &after) {
        EXPECT_EQ(Changed(before, after),
                  (std::set<std::string>{"MWORK/USERS.DAT", "MWORK/USERS.IDX", "MWORK/ALIAS.IDX"}));
        EXPECT_NE(EntrySlot(before, 4), EntrySlot(after, 4)) << "the rename back moves user 4's entry";
      },
      4);
}
