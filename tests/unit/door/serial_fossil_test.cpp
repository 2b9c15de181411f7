// The serial operations on the FOSSIL-like back end, over the recorded line and the fake
// clock: local mode, opening, rate codes, bytes both ways, a caller holding XOFF while
// hanging up, modem string timing and hanging up with modems that do and do not obey DTR.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/fossil.h"
#include "door/globals.h"
#include "door/serial.h"
#include "platform/stdout.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

// The caller logged on now, with the sysop's console scripted: a wait on held output
// checks the time limit and the sysop's keys, and a log-on at midnight would have used up
// the time (the process ending in the middle of a test, on the real console).
struct SerialFossil : ::testing::Test {
  // Members are built in this order and destroyed in reverse, so the fake clock is in place before
  // the console and the line and outlives both.
  FakeClock clock;
  FakeConsole console;
  FakeLine line;
  void SetUp() override {
    // Globals outlive a test, so the reset comes first and the values below are laid on top of it;
    // a reset after them could wipe them out.
    ResetDoorGlobals();
    PlatformDateTime now = clock.Now();
    timeonh = now.hour;
    timeonm = now.minute;
    timeons = now.second;
    // Any rate other than 0 makes this a caller on a line; the local-mode test puts 0 here to get
    // the opposite.
    TDBaudRate = 38400;
    TDSerialPort = 1;
    TDFOSSIL = 1;
    SetCommDevice(1, "/dev/ttyS0");
  }
  void TearDown() override {
    // The port is closed while the globals still describe it, hence before the reset. Closing a
    // port that is already closed does nothing, so tests may close it themselves.
    TDCommClose();
    ResetDoorGlobals();
  }
  // Opens COM1 on the fake line, which answers that the device is a terminal.
  void OpenOnTerminal() {
    SetCommDevice(1, "/dev/ttyS0");
    TDCommOpen(1);
    // A fatal assertion inside a helper returns from the helper alone; the calling test still runs
    // on after a failure here.
    ASSERT_EQ(CallerPortOpen, 1);
  }
};

}  // namespace

TEST_F(SerialFossil, LocalModeSendsNothingAndAlwaysHasCarrier) {
  // Rate 0 selects local mode, so the open must leave the line alone although port 1 has a device.
  TDBaudRate = 0;
  TDCommOpen(1);
  EXPECT_EQ(CallerPortOpen, 0);
  EXPECT_EQ(line.opens, 0);
  EXPECT_EQ(TDCommIsCarrier(), 1);
  EXPECT_EQ(TDCommKeyPressed(), 0);
  EXPECT_EQ(TDCommGetch(), 0);
  TDCommPuts("hello");
  TDCommModemString("ATZ^M~");
  TDHangUp();
  EXPECT_EQ(line.Sent(), "");
  EXPECT_EQ(line.dtr_changes, "");
  // On an open line the same modem string takes 700 ms; local mode has to skip its pauses and
  // those of the hang-up too.
  EXPECT_EQ(clock.waited_ms, 0);
}

TEST_F(SerialFossil, OpensOnlyPortsOneToFourAndOnlyOnce) {
  // The values lie just outside the range 1 to 4 on both sides, with a negative one for the signed
  // parameter.
  for (int16_t port : {0, 5, -1}) {
    TDCommOpen(port);
    EXPECT_EQ(CallerPortOpen, 0) << port;
  }
  OpenOnTerminal();
  TDCommOpen(1);
  EXPECT_EQ(line.opens, 1);
  EXPECT_EQ(line.path, CommDevicePath(1));
  // Function 0Fh with 3: XON/XOFF and CTS/RTS on transmit, no XON/XOFF on receive.
  EXPECT_TRUE(line.cts_rts);
  EXPECT_TRUE(line.xon_transmit);
  EXPECT_FALSE(line.xon_receive);
  TDCommClose();
  EXPECT_EQ(CallerPortOpen, 0);
  EXPECT_EQ(line.closes, 1);
  EXPECT_EQ(line.dtr_changes, "") << "closing leaves DTR up for the BBS";
  TDCommClose();
  EXPECT_EQ(line.closes, 1);
}

TEST_F(SerialFossil, RateCodesAndTheRatesTheySet) {
  struct {
    int32_t rate;
    // Code 0 marks a rate that has no code, so 57600 is refused even though it is a common rate.
    uint8_t code;
  } table[] = {{300, 0x43},   {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3},
               {19200, 0x03}, {38400, 0x23}, {57600, 0},   {33600, 0},   {110, 0}};
  OpenOnTerminal();
  for (const auto &row : table) {
    EXPECT_EQ(FossilRateCode(row.rate), row.code) << row.rate;
    // The marker -1 is no rate, so finding it afterwards proves that the line was not called: 2400
    // replaces it, while 33600 leaves it standing.
    line.speed = -1;
    TDCommSetBaudRate(row.rate);
    EXPECT_EQ(line.speed, row.code ? row.rate : -1) << "unlisted rates make no call: " << row.rate;
  }
  line.speed = -1;
  TDCommSetBaudRate(0);
  EXPECT_EQ(line.speed, -1);
  TDCommSetPort(2400, 8, 0, 1);
  EXPECT_EQ(line.speed, 2400);
}

