// System-call faults over the data-layer operations that change files: a user record
// written back under TBLeaveLocked, an index Replace, adding a message, copying a file.
// For every kind of call an operation makes, its Nth call fails (once, and from then on)
// with EIO, ENOSPC, EINTR or EAGAIN, or moves only a few bytes, for N = 1 up to the calls
// of a clean run. Each run is a child process with the default error routine, as in the
// door. Afterwards every record is as before or as after a clean run, the operation's
// steps are done in their order up to where it stopped, no lock was left held while the
// process lived on, and an operation that returned success did all of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "platform/syscalls.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hashed_name.h"
#include "tests/unit/bbsdata/bbs_dir.h"

namespace {

constexpr int kCalls = static_cast<int>(PlatformCall::Count);
constexpr int kPersistent = 10000;  // "from then on": more calls than any run makes

// The contents of the files an operation may touch; nullopt for a missing file.
using Snapshot = std::map<std::string, std::optional<std::vector<uint8_t>>>;

struct FileSpec {
  std::string relative;
  size_t record;  // 0: a file of bytes that only grows at its end
};

// A step of an operation: a record (from 1) of a file, or the whole file (record 0),
// equal to its image after a clean run.
struct Step {
  std::string relative;
  int32_t record;
};

struct Operation {
  const char *name;
  std::vector<FileSpec> files;
  std::vector<Step> steps;                   // in the order the operation makes them
  std::function<void(const BbsDir &)> seed;  // the files before
  std::function<void()> open;                // in the child, before any fault: what the door has open
  std::function<int32_t()> run;              // the operation; 0 is its failure value
  // A further check on the files after any run; "" when they pass.
  std::function<std::string(const Snapshot &, bool succeeded)> check;
};

Snapshot Take(const BbsDir &bbs, const Operation &op) {
  Snapshot s;
  for (const FileSpec &f : op.files) {
    if (std::filesystem::exists(bbs.Path(f.relative))) s[f.relative] = bbs.Bytes(f.relative);
    else s[f.relative] = std::nullopt;
  }
  return s;
}

// Record n (from 1) of a file, or nullopt when the file does not hold all of it.
std::optional<std::vector<uint8_t>> RecordOf(const std::optional<std::vector<uint8_t>> &file, size_t size, size_t n) {
  if (!file || n * size > file->size()) return std::nullopt;
  return std::vector<uint8_t>(file->begin() + static_cast<long>((n - 1) * size),
                              file->begin() + static_cast<long>(n * size));
}

bool IsPrefix(const std::vector<uint8_t> &part, const std::vector<uint8_t> &whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Every record as before or as after; a file of bytes as before with a beginning of what
// the clean run appended; a trailing partial record only as the start of a new one.
std::string TornRecords(const Operation &op, const Snapshot &before, const Snapshot &after, const Snapshot &now) {
  for (const FileSpec &f : op.files) {
    const auto &b = before.at(f.relative), &a = after.at(f.relative), &n = now.at(f.relative);
    if (f.record == 0) {
      if (!n) {
        if (b) return f.relative + " is gone";
        continue;
      }
      std::vector<uint8_t> base = b ? *b : std::vector<uint8_t>{};
      if (n == b) continue;
      if (!a || !IsPrefix(base, *n) || !IsPrefix(*n, *a))
        return f.relative + " is neither as before nor a start of the new text";
      continue;
    }
    if (!n) {
      if (b) return f.relative + " is gone";
      continue;
    }
    size_t sizes[] = {b ? b->size() : 0, a ? a->size() : 0, n->size()};
    size_t records = (*std::max_element(std::begin(sizes), std::end(sizes)) + f.record - 1) / f.record;
    for (size_t r = 1; r <= records; ++r) {
      auto rn = RecordOf(n, f.record, r), rb = RecordOf(b, f.record, r), ra = RecordOf(a, f.record, r);
      if (rn == rb || rn == ra) continue;
      if (!rn && r == records && !rb && ra) {
        std::vector<uint8_t> part(n->begin() + static_cast<long>((r - 1) * f.record), n->end());
        if (IsPrefix(part, *ra)) continue;
      }
      return f.relative + " record " + std::to_string(r) + " is torn";
    }
  }
  return "";
}

bool StepDone(const Step &s, const Operation &op, const Snapshot &after, const Snapshot &now) {
  if (s.record == 0) return now.at(s.relative) == after.at(s.relative);
  size_t size = 0;
  for (const FileSpec &f : op.files)
    if (f.relative == s.relative) size = f.record;
  return RecordOf(now.at(s.relative), size, static_cast<size_t>(s.record)) ==
         RecordOf(after.at(s.relative), size, static_cast<size_t>(s.record));
}

std::string StepName(const Step &s) {
  return s.record == 0 ? s.relative : s.relative + " record " + std::to_string(s.record);
}

// How a run ended: its output (the error routine's message, or the child's report) and
// its exit status.
struct Outcome {
  std::string output;
  int status = 0;
  bool Done() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.rfind("DONE ", 0) == 0; }
  bool Reported() const { return WIFEXITED(status) && WEXITSTATUS(status) == 1 && !output.empty(); }
  int32_t Result() const { return std::atoi(output.c_str() + 5); }
};

// The files of the list that another process finds locked (it opens each anew).
std::string HeldLocks(const BbsDir &bbs, const Operation &op) {
  int found[2];
  if (pipe(found) != 0) return " (no pipe)";
  pid_t pid = fork();
  if (pid == 0) {
    close(found[0]);
    std::string held;
    for (const FileSpec &f : op.files) {
      int fd = open(bbs.Path(f.relative).c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) != 0) held += " " + f.relative;
    }
    _exit(write(found[1], held.data(), held.size()) < 0 ? 1 : 0);
  }
  close(found[1]);
  std::string held;
  char buffer[512];
  for (ssize_t n; (n = read(found[0], buffer, sizeof buffer)) > 0;) held.append(buffer, static_cast<size_t>(n));
  close(found[0]);
  waitpid(pid, nullptr, 0);
  return held;
}

