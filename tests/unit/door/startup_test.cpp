// TDInitialize from the command line to the painted screen, and the exit routine: the
// port opened at the locked rate, the IRQ argument, the first name, the start time; the
// colour reset, the second's wait, the port closed with DTR up, the screen cleared.
// TDInitialize arms the exit routine for good, so each start runs in a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/output.h"
#include "door/serial.h"
#include "door/startup.h"
#include "door/ui.h"
#include "startup_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

// COM1's device: the FakeLine answers that it is a terminal, so the tty driver is taken
// for the FOSSIL driver, and takes the bytes itself.
constexpr char kCom1[] = "/dev/ttyS7";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorGlobals();
    TDDoorName[0] = '\0';
  }
  // The configuration (locked rate given) and a TRIBBS.SYS of a remote caller on port.
  void Files(int port, int32_t rate, const std::string &name, const std::string &locked = "38400") {
    config =
        dir.Write("door.cfg",
                  JoinLines({"TRIBBS", dir.path, "Fern Hollow BBS", "Sam", locked, "", std::string("COM1=") + kCom1}));
    dir.Write("TRIBBS.SYS", JoinLines({"1", name, "", "100", "", "Y", "45", "555-0100", "", "", "1",
                                       std::to_string(port), std::to_string(rate), "", "", "", "", "", "alias"}));
  }
  // Runs TDInitialize in a child with the given second argument; the child reports
  // through report on its standard output.
  ChildResult Start(const char *second, const std::function<void()> &report) {
    return RunInChild([&] {
      FakeClock clock({2026, 12, 22, 13, 14, 15});
      FakeConsole console;
      FakeLine line;
      std::vector<std::string> args = {"fernwick", config};
      if (second) args.emplace_back(second);
      std::vector<char *> argv;
      for (std::string &arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      TDInitialize(static_cast<int>(args.size()), argv.data());
      SetStdOutSink(nullptr);
      report();
      fflush(stdout);
      _exit(98);  // no exit routines: the fakes end with this child
    });
  }
  TempDir dir;
  std::string config;
};

TEST_F(StartupTest, RemoteCallerOpensTheLockedPortAndPaintsTheScreen) {
  Files(1, 9600, "JOHN Q SMITH");
  ChildResult result = Start(nullptr, [] {
    auto &line = static_cast<FakeLine &>(Line());
    const Frame &screen = LocalScreen();
    bool window_blank = true;
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) {
        window_blank &= screen.Character(row, column) == ' ' && screen.Attribute(row, column) == 7;
      }
    }
    printf("first=%s fossil=%d open=%d path=%s speed=%d time=%02d:%02d:%02d blank=%d status=%d", TDUserFirstName,
           TDFOSSIL, line.open, line.path.c_str(), line.speed, timeonh, timeonm, timeons, window_blank,
           screen.RowText(24).find("JOHN Q SMITH") != std::string::npos ||
               screen.RowText(25).find("JOHN Q SMITH") != std::string::npos);
  });
  EXPECT_EQ(result.status, 98) << result.output;
  EXPECT_EQ(result.output,
            std::string("first=JOHN fossil=1 open=1 path=") + kCom1 + " speed=38400 time=13:14:15 blank=1 status=1");
}

TEST_F(StartupTest, WithoutALockedRateThePortRunsAtTheCallersRate) {
  Files(1, 9600, "Ann", "0");
  ChildResult result = Start("7", [] {
    printf("first=%s speed=%d irq=%d", TDUserFirstName, static_cast<FakeLine &>(Line()).speed, TDNonStandardIRQ);
  });
  // With the FOSSIL-like driver present the IRQ argument is not read.
  EXPECT_EQ(result.output, "first=Ann speed=9600 irq=0");
}

TEST_F(StartupTest, IrqArgumentWithoutAFossilDriver) {
  struct Case {
    const char *argument;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"5", 98, "irq=5"},
      {"0", 98, "irq=0"},
      {"15", 98, "irq=15"},
      {"16", 1, "\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n"},
      {"-1", 1, "\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n"},
  };
  // Port 0: no device, so no FOSSIL-like driver either.
  Files(0, 0, "Bo");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    ChildResult result = Start(c.argument, [] { printf("irq=%d", TDNonStandardIRQ); });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

// A drop file's port the PC has not got, with a rate: a start-up error naming it, where
// the door used to start on no line. Port 0, or any port at rate 0, is a local call.
TEST_F(StartupTest, APortThatDoesNotExistIsAStartUpError) {
  struct Case {
    int port;
    int32_t rate;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {9, 9600, 1, "\xFE ERROR: COM9 does not exist (COM1 to COM4)!\a\a\n"},
      {-1, 2400, 1, "\xFE ERROR: COM-1 does not exist (COM1 to COM4)!\a\a\n"},
      {5, 38400, 1, "\xFE ERROR: COM5 does not exist (COM1 to COM4)!\a\a\n"},
      {0, 9600, 98, "open=0"},
      {9, 0, 98, "open=0"},
      {1, 9600, 98, "open=1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + " at " + std::to_string(c.rate));
    Files(c.port, c.rate, "Bo");
    ChildResult result = Start(nullptr, [] { printf("open=%d", static_cast<FakeLine &>(Line()).open); });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST_F(StartupTest, ErrorsBeforeTheScreenIsPaintedReachThePlainConsole) {
  config = dir.Write("door.cfg", JoinLines({"NOPE", "\\", "BBS", "Sam", "0"}));
  ChildResult result = Start(nullptr, [] {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "\xFE Invalid BBS type NOPE!\a\a\n");
}

TEST(ExitHandler, ResetsColourWaitsClosesWithDtrUpAndClears) {
  FakeClock clock;
  FakeConsole console;
  FakeLine line;
  ResetDoorGlobals();
  TDBaudRate = 2400;
  TDSerialPort = 1;
  SetCommDevice(1, kCom1);
  TDDetectFOSSIL();
  TDCommOpen(1);
  ASSERT_TRUE(line.open);
  TDSetColor(14, 1);
  UIFill(1, 1, 25, 80, 'x', 0x1E);
  UICursorMove(10, 10);
  line.Sent().clear();
  line.sent_at.clear();
  int64_t start = clock.Milliseconds();

  ExitHandler();

  EXPECT_NE(line.Sent().find("\x1b["), std::string::npos) << "the caller's colour is reset";
  ASSERT_FALSE(line.sent_at.empty());
  EXPECT_EQ(line.sent_at.back(), start) << "the colour goes out before the wait";
  EXPECT_EQ(clock.Milliseconds() - start, 1000);
  EXPECT_FALSE(line.open);
  EXPECT_TRUE(line.dtr);
  EXPECT_EQ(line.dtr_changes.find('0'), std::string::npos);
  const Frame &screen = LocalScreen();
  for (int row : {1, 12, 25}) EXPECT_EQ(screen.RowText(row), std::string(80, ' '));
  EXPECT_EQ(screen.Attribute(25, 80), 7);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  TDBaudRate = 0;
  TDSerialPort = 0;
  TDFOSSIL = 0;
  SetCommDevice(1, "/dev/ttyS0");
}

}  // namespace
