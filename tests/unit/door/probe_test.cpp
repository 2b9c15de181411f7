// The terminal probes against a scripted terminal on the recorded line: what answers
// count, how long a silent terminal is waited for, typed-ahead bytes, late answers, and a
// caller who hangs up mid-probe.
#include "door/probe.h"

#include <gtest/gtest.h>

#include <string>

#include "door/globals.h"
#include "door/serial.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_line.h"

namespace {

const std::string kAnsiQuery = "\x1b[6n\b \b\b \b\b \b\b \b";
const std::string kRipQuery = "\x1b[!\b \b\b \b\b \b";

// The scripted terminal: once the door has sent `query`, it answers `reply` after
// `delay_ms`.
struct Terminal {
  FakeLine *line = nullptr;
  std::string query, reply;
  int64_t delay_ms = 0;
  int64_t asked_at = -1;
  bool answered = false;
} terminal;

void Answer(FakeClock &clock) {
  Terminal &t = terminal;
  if (t.answered || t.line->sent.size() < t.query.size() ||
      t.line->sent.compare(t.line->sent.size() - t.query.size(), t.query.size(), t.query) != 0) {
    return;
  }
  if (t.asked_at < 0) t.asked_at = clock.Milliseconds();
  if (clock.Milliseconds() - t.asked_at >= t.delay_ms) {
    t.line->Deliver(t.reply);
    t.answered = true;
  }
}

struct Probe : ::testing::Test {
  FakeClock clock;
  FakeLine line;
  void SetUp() override {
    // The recorded line answers that COM1 is a terminal: the FOSSIL-like driver takes it.
    SetCommDevice(1, "/dev/ttyS0");
    ResetDoorGlobals();
    TDBaudRate = 38400;
    TDSerialPort = 1;
    ASSERT_EQ(TDDetectFOSSIL(), 1);
    TDCommOpen(1);
    ASSERT_EQ(CallerPortOpen, 1);
    ResetTerminal();
    clock.on_wait = Answer;
  }
  void TearDown() override {
    TDCommClose();
    SetCommDevice(1, "/dev/ttyS0");
    ResetDoorGlobals();
  }
  void ResetTerminal() {
    terminal = Terminal{};
    terminal.line = &line;
  }
  void Script(const std::string &query, const std::string &reply, int64_t delay_ms = 0) {
    terminal.query = query;
    terminal.reply = reply;
    terminal.delay_ms = delay_ms;
  }
};

}  // namespace

TEST_F(Probe, AnsiAnswersAndTheirWaits) {
  struct {
    int32_t rate;
    std::string typed_ahead, reply;
    int64_t delay_ms;
    int result;
    int64_t elapsed_ms;  // until the probe returns
    std::string left;    // what the next input call would see
  } table[] = {
      // The answer is taken whole: none of it reaches the application.
      {38400, "", "\x1b[12;40R", 0, 1, 1000, ""},
      {38400, "", "\x1b[12;40R", 2500, 1, 3500, ""},
      // Silence: 3 s at 2400 and up, 6 s below.
      {2400, "", "", 0, 0, 3000, ""},
      {1200, "", "", 0, 0, 6000, ""},
      // What the caller typed before is no answer.
      {38400, "\x1b[", "", 0, 0, 3000, ""},
      {38400, "abc", "\x1b[1;1R", 0, 1, 1000, ""},
      // Anything but ESC first says no; the rest stays for the next input call.
      {38400, "", "hello", 0, 0, 0, "ello"},
      // A late answer also stays.
      {9600, "", "\x1b[5;5R", 4000, 0, 3000, ""},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.rate);
    SCOPED_TRACE(row.reply);
    TDBaudRate = row.rate;
    line.Sent().clear();
    line.incoming.clear();
    line.Deliver(row.typed_ahead);
    Script(kAnsiQuery, row.reply, row.delay_ms);
    int64_t start = clock.Milliseconds();
    EXPECT_EQ(TDDetectANSI(), row.result);
    // An answer arrives during one of the wait's 10 ms looks at the line.
    EXPECT_NEAR(clock.Milliseconds() - start, row.elapsed_ms, 10);
    EXPECT_EQ(line.Sent(), kAnsiQuery);
    std::string left(line.incoming.begin(), line.incoming.end());
    EXPECT_EQ(left, row.left);
    ResetTerminal();
  }
}

TEST_F(Probe, LateAnswerIsLeftForTheNextInputCall) {
  TDBaudRate = 9600;
  Script(kAnsiQuery, "\x1b[5;5R", 4000);
  EXPECT_EQ(TDDetectANSI(), 0);
  clock.Advance(2000);
  clock.WaitForInput(0);  // the terminal's late answer arrives
  EXPECT_EQ(TDCommKeyPressed(), 1);
  EXPECT_EQ(TDCommGetch(), 27);
}

TEST_F(Probe, RipScripAnswers) {
  struct {
    std::string reply;
    int result;
  } table[] = {{"RIPSCRIP015400", 1}, {"\x1b[0;0R", 0}, {"", 0}};
  for (const auto &row : table) {
    line.Sent().clear();
    line.incoming.clear();
    Script(kRipQuery, row.reply);
    EXPECT_EQ(TDDetectRIPScrip(), row.result) << row.reply;
    EXPECT_EQ(line.Sent(), kRipQuery);
    if (row.result) {
      EXPECT_TRUE(line.incoming.empty());
    }
    ResetTerminal();
  }
}

TEST_F(Probe, LocalModeSendsNothing) {
  TDBaudRate = 0;
  EXPECT_EQ(TDDetectANSI(), 1);
  EXPECT_EQ(TDDetectRIPScrip(), 0);
  EXPECT_EQ(line.Sent(), "");
  EXPECT_EQ(clock.waited_ms, 0);
}

TEST_F(Probe, WaitModemByteReturnsTheNextByteOrGivesUp) {
  EXPECT_EQ(WaitModemByte(0), -1) << "at least one look, no wait";
  line.Deliver("\xff");
  EXPECT_EQ(WaitModemByte(0), 0xFF);
  int64_t start = clock.Milliseconds();
  EXPECT_EQ(WaitModemByte(2), -1);
  EXPECT_EQ(clock.Milliseconds() - start, 2000);
}

TEST_F(Probe, ACallerWhoHangsUpDuringAProbeEndsTheProgramNormally) {
  line.carrier_lost_at = clock.Milliseconds() + 1500;
  EXPECT_EXIT(TDDetectANSI(), ::testing::ExitedWithCode(0), "");
}