struct Fault {
  const char *name;
  int error;  // 0: a short transfer
};
constexpr Fault kFaults[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"short", 0}};

struct Plan {
  PlatformCall call = PlatformCall::Count;  // Count: no fault
  int nth = 0;
  Fault fault{};
  bool persistent = false;
};

void WriteAll(const std::string &text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Runs the operation in a child with the plan's fault. The child reports "DONE result"
// when the operation returned, with the calls it made, TBLeaveLocked left set and
// locks it still held; the default error routine prints its message and exits with 1.
Outcome RunInChild(const BbsDir &bbs, const Operation &op, const Plan &plan, std::vector<int64_t> *counts = nullptr) {
  int out[2];
  if (pipe(out) != 0) return {"pipe failed", -1};
  pid_t pid = fork();
  if (pid == 0) {
    alarm(60);  // a run that hangs ends as a failure instead of stopping the suite
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    new FakeClock;  // the retry pauses pass at once; the child ends without freeing it
    op.open();
    PlatformClearFaults();
    if (plan.call != PlatformCall::Count) {
      int times = plan.persistent ? kPersistent : 1;
      if (plan.fault.error) PlatformFailCall(plan.call, plan.nth, plan.fault.error, times);
      else PlatformShortCall(plan.call, plan.nth, 7, times);
    }
    int32_t result = op.run();
    std::ostringstream report;
    report << "DONE " << result;
    for (int k = 0; k < kCalls; ++k) report << ' ' << PlatformCallCount(static_cast<PlatformCall>(k));
    if (TBLeaveLocked) report << " TBLeaveLocked left set";
    std::string held = HeldLocks(bbs, op);
    if (!held.empty()) report << " locks held:" << held;
    WriteAll(report.str());
    _exit(0);
  }
  close(out[1]);
  Outcome o;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) o.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  waitpid(pid, &o.status, 0);
  if (counts && o.Done()) {
    std::istringstream in(o.output.substr(5));
    int32_t result;
    in >> result;
    counts->assign(kCalls, 0);
    for (int k = 0; k < kCalls; ++k) in >> (*counts)[k];
  }
  return o;
}

std::string Describe(const Outcome &o) {
  if (WIFSIGNALED(o.status)) return "killed by signal " + std::to_string(WTERMSIG(o.status));
  return "exit " + std::to_string(WEXITSTATUS(o.status)) + ", output \"" + o.output + "\"";
}

