// Posting a message on a generated sample BBS: TBAddMessage of the validation's welcome
// text (the text appended, HighMessageNumber raised under the conference's lock, the
// header appended, the sender's and recipient's counters, SYSDAT1.DAT's count), and
// PostMessage, which reads that text from its file first; each beside the same bytes
// appended to two files with bare writes (and the file read with one read). The calls
// through the file layer's system-call table are counted per posting.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/post_message.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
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

// The bytes of one message put in place with nothing else: its text and a header appended.
void BareAppend(const Bbs &bbs, const char *text, size_t length) {
  static const MHDRDATA header{};
  int texts = open((bbs.dir.path + "/bare.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  int headers = open((bbs.dir.path + "/bare.hdr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  bool ok = texts >= 0 && headers >= 0 && write(texts, text, length) == static_cast<ssize_t>(length) &&
            write(headers, &header, sizeof header) == static_cast<ssize_t>(sizeof header);
  if (texts >= 0) close(texts);
  if (headers >= 0) close(headers);
  if (!ok) std::abort();
}

int64_t FileLayerCalls() {
  int64_t calls = 0;
  for (int call = 0; call < static_cast<int>(PlatformCall::Count); ++call)
    calls += PlatformCallCount(static_cast<PlatformCall>(call));
  return calls;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Argument 0: TBAddMessage of the text in memory; 1: PostMessage from the text file.
void BM_PostMessage(benchmark::State &state) {
  Bbs &bbs = TheBbs();
  if (!bbs.ok) return state.SkipWithError("the sample BBS could not be set up");
  bool from_file = state.range(0) == 1;
  int32_t high = HighMessageNumber();
  double post_seconds = 0, bare_seconds = 0;
  int64_t calls = 0;
  std::vector<char> file_text(MessageBufferSize);
  for (auto _ : state) {
    int64_t calls_before = FileLayerCalls();
    auto t0 = std::chrono::steady_clock::now();
    if (from_file)
      PostMessage(bbs.welcome.c_str(), bbs.to.c_str(), bbs.from.c_str(), "Welcome", kConference);
    else
      TBAddMessage(kConference, bbs.from.c_str(), bbs.to.c_str(), "Welcome", bbs.text.data(),
                   static_cast<int32_t>(bbs.text.size()));
    auto t1 = std::chrono::steady_clock::now();
    calls += FileLayerCalls() - calls_before;
    if (from_file) {
      int fd = open(bbs.welcome.c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t n = fd < 0 ? -1 : read(fd, file_text.data(), file_text.size());
      if (fd >= 0) close(fd);
      if (n < 0) std::abort();
      BareAppend(bbs, file_text.data(), static_cast<size_t>(n));
    } else {
      BareAppend(bbs, bbs.text.data(), bbs.text.size());
    }
    auto t2 = std::chrono::steady_clock::now();
    post_seconds += Seconds(t1 - t0);
    bare_seconds += Seconds(t2 - t1);
  }
  if (HighMessageNumber() - high != static_cast<int32_t>(state.iterations()))
    return state.SkipWithError("not every message was posted");
  double runs = static_cast<double>(state.iterations());
  state.counters["post_us"] = post_seconds * 1e6 / runs;
  state.counters["bare_us"] = bare_seconds * 1e6 / runs;
  state.counters["ratio"] = post_seconds / bare_seconds;
  state.counters["file_layer_calls"] = static_cast<double>(calls) / runs;
  state.counters["text_bytes"] = static_cast<double>(bbs.text.size());
}
BENCHMARK(BM_PostMessage)->ArgName("FromFile")->Arg(0)->Arg(1);

}  // namespace
