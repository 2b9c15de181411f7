// A report written under failing system calls: a new file, an existing one overwritten
// and one appended to, with the Nth call of each kind the writing makes failing (once,
// and from then on) with EIO, ENOSPC, EINTR or EAGAIN, or moving a few bytes. Each run
// either writes the whole report and says nothing, or tells the sysop; an appended
// report keeps its old lines, a failure from then on leaves only whole lines, and a new
// report that could not be written is removed again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/report.h"
#include "app/state.h"
#include "platform/syscalls.h"
#include "tests/unit/app/app_fixture.h"

namespace {
constexpr int Enter = 13;
constexpr int kCalls = static_cast<int>(PlatformCall::Count);

// More lines than stdio's buffer holds, so that a transfer also happens mid-report.
constexpr int kUsers = 60;

struct Fault {
  const char *name;
  int error;  // 0: a transfer of at most 7 bytes
};
constexpr Fault kFaults[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"short", 0}};

class ReportFaults : public AppTest {
 protected:
  void SetUp() override {
    std::vector<USERSDATA> users;
    for (int u = 1; u <= kUsers; ++u)
      users.push_back(MakeUser({.name = "Reported User " + std::to_string(u), .phone = "555-0100", .level = 10}));
    WriteUsers(users);
    for (int u = 1; u <= kUsers; ++u) {
      TBUsers_Dat.Read(u);
      records.push_back(TBUsers_Dat.Data);
    }
  }

  struct Run {
    bool claimed;  // every step returned success
    bool told;     // a file error was shown
  };

  // The dialogue, the lines and the close, with the fault planned after the keys are
  // typed. The two spare Enters answer an error's wait and end a name asked again.
  Run Write(const std::string &answer, PlatformCall call, int nth, const Fault &fault, bool persistent) {
    console.keys.clear();
    console.presented.clear();
    console.Type(path + "\r" + answer);
    console.Type({Enter, Enter});
    PlatformClearFaults();
    if (call != PlatformCall::Count) {
      int times = persistent ? 1000 : 1;
      if (fault.error) PlatformFailCall(call, nth, fault.error, times);
      else PlatformShortCall(call, nth, 7, times);
    }
    bool claimed = OpenReportFile(ReportFile);
    for (int u = 1; claimed && u <= kUsers; ++u) {
      TBUsers_Dat.Data = records[static_cast<size_t>(u - 1)];
      CurrentUser = static_cast<int16_t>(u);
      claimed = WriteReportLine(ReportFile, false) == ScreenSearchForward;
    }
    claimed = CloseReportFile(ReportFile) && claimed;
    counts.clear();
    for (int k = 0; k < kCalls; ++k) counts.push_back(PlatformCallCount(static_cast<PlatformCall>(k)));
    PlatformClearFaults();
    return {claimed,
            PresentedWith("Cannot open " + path) != nullptr || PresentedWith("Cannot write " + path) != nullptr};
  }

  std::string Contents() { return temp.Exists("r.txt") ? temp.Read("r.txt") : std::string(); }

  // Every kind of fault at every call of a clean run; old is the file before (empty:
  // none), answer the keys for the existing-file question.
  void Sweep(const std::string &old, const std::string &answer) {
    auto seed = [&] {
      std::filesystem::remove(path);
      if (!old.empty()) temp.Write("r.txt", old);
    };
    seed();
    Run clean = Write(answer, PlatformCall::Count, 0, {}, false);
    ASSERT_TRUE(clean.claimed && !clean.told);
    std::string whole = Contents();
    std::vector<int64_t> clean_counts = counts;
    ASSERT_EQ(whole.rfind(answer == "a" ? old : "Number ", 0), 0u);
    ASSERT_GT(whole.size(), 8192u + old.size());

    std::vector<std::string> problems;
    for (int k = 0; k < kCalls; ++k) {
      PlatformCall call = static_cast<PlatformCall>(k);
      for (const Fault &fault : kFaults) {
        if (fault.error == 0 && call != PlatformCall::Pwrite) continue;
        for (bool persistent : {false, true}) {
          for (int nth = 1; nth <= clean_counts[static_cast<size_t>(k)]; ++nth) {
            seed();
            Run run = Write(answer, call, nth, fault, persistent);
            std::string now = Contents(), problem;
            bool prefix = whole.compare(0, now.size(), now) == 0;
            if (run.claimed && now != whole)
              problem = "success claimed for " + std::to_string(now.size()) + " of " + std::to_string(whole.size()) +
                        " bytes";
            else if (run.claimed && run.told) problem = "an error shown and success returned";
            else if (!run.claimed && !run.told) problem = "a failure not told";
            else if (answer == "a" && now.rfind(old, 0) != 0) problem = "the old report is not kept";
            else if (old.empty() && !run.claimed && call != PlatformCall::Unlink && temp.Exists("r.txt"))
              problem = "the new report that could not be written is left";
            else if (!run.claimed && persistent && now != old && !(prefix && (now.empty() || now.back() == '\n')))
              problem = "not whole lines of the report";
            if (!problem.empty())
              problems.push_back(std::string(PlatformCallName(call)) + " #" + std::to_string(nth) + " " + fault.name +
                                 (persistent ? " from then on: " : " once: ") + problem);
          }
        }
      }
    }
    for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  }

  std::vector<USERSDATA> records;
  std::vector<int64_t> counts;
  std::string path = dir + "r.txt";
};
}  // namespace

TEST_F(ReportFaults, ANewReport) { Sweep("", ""); }

TEST_F(ReportFaults, AnExistingReportOverwritten) { Sweep("an older report\r\n", "o"); }

TEST_F(ReportFaults, AnExistingReportAppendedTo) { Sweep("an older report\r\n", "a"); }