TEST_F(SerialFossil, BytesBothWaysAndTheCarrier) {
  OpenOnTerminal();
  EXPECT_EQ(TDCommKeyPressed(), 0);
  // The length is given because the text holds a NUL, at which a C string would end. Neither 0xFF
  // nor 0 may be taken for the end of input, so TDCommKeyPressed has to decide when to stop.
  line.Deliver(std::string("a\xff\0", 3));
  std::string got;
  while (TDCommKeyPressed()) got += static_cast<char>(TDCommGetch());
  EXPECT_EQ(got, std::string("a\xff\0", 3));
  // 0x141 loses its high byte 0x01 and leaves 0x41, the 'A' at the head of the expected text.
  TDCommPutch(0x141);  // the low byte
  TDCommPuts("\x1b[0m\xfe");
  // Sent() accounts for bytes still waiting in the output block, whereas the sent field, which the
  // block test reads, shows what has already gone out.
  EXPECT_EQ(line.Sent(), "A\x1b[0m\xfe");
  EXPECT_EQ(TDCommIsCarrier(), 1);
  line.carrier = false;
  // Looking for input makes the carrier be read afresh. No time passes on the fake clock here, so
  // without this call the earlier reading of 1 could still stand.
  EXPECT_EQ(TDCommKeyPressed(), 0);
  EXPECT_EQ(TDCommIsCarrier(), 0);
  EXPECT_EQ(TDCommGetch(), 0) << "a receive error reads as 0, it does not wait";
  TDCommPuts("gone");
  EXPECT_EQ(line.Sent(), "A\x1b[0m\xfe");
}

TEST_F(SerialFossil, OutputWaitsInItsBlockUntilTheDoorLooksForInputOrPauses) {
  OpenOnTerminal();
  struct {
    const char *when;
    // Plain function pointers suffice because the lambdas capture nothing; they reach the clock
    // through Clock() instead of the fixture.
    void (*act)();
  } table[] = {
      {"a look for input", [] { TDCommKeyPressed(); }}, {"a read", [] { TDCommGetch(); }},
      {"a delay", [] { Clock().DelayMs(1); }},          {"an idle wait", [] { Clock().WaitForInput(1); }},
      {"a change of DTR", [] { TDCommSetDTR(1); }},     {"a change of rate", [] { TDCommSetBaudRate(2400); }},
      {"an explicit send", [] { SendCallerOutput(); }}, {"the close", [] { TDCommClose(); }},
  };
  // The row with the close has to stay last, since the rows before it need the port open; that is
  // also why the port is opened again after the loop.
  for (const auto &row : table) {
    line.sent.clear();
    line.Deliver("k");  // for the read
    TDCommPuts("abc");
    // The field is read directly, as Sent() would bring the waiting bytes out and hide the very
    // delay being tested.
    EXPECT_EQ(line.sent, "") << row.when;
    row.act();
    EXPECT_EQ(line.sent, "abc") << row.when;
  }
  OpenOnTerminal();
  line.sent.clear();
  // The block holds 4096 bytes: 4095 stay put and the next one fills it.
  TDCommPuts(std::string(4095, 'x').c_str());
  EXPECT_EQ(line.sent, "");
  TDCommPutch('y');
  EXPECT_EQ(line.sent, std::string(4095, 'x') + "y") << "a full block goes at once";
  line.sent.clear();
  TDCommPutch('a');
  // Advance moves the time without being a wait by the door; a wait would itself send the block,
  // as the delay row shows.
  clock.Advance(50);
  std::string more(62, 'b');
  TDCommPuts(more.c_str());
  // One 'a' and 62 'b' make 63 bytes, which stay although the first has waited 50 ms; the 'c' is
  // the 64th.
  EXPECT_EQ(line.sent, "");
  TDCommPutch('c');
  EXPECT_EQ(line.sent, "a" + more + "c") << "a block whose first byte has waited 50 ms goes by its 64th";
}