// One run's problem, "" when there is none.
std::string Judge(const Operation &op, const Outcome &o, const Snapshot &before, const Snapshot &after,
                  const Snapshot &now) {
  if (!o.Done() && !o.Reported()) return "ended badly: " + Describe(o);
  if (o.Done() && (o.output.find("left set") != std::string::npos || o.output.find("locks held") != std::string::npos))
    return o.output;
  std::string torn = TornRecords(op, before, after, now);
  if (!torn.empty()) return torn + " (" + Describe(o) + ")";
  for (size_t i = 1; i < op.steps.size(); ++i) {
    if (StepDone(op.steps[i], op, after, now) && !StepDone(op.steps[i - 1], op, after, now))
      return StepName(op.steps[i]) + " done before " + StepName(op.steps[i - 1]) + " (" + Describe(o) + ")";
  }
  bool succeeded = o.Done() && o.Result() != 0;
  if (succeeded && now != after) return "reported success with the work not all done: " + o.output;
  if (op.check) {
    std::string problem = op.check(now, succeeded);
    if (!problem.empty()) return problem + " (" + Describe(o) + ")";
  }
  return "";
}

void Sweep(const Operation &op) {
  BbsDir bbs;
  op.seed(bbs);
  Snapshot before = Take(bbs, op);
  std::vector<int64_t> counts;
  Outcome clean = RunInChild(bbs, op, Plan{}, &counts);
  ASSERT_TRUE(clean.Done() && clean.Result() != 0) << Describe(clean);
  Snapshot after = Take(bbs, op);
  ASSERT_NE(before, after);
  ASSERT_EQ(op.check ? op.check(after, true) : "", "");

  std::vector<std::string> problems;
  int runs = 0;
  for (int k = 0; k < kCalls; ++k) {
    PlatformCall call = static_cast<PlatformCall>(k);
    for (const Fault &fault : kFaults) {
      if (fault.error == 0 && call != PlatformCall::Pread && call != PlatformCall::Pwrite) continue;
      for (bool persistent : {false, true}) {
        for (int nth = 1; nth <= counts[k]; ++nth) {
          op.seed(bbs);
          Outcome o = RunInChild(bbs, op, {call, nth, fault, persistent});
          ++runs;
          std::string problem = Judge(op, o, before, after, Take(bbs, op));
          if (!problem.empty()) {
            problems.push_back(std::string(PlatformCallName(call)) + " #" + std::to_string(nth) + " " + fault.name +
                               (persistent ? " from then on: " : " once: ") + problem);
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 0);
  for (size_t i = 0; i < problems.size() && i < 25; ++i) ADD_FAILURE() << op.name << ": " << problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " of " << runs << " faulted runs of " << op.name << " went wrong";
}

std::vector<uint8_t> Bytes(const void *data, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  return {p, p + size};
}

template <typename T>
std::vector<uint8_t> RecordBytes(const std::vector<T> &records) {
  return Bytes(records.data(), records.size() * sizeof(T));
}

USERSDATA User(const std::string &name, const std::string &alias, uint8_t fill) {
  USERSDATA u;
  std::memset(&u, 0, sizeof u);
  std::memset(&u, fill, offsetof(USERSDATA, Flags));  // every byte a save keeps
  std::snprintf(u.Name, sizeof u.Name, "%s", name.c_str());
  std::snprintf(u.Alias, sizeof u.Alias, "%s", alias.c_str());
  u.Flags[0] = fill;
  u.Flags[1] = static_cast<uint8_t>(fill & 0x03);  // bits 10-79 and the tail are written as zero
  return u;
}

// Index slots as a file: (slot, name, user number).
struct Entry {
  int32_t slot;
  std::string name;
  int32_t user;
};
std::vector<uint8_t> IndexFile(const std::vector<Entry> &entries, int32_t slots) {
  std::vector<uint8_t> bytes(static_cast<size_t>(slots) * sizeof(USERSINDEX), 0);
  for (const Entry &e : entries) {
    USERSINDEX slot;
    std::memset(&slot, 0, sizeof slot);
    std::snprintf(slot.Name, sizeof slot.Name, "%s", e.name.c_str());
    slot.UserNumber = e.user;
    std::memcpy(bytes.data() + static_cast<size_t>(e.slot - 1) * sizeof slot, &slot, sizeof slot);
  }
  return bytes;
}

// The user number a probe from the name's home slot finds in an index file's bytes
// (a slot past the end is empty), or -1.
int32_t Probe(const std::optional<std::vector<uint8_t>> &file, const std::string &name) {
  std::vector<uint8_t> bytes = file ? *file : std::vector<uint8_t>{};
  int32_t slot = TBHashIt(name.c_str()) + 1;
  for (int32_t probes = 0; probes < kIndexSlots; ++probes, slot = slot == kIndexSlots ? 1 : slot + 1) {
    size_t at = static_cast<size_t>(slot - 1) * sizeof(USERSINDEX);
    if (at + sizeof(USERSINDEX) > bytes.size()) return -1;
    USERSINDEX entry;
    std::memcpy(&entry, bytes.data() + at, sizeof entry);
    if (entry.Name[0] == '\0') return -1;
    if (strncasecmp(entry.Name, name.c_str(), 60) == 0) return entry.UserNumber;
  }
  return -1;
}

}  // namespace

TEST(FaultSweep, AUserRecordWrittenUnderItsReadLock) {
  Operation op;
  op.name = "user record write";
  op.files = {{"MWORK/USERS.DAT", sizeof(USERSDATA)}};
  op.steps = {{"MWORK/USERS.DAT", 2}};
  op.seed = [](const BbsDir &bbs) {
    bbs.SetBytes("MWORK/USERS.DAT",
                 RecordBytes(std::vector<USERSDATA>{User("Al One", "Ace", 0x11), User("Bea Two", "Bee", 0x22),
                                                    User("Cy Three", "Sea", 0x33)}));
  };
  op.open = [] {
    IsShare = 1;
    TBUsers_Dat.Open();
  };
  op.run = [] {
    TBLeaveLocked = 1;
    TBUsers_Dat.Read(2);
    // Every kept byte changed from what was read: a record read wrongly or written in
    // part shows.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&TBUsers_Dat.Data);
    for (size_t i = 0; i < offsetof(USERSDATA, Flags); ++i) bytes[i] ^= 0x5A;
    ApplyWriteRule(TBUsers_Dat.Data);
    TBUsers_Dat.Write(2);
    return 1;
  };
  Sweep(op);
}

// A cluster X, Y at X's home slot, Z at the next, W at its own home after them: the new
// name goes in first, then removing X moves Y and Z back by one and leaves W. The user
// is found by one of the names wherever the rename stops.
TEST(FaultSweep, AnIndexReplace) {
  static const std::string x = NameWithHash("Xavier", 100), y = NameWithHash("Yolanda", 100),
                           z = NameWithHash("Zoltan", 101), w = NameWithHash("Wanda", 103),
                           renamed = NameWithHash("Renamed", 150);
  Operation op;
  op.name = "index Replace";
  op.files = {{"MWORK/USERS.IDX", sizeof(USERSINDEX)}, {"MWORK/ALIAS.IDX", sizeof(USERSINDEX)}};
  op.steps = {{"MWORK/USERS.IDX", 151}, {"MWORK/USERS.IDX", 101}, {"MWORK/USERS.IDX", 102}, {"MWORK/USERS.IDX", 103}};
  op.seed = [](const BbsDir &bbs) {
    bbs.SetBytes("MWORK/USERS.IDX", IndexFile({{101, x, 2}, {102, y, 3}, {103, z, 1}, {104, w, 4}}, 160));
    bbs.SetBytes("MWORK/ALIAS.IDX", IndexFile({{101, x, 2}}, 160));
  };
  op.open = [] {
    IsShare = 1;
    TBUsers_Idx.Open(0);
    TBAlias_Idx.Open(1);
  };
  op.run = [] { return TBUsers_Idx.Replace(x.c_str(), renamed.c_str()); };
  op.check = [](const Snapshot &now, bool succeeded) -> std::string {
    const auto &index = now.at("MWORK/USERS.IDX");
    // The entries the rename does not concern are found at every moment.
    for (auto [name, user] : {std::pair{y, 3}, {z, 1}, {w, 4}}) {
      if (Probe(index, name) != user) return "the entry of " + name + " cannot be found";
    }
    int32_t old_user = Probe(index, x), new_user = Probe(index, renamed);
    if ((old_user != -1 && old_user != 2) || (new_user != -1 && new_user != 2)) return "a renamed entry lost its user";
    if (old_user == -1 && new_user == -1) return "the user is in neither index entry";
    if (succeeded && (old_user != -1 || new_user != 2)) return "the rename is not complete";
    return "";
  };
  Sweep(op);
}

TEST(FaultSweep, AddingAMessage) {
  static const std::string sender = NameWithHash("Sysop", 300), recipient = NameWithHash("Ann", 310);
  Operation op;
  op.name = "AddMessage";
  op.files = {{"MWORK/M0001.TXT", 0},
              {"MWORK/MCONF.DAT", sizeof(MCONFDATA)},
              {"MWORK/M0001.HDR", sizeof(MHDRDATA)},
              {"MWORK/USERS.DAT", sizeof(USERSDATA)},
              {"MWORK/USERS.SPM", sizeof(USERSSUPMESSAGES)},
              {"SYSDAT1.DAT", sizeof(SYSDAT1DATA)},
              {"MWORK/USERS.IDX", sizeof(USERSINDEX)},
              {"MWORK/ALIAS.IDX", sizeof(USERSINDEX)}};
  op.steps = {{"MWORK/M0001.TXT", 0}, {"MWORK/MCONF.DAT", 0}, {"MWORK/M0001.HDR", 0},
              {"MWORK/USERS.DAT", 0}, {"MWORK/USERS.SPM", 0}, {"SYSDAT1.DAT", 0}};
  op.seed = [](const BbsDir &bbs) {
    std::vector<MCONFDATA> conferences(2);
    std::memset(conferences.data(), 0, conferences.size() * sizeof(MCONFDATA));
    std::snprintf(conferences[0].Name, sizeof conferences[0].Name, "Main");
    conferences[0].HighMessageNumber = 41;
    conferences[1].HighMessageNumber = 7;
    bbs.SetBytes("MWORK/MCONF.DAT", RecordBytes(conferences));
    std::vector<MHDRDATA> headers(2);
    std::memset(headers.data(), 0, headers.size() * sizeof(MHDRDATA));
    headers[0].MessageNumber = 40;
    headers[0].TextLength = 7;
    headers[1].MessageNumber = 41;
    headers[1].TextOffset = 7;
    headers[1].TextLength = 7;
    bbs.SetBytes("MWORK/M0001.HDR", RecordBytes(headers));
    bbs.SetBytes("MWORK/M0001.TXT", {'F', 'i', 'r', 's', 't', '\r', 0, 'S', 'e', 'c', 'o', 'n', 'd', 0});
    std::vector<USERSDATA> users{User(sender, "Boss", 0), User(recipient, "Annie", 0)};
    users[0].MessagesPosted = 10;
    bbs.SetBytes("MWORK/USERS.DAT", RecordBytes(users));
    std::vector<USERSSUPMESSAGES> spm(4);
    std::memset(spm.data(), 0, spm.size() * sizeof(USERSSUPMESSAGES));
    spm[2].WaitingMessages = 1;  // the recipient in conference 1
    bbs.SetBytes("MWORK/USERS.SPM", RecordBytes(spm));
    bbs.SetBytes("MWORK/USERS.IDX", IndexFile({{301, sender, 1}, {311, recipient, 2}}, 320));
    bbs.SetBytes("MWORK/ALIAS.IDX", {});
    SYSDAT1DATA sysdat;
    std::memset(&sysdat, 0, sizeof sysdat);
    std::snprintf(sysdat.SysopName, sizeof sysdat.SysopName, "%s", sender.c_str());
    sysdat.TotalMessages = 5;
    bbs.SetBytes("SYSDAT1.DAT", Bytes(&sysdat, sizeof sysdat));
  };
  op.open = [] { TBInitialize(); };
  op.run = [] {
    const char text[] = "Welcome\r \rBye\r";
    return AddMessage(1, sender.c_str(), recipient.c_str(), "Welcome, you are now validated", text, sizeof text);
  };
  Sweep(op);
}

TEST(FaultSweep, CopyingAFile) {
  Operation op;
  op.name = "TBCopyFile";
  op.files = {{"SOURCE.BIN", 0}, {"COPY.BIN", 0}};
  op.steps = {{"COPY.BIN", 0}};
  static std::string root;
  op.seed = [](const BbsDir &bbs) {
    root = bbs.root.string();
    std::vector<uint8_t> source(40000);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 251);
    bbs.SetBytes("SOURCE.BIN", source);
    struct timespec stamp[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    utimensat(AT_FDCWD, bbs.Path("SOURCE.BIN").c_str(), stamp, 0);
    std::filesystem::remove(bbs.Path("COPY.BIN"));
  };
  op.open = [] { IsShare = 1; };
  op.run = [] { return TBCopyFile((root + "/SOURCE.BIN").c_str(), (root + "/COPY.BIN").c_str()) ? 1 : 0; };
  op.check = [](const Snapshot &, bool succeeded) -> std::string {
    struct stat st;
    if (succeeded && (stat((root + "/COPY.BIN").c_str(), &st) != 0 || st.st_mtim.tv_sec != 1'000'000'000))
      return "the copy has not the source's stamp";
    return "";
  };
  Sweep(op);
}
