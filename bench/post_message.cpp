// Posting a message on a generated sample BBS: AddMessage of the validation's welcome
// text (the text appended, HighMessageNumber raised under the conference's lock, the
// header appended, the sender's and recipient's counters, SYSDAT1.DAT's count), and
// PostMessage, which reads that text from its file first; each beside its floor: a loop
// of plain system calls making the same posting with the same opens and the same locks
// in the same order (the index slots the searches read, each under its lock; every
// record read, changed and written under one lock), and nothing else. The calls through
// the file layer's system-call table are counted per posting.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/post_message.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "door/globals.h"
#include "door/ui.h"
#include "platform/syscalls.h"
#include "tests/support/fake_console.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int16_t kConference = 1;

struct Bbs {
  Bbs() {
    std::string command = std::string(MKBBS_BIN) + " " + dir.path + "/bbs --users 50 >/dev/null";
    if (std::system(command.c_str()) != 0) return;
    main = dir.path + "/bbs/";
    welcome = main + "WELCOME.TXT";
    std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", main.c_str());
    TDBaudRate = 0;
    UIInitialize();
    TBInitialize();
    TBUsers_Dat.Read(1);
    from.assign(TBUsers_Dat.Data.Name, strnlen(TBUsers_Dat.Data.Name, sizeof TBUsers_Dat.Data.Name));
    TBUsers_Dat.Read(2);
    to.assign(TBUsers_Dat.Data.Name, strnlen(TBUsers_Dat.Data.Name, sizeof TBUsers_Dat.Data.Name));
    FSFILE *file = fsopen(welcome.c_str(), "rt", SH_DENYNO);
    if (!file) return;
    std::vector<char> buffer(MessageBufferSize);
    int32_t length = BuildMessageText(file, buffer.data());
    fsclose(file);
    text.assign(buffer.data(), static_cast<size_t>(length));
    ok = true;
  }
  TempDir dir;
  FakeConsole console;
  std::string main, welcome, from, to, text;
  bool ok = false;
};

Bbs &TheBbs() {
  static Bbs bbs;
  return bbs;
}

int32_t HighMessageNumber() {
  TBMconf_Dat.Open();
  TBMconf_Dat.Read(kConference);
  int32_t high = TBMconf_Dat.Data.HighMessageNumber;
  TBMconf_Dat.Close();
  return high;
}

// The posting's system calls and nothing else: plain opens, OFD locks, positioned
// transfers, in AddMessage's order, on the same files (the user files and indexes kept
// open for the run, as TBInitialize keeps them).
struct PostingFloor {
  explicit PostingFloor(const Bbs &bbs) {
    std::string mwork = bbs.main + "MWORK/";
    mconf = mwork + "MCONF.DAT";
    texts = mwork + "M0001.TXT";
    headers = mwork + "M0001.HDR";
    sysdat1 = bbs.main + "SYSDAT1.DAT";
    users = Open(mwork + "USERS.DAT");
    spm = Open(mwork + "USERS.SPM");
    index = Open(mwork + "USERS.IDX");
    from_slots = SlotsRead(bbs.from, from_user);
    to_slots = SlotsRead(bbs.to, to_user);
    spm_record = UsersSpmRecord(static_cast<uint16_t>(to_user), kConference, TBNumberOfMessageAreas);
  }
  ~PostingFloor() {
    close(users);
    close(spm);
    close(index);
  }