TEST_F(SerialFossil, TheCarrierReadingStandsAFewMillisecondsWhileOutputFlows) {
  OpenOnTerminal();
  struct {
    const char *then;
    // The clock is handed in because a lambda that captures the fixture could not become a
    // function pointer.
    void (*act)(FakeClock &);
  } table[] = {
      {"5 ms and 64 bytes later",
       [](FakeClock &c) {
         // With the 4 ms already gone, the reading is now 9 ms old; the 63 bytes after the first
         // 'a' bring the count to 64.
         c.Advance(5);
         TDCommPuts(std::string(63, 'a').c_str());
       }},
      {"after a look for input", [](FakeClock &) { TDCommKeyPressed(); }},
      {"after a wait", [](FakeClock &) { Clock().WaitForInput(0); }},
  };
  for (const auto &row : table) {
    line.carrier = true;
    // Restoring the carrier is not enough, since the row before left a reading of 0; the look for
    // input replaces it.
    TDCommKeyPressed();
    EXPECT_EQ(TDCommIsCarrier(), 1) << row.then;
    TDCommPutch('a');
    line.carrier = false;
    clock.Advance(4);
    EXPECT_EQ(TDCommIsCarrier(), 1) << row.then;
    row.act(clock);
    EXPECT_EQ(TDCommIsCarrier(), 0) << row.then;
  }
}

TEST_F(SerialFossil, AnXoffNeverReleasedEndsWhenTheCarrierDrops) {
  OpenOnTerminal();
  line.output_held = true;
  line.carrier_lost_at = 5000;
  TDCommPuts("held");
  // Four bytes are far from filling the block, so the clock is checked after Sent(), by which time
  // they have met the held line and been given up.
  EXPECT_EQ(line.Sent(), "");
  EXPECT_GE(clock.Milliseconds(), 5000);
  EXPECT_LT(clock.Milliseconds(), 5100) << "each byte gives up at once once the carrier is gone";
}

TEST_F(SerialFossil, ModemStringEscapesAndPauses) {
  struct {
    const char *text;
    std::string sent;
    // A byte takes 50 ms, '~' pauses 500 ms, and '^' turns the next character into its control
    // code: '^M' is 0x0D and '^^' is 0x1E. "ATZ^M~" sends four bytes at 0, 50, 100 and 150.
    std::vector<int64_t> sent_at;
    // Four bytes and a '~' give 4 * 50 + 500 = 700. A '^' with nothing after it sends nothing but
    // still costs 50 ms, so "AT^" takes 150.
    int64_t total_ms;
  } table[] = {
      {"ATZ^M~", "ATZ\r", {0, 50, 100, 150}, 700},
      {"~AT", "AT", {500, 550}, 600},
      {"AT^", "AT", {0, 50}, 150},
      {"^^^@", std::string("\x1e\0", 2), {0, 50}, 100},
      {"", "", {}, 0},
  };
  OpenOnTerminal();
  for (const auto &row : table) {
    // Sent() gives a reference, so this empties the record of the line itself and the next row
    // starts from nothing.
    line.Sent().clear();
    line.sent_at.clear();
    int64_t start = clock.Milliseconds();
    TDCommModemString(row.text);
    EXPECT_EQ(line.Sent(), row.sent) << row.text;
    std::vector<int64_t> at;
    // The clock runs on from row to row, so the times are compared relative to the start of this
    // string.
    for (int64_t t : line.sent_at) at.push_back(t - start);
    EXPECT_EQ(at, row.sent_at) << row.text;
    EXPECT_EQ(clock.Milliseconds() - start, row.total_ms) << row.text;
  }
}

TEST_F(SerialFossil, HangUpWithAModemThatDropsTheLineOnDtr) {
  OpenOnTerminal();
  line.drops_carrier_on_dtr = true;
  line.carrier_drop_ms = 300;
  TDHangUp();
  // DTR goes down and comes up again, so the port is not left with it low after the hang-up.
  EXPECT_EQ(line.dtr_changes, "01");
  EXPECT_FALSE(line.carrier);
  EXPECT_EQ(line.Sent(), "") << "no modem command when DTR did it";
  EXPECT_GE(clock.Milliseconds(), 300);
  // The hang-up ends soon after the carrier falls at 300 ms instead of sitting out its ten
  // seconds; 20 ms are allowed for the steps in which it looks.
  EXPECT_LE(clock.Milliseconds(), 320);
}

TEST_F(SerialFossil, HangUpWithAModemThatIgnoresDtr) {
  OpenOnTerminal();
  line.hang_up_command = "ATH0\r";
  TDHangUp();
  EXPECT_EQ(line.dtr_changes, "01");
  EXPECT_EQ(line.Sent(), "+++ATH0\r");
  EXPECT_FALSE(line.carrier);
  // Ten seconds for DTR, then 1.5 s, "+++", 1.5 s and "ATH0" CR at 50 ms a byte; the last
  // byte's 50 ms pass before the carrier is looked at again.
  EXPECT_GE(line.sent_at[0], 10000);
  EXPECT_LE(line.sent_at[0], 10000 + 10 + 1500);
  // Index 2 is the last '+' and index 3 the 'A': 50 ms for the byte and then the 1500 ms pause.
  EXPECT_EQ(line.sent_at[3] - line.sent_at[2], 1500 + 50);
  EXPECT_EQ(clock.Milliseconds() - line.sent_at.back(), 50);
}

TEST_F(SerialFossil, HangUpGivesUpAfterTenSecondsAgainWhenTheModemKeepsTheLine) {
  OpenOnTerminal();
  TDHangUp();
  EXPECT_EQ(line.Sent(), "+++ATH0\r");
  EXPECT_TRUE(line.carrier);
  EXPECT_EQ(line.dtr_changes, "01");
  // The middle 3400 ms are two pauses of 1500 and eight bytes, "+++" and "ATH0" with CR, at 50 ms
  // each.
  EXPECT_GE(clock.Milliseconds(), 10000 + 3400 + 10000);
  EXPECT_LE(clock.Milliseconds(), 10000 + 3400 + 10000 + 30);
}

TEST_F(SerialFossil, HangUpWithoutCarrierDoesNothing) {
  OpenOnTerminal();
  line.carrier = false;
  TDHangUp();
  EXPECT_EQ(line.dtr_changes, "");
  EXPECT_EQ(clock.waited_ms, 0);
}

namespace {
// Start-up errors go to standard output; the death tests watch standard error, with the
// lead byte and the bells made visible.
void VisibleToStderr(const char *text, size_t length) {
  std::string shown;
  for (size_t i = 0; i < length; ++i) {
    // Where char is signed, 0xFE would be read as -2 and never equal the constant below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    shown += c == 0xFE ? std::string("<FE>") : c == 7 ? std::string("<BEL>") : std::string(1, static_cast<char>(c));
  }
  ssize_t ignored = write(2, shown.data(), shown.size());
  (void)ignored;
}
}  // namespace

TEST_F(SerialFossil, DetectsTheFossilLikeDriverOnTerminalsOnly) {
  struct {
    int16_t port;
    LineDeviceKind kind;
    int16_t fossil;
  } table[] = {
      {1, LineDeviceKind::Terminal, 1}, {1, LineDeviceKind::Stream, 0},   {1, LineDeviceKind::Missing, 0},
      {1, LineDeviceKind::Unusable, 0}, {0, LineDeviceKind::Terminal, 0},
  };
  for (const auto &row : table) {
    TDSerialPort = row.port;
    line.device_kind = row.kind;
    EXPECT_EQ(TDDetectFOSSIL(), row.fossil) << static_cast<int>(row.kind);
    // The answer is also left in TDFOSSIL.
    EXPECT_EQ(TDFOSSIL, row.fossil);
  }
}

TEST_F(SerialFossil, AMissingOrUnusableDeviceIsAStartUpError) {
  SetCommDevice(1, "/dev/ttyS9");
  line.device_kind = LineDeviceKind::Missing;
  // The statement runs in a child process, so neither the sink nor the exit touches this one. The
  // extra parentheses keep the comma expression a single macro argument.
  EXPECT_EXIT((SetStdOutSink(VisibleToStderr), TDCommOpen(1)), ::testing::ExitedWithCode(1),
              "^<FE> ERROR: COM1 device /dev/ttyS9 not found!<BEL><BEL>\n$");
  line.device_kind = LineDeviceKind::Unusable;
  EXPECT_EXIT((SetStdOutSink(VisibleToStderr), TDCommOpen(1)), ::testing::ExitedWithCode(1),
              "^<FE> ERROR: COM1 device /dev/ttyS9 is not a serial line!<BEL><BEL>\n$");
  // The kind must be a terminal again, or the message about the device would come in place of the
  // one for a failed open.
  line.device_kind = LineDeviceKind::Terminal;
  line.open_result = LineOpenResult::Failed;
  EXPECT_EXIT((SetStdOutSink(VisibleToStderr), TDCommOpen(1)), ::testing::ExitedWithCode(1),
              "^<FE> ERROR: Unable to open COM1 device /dev/ttyS9!<BEL><BEL>\n$");
}

TEST_F(SerialFossil, DevicePathsAreKeptWithinTheirField) {
  EXPECT_STREQ(CommDevicePath(2), "/dev/ttyS1");
  std::string longest(400, 'x');
  SetCommDevice(2, longest.c_str());
  // One place of the field is kept for the terminating NUL, so 400 characters are cut to
  // kCommDevicePathSize - 1.
  EXPECT_EQ(std::string(CommDevicePath(2)), longest.substr(0, kCommDevicePathSize - 1));
  SetCommDevice(5, "/dev/null");
  EXPECT_STREQ(CommDevicePath(5), "");
  // SetUp sets the path of port 1 alone, so port 2 is put back by hand for the tests that follow.
  SetCommDevice(2, "/dev/ttyS1");
}