  static int Open(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
  }
  static void Lock(int fd, off_t start, off_t length, short type = F_WRLCK) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) std::abort();
  }
  static void Unlock(int fd, off_t start, off_t length) { Lock(fd, start, length, F_UNLCK); }
  static off_t Size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) std::abort();
    return st.st_size;
  }
  template <typename T>
  static void ReadChangeWrite(int fd, off_t offset, T &record, void (*change)(T &)) {
    Lock(fd, offset, sizeof record);
    if (pread(fd, &record, sizeof record, offset) != static_cast<ssize_t>(sizeof record)) std::abort();
    change(record);
    if (pwrite(fd, &record, sizeof record, offset) != static_cast<ssize_t>(sizeof record)) std::abort();
    Unlock(fd, offset, sizeof record);
  }
  static void Append(const std::string &path, const void *bytes, size_t length) {
    int fd = Open(path);
    off_t end = Size(fd);
    Lock(fd, end, static_cast<off_t>(length));
    if (pwrite(fd, bytes, length, end) != static_cast<ssize_t>(length)) std::abort();
    Unlock(fd, end, static_cast<off_t>(length));
    close(fd);
  }
  // The slots USERS.IDX's search reads for name (counted through the file layer), from
  // its home slot on; user gets the number it finds.
  static std::vector<off_t> SlotsRead(const std::string &name, int32_t &user) {
    int64_t before = PlatformCallCount(PlatformCall::Pread);
    if (TBUsers_Idx.Search(name.c_str()) == 0) std::abort();
    user = TBUsers_Idx.Data.UserNumber;
    std::vector<off_t> slots;
    int32_t slot = IndexHomeSlot(name.c_str());
    for (int64_t n = PlatformCallCount(PlatformCall::Pread) - before; n > 0; --n) {
      slots.push_back(static_cast<off_t>(slot - 1) * static_cast<off_t>(sizeof(USERSINDEX)));
      slot = slot == kIndexSlots ? 1 : slot + 1;
    }
    return slots;
  }
  // A text file read a line at a time, each read a whole-file operation: the size, a lock
  // of all of it (shared: the file is open for reading), the read, the unlock.
  static void ReadLines(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    char chunk[255];
    for (off_t at = 0;;) {
      off_t size = Size(fd);
      Lock(fd, 0, size, F_RDLCK);
      ssize_t n = pread(fd, chunk, sizeof chunk - 1, at);
      Unlock(fd, 0, size);
      if (n <= 0) break;
      const void *end = std::memchr(chunk, '\n', static_cast<size_t>(n));
      at += end ? static_cast<const char *>(end) - chunk + 1 : n;
    }
    close(fd);
  }
  void SearchSlots(const std::vector<off_t> &slots) {
    USERSINDEX entry;
    for (off_t offset : slots) {
      Lock(index, offset, sizeof entry);
      if (pread(index, &entry, sizeof entry, offset) != static_cast<ssize_t>(sizeof entry)) std::abort();
      Unlock(index, offset, sizeof entry);
    }
  }

  void Post(const std::string &from, const std::string &to, const std::string &text) {
    const off_t record_start = static_cast<off_t>(kConference - 1) * static_cast<off_t>(sizeof(MCONFDATA));
    int conferences = Open(mconf);
    if (Size(conferences) < record_start + static_cast<off_t>(sizeof(MCONFDATA))) std::abort();
    Lock(conferences, record_start, sizeof(MCONFDATA));
    int text_file = Open(texts);
    off_t text_offset = Size(text_file);
    Lock(text_file, text_offset, static_cast<off_t>(text.size()));
    if (pwrite(text_file, text.data(), text.size(), text_offset) != static_cast<ssize_t>(text.size())) std::abort();
    Unlock(text_file, text_offset, static_cast<off_t>(text.size()));
    close(text_file);
    MCONFDATA conference;
    if (pread(conferences, &conference, sizeof conference, record_start) != sizeof conference) std::abort();
    conference.HighMessageNumber += 1;
    if (pwrite(conferences, &conference, sizeof conference, record_start) != sizeof conference) std::abort();
    MHDRDATA header{};
    header.TextOffset = static_cast<int32_t>(text_offset);
    header.TextLength = static_cast<int32_t>(text.size());
    header.MessageNumber = conference.HighMessageNumber;
    std::snprintf(header.From, sizeof header.From, "%s", from.c_str());
    std::snprintf(header.To, sizeof header.To, "%s", to.c_str());
    Append(headers, &header, sizeof header);
    Unlock(conferences, record_start, sizeof(MCONFDATA));
    close(conferences);

    SearchSlots(from_slots);
    Size(users);
    USERSDATA user;
    ReadChangeWrite<USERSDATA>(users, static_cast<off_t>(from_user - 1) * static_cast<off_t>(sizeof user), user,
                               [](USERSDATA &u) { u.MessagesPosted += 1; });
    SearchSlots(to_slots);
    Size(users);
    USERSSUPMESSAGES waiting;
    ReadChangeWrite<USERSSUPMESSAGES>(spm, static_cast<off_t>(spm_record - 1) * static_cast<off_t>(sizeof waiting),
                                      waiting, [](USERSSUPMESSAGES &w) { w.WaitingMessages += 1; });
    int system = Open(sysdat1);
    Size(system);
    SYSDAT1DATA counts;
    ReadChangeWrite<SYSDAT1DATA>(system, 0, counts, [](SYSDAT1DATA &c) { c.TotalMessages += 1; });
    close(system);
  }

  std::string mconf, texts, headers, sysdat1;
  int users = -1, spm = -1, index = -1;
  std::vector<off_t> from_slots, to_slots;
  int32_t from_user = 0, to_user = 0, spm_record = 0;
};

int64_t FileLayerCalls() {
  int64_t calls = 0;
  for (int call = 0; call < static_cast<int>(PlatformCall::Count); ++call)
    calls += PlatformCallCount(static_cast<PlatformCall>(call));
  return calls;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Argument 0: AddMessage of the text in memory; 1: PostMessage from the text file.
void BM_PostMessage(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be set up");
  bool from_file = state.range(0) == 1;
  PostingFloor floor(bbs);
  int32_t high = HighMessageNumber();
  double post_seconds = 0, floor_seconds = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    int64_t calls_before = FileLayerCalls();
    auto t0 = std::chrono::steady_clock::now();
    if (from_file) PostMessage(bbs.welcome.c_str(), bbs.to.c_str(), bbs.from.c_str(), "Welcome", kConference);
    else
      AddMessage(kConference, bbs.from.c_str(), bbs.to.c_str(), "Welcome", bbs.text.data(),
                 static_cast<int32_t>(bbs.text.size()));
    auto t1 = std::chrono::steady_clock::now();
    calls += FileLayerCalls() - calls_before;
    if (from_file) PostingFloor::ReadLines(bbs.welcome);
    floor.Post(bbs.from, bbs.to, bbs.text);
    auto t2 = std::chrono::steady_clock::now();
    post_seconds += Seconds(t1 - t0);
    floor_seconds += Seconds(t2 - t1);
  }
  // Each posting and each of the floor's raised the conference's number by one.
  if (HighMessageNumber() - high != 2 * static_cast<int32_t>(state.iterations()))
    return state.SkipWithError("not every message was posted");
  double runs = static_cast<double>(state.iterations());
  state.counters["post_us"] = post_seconds * 1e6 / runs;
  state.counters["floor_us"] = floor_seconds * 1e6 / runs;
  state.counters["ratio"] = post_seconds / floor_seconds;
  state.counters["file_layer_calls"] = static_cast<double>(calls) / runs;
  state.counters["text_bytes"] = static_cast<double>(bbs.text.size());
}
BENCHMARK(BM_PostMessage)->ArgName("FromFile")->Arg(0)->Arg(1);

}  // namespace
