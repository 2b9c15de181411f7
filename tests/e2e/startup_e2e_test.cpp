// The door started as the BBS starts it: from a TRIBBS.SYS naming COM1 at 38400 with
// COM1= pointing at the caller's pseudo-terminal, from a DOOR.SYS whose COM0: means a
// local logon, and with LOCAL. The caller's bytes, a key each way, the status line, the
// hang-up ending with status 0, the line closed with DTR kept up, a start-up error. A
// small door on the runtime alone shows the bytes exactly; the door itself is run too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "door/output.h"
#include "tests/e2e/harness.h"

namespace {

const std::string kProbe = std::string(E2E_PROGRAM_DIR) + "/door_start";

std::string Lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

void WriteConfig(const TempDir &dir, const std::string &type, const CallerLine &caller) {
  dir.Write("door.cfg",
            Lines({type, dir.path, "Fern Hollow BBS", "Sam Sysop", "38400", "", "COM1=" + caller.SlavePath()}));
}

TEST(StartupEndToEnd, RemoteCallerOnCom1) {
  TempDir dir;
  CallerLine caller;
  WriteConfig(dir, "TRIBBS", caller);
  dir.Write("TRIBBS.SYS", Lines({"7", "Kim Lee", "", "110", "", "Y", "45", "555-0100", "", "", "1", "1", "38400", "",
                                 "", "", "", "", "kimmy"}));
  TmuxConsole door({kProbe, "door.cfg"}, dir.path);

  ASSERT_TRUE(caller.WaitForBytes("Hello, Kim Lee!\n\r")) << caller.Received();
  EXPECT_EQ(caller.Received(), "Hello, Kim Lee!\n\r");
  ASSERT_TRUE(door.WaitForText("Security Level")) << door.Text();
  std::string status = door.Row(24) + door.Row(25);
  EXPECT_NE(door.Row(24).find("Kim Lee"), std::string::npos) << status;
  EXPECT_NE(status.find("110"), std::string::npos) << status;
  EXPECT_NE(status.find("38400"), std::string::npos) << status;

  caller.Send("x");
  ASSERT_TRUE(caller.WaitForBytes("Key 120\n\r")) << caller.Received();
  EXPECT_TRUE(door.WaitForText("Key 120"));

  auto hung_up = std::chrono::steady_clock::now();
  caller.HangUp();
  int exit_status = -1;
  ASSERT_TRUE(door.WaitForExit(&exit_status, 3000)) << door.Text();
  auto took = std::chrono::steady_clock::now() - hung_up;
  EXPECT_EQ(exit_status, 0);
  // Noticed at once, then the exit routine's own one-second wait.
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST(StartupEndToEnd, RemoteCallerQuitsAndTheLineKeepsDtr) {
  TempDir dir;
  CallerLine caller;
  WriteConfig(dir, "TRIBBS", caller);
  dir.Write("TRIBBS.SYS", Lines({"7", "Kim Lee", "", "110", "", "Y", "45", "555-0100", "", "", "1", "1", "38400", "",
                                 "", "", "", "", "kimmy"}));
  TmuxConsole door({kProbe, "door.cfg"}, dir.path);
  ASSERT_TRUE(caller.WaitForBytes("Hello, Kim Lee!\n\r")) << caller.Received();
  // Held open to read the line's settings after the door has let go of it.
  int slave = open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  caller.Send("q");
  int exit_status = -1;
  ASSERT_TRUE(door.WaitForExit(&exit_status)) << door.Text();
  EXPECT_EQ(exit_status, 0);
  char reset[16];
  caller.WaitForBytes(ibmtoansi(7, reset), 1000);
  EXPECT_EQ(caller.Received(), std::string("Hello, Kim Lee!\n\rKey 113\n\r") + ibmtoansi(7, reset));
  termios settings{};
  ASSERT_EQ(tcgetattr(slave, &settings), 0);
  EXPECT_EQ(settings.c_cflag & HUPCL, 0u) << "closing the line must not drop DTR";
  close(slave);
}

TEST(StartupEndToEnd, DoorSysOnCom0IsALocalLogon) {
  TempDir dir;
  CallerLine caller;
  WriteConfig(dir, "GAP", caller);
  std::vector<std::string> lines(36, "0");
  lines[0] = "COM0:";
  lines[1] = "38400";
  lines[9] = "Lee Local";
  lines[14] = "77";
  lines[18] = "30";
  lines[19] = "GR";
  lines[35] = "Lee";
  dir.Write("DOOR.SYS", Lines(lines));
  TmuxConsole door({kProbe, "door.cfg"}, dir.path);

  ASSERT_TRUE(door.WaitForText("Hello, Lee Local!")) << door.Text();
  std::string status = door.Row(24) + door.Row(25);
  EXPECT_NE(status.find("Lee Local"), std::string::npos) << status;
  EXPECT_NE(status.find("77"), std::string::npos) << status;
  EXPECT_NE(status.find("(LOCAL)"), std::string::npos) << status;
  door.SendKeys({"y"});
  EXPECT_TRUE(door.WaitForText("Key 121")) << door.Text();
  door.SendKeys({"q"});
  int exit_status = -1;
  ASSERT_TRUE(door.WaitForExit(&exit_status));
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(caller.Received(), "") << "nothing goes to a serial port in local mode";
}

}  // namespace

namespace {

TEST(StartupEndToEnd, LocalArgumentAsksTheSysopForANameOnThePlainConsole) {
  TempDir dir;
  CallerLine caller;
  WriteConfig(dir, "TRIBBS", caller);  // no TRIBBS.SYS: a local logon reads none
  TmuxConsole door({kProbe, "door.cfg", "Local"}, dir.path);
  ASSERT_TRUE(door.WaitForText("Please enter your name:")) << door.Text();
  door.SendKeys({"Enter"});
  // An empty name is asked for again, on the next row.
  ASSERT_TRUE(door.WaitForText("name: \n\u25A0 Please enter your name:")) << door.Text();
  door.SendBytes("Sysop Sam\r");
  ASSERT_TRUE(door.WaitForText("Hello, Sysop Sam!")) << door.Text();
  std::string status = door.Row(24) + door.Row(25);
  EXPECT_NE(door.Row(24).find("Sysop Sam"), std::string::npos) << status;
  EXPECT_NE(status.find("(LOCAL)"), std::string::npos) << status;
  door.SendKeys({"q"});
  int exit_status = -1;
  ASSERT_TRUE(door.WaitForExit(&exit_status));
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(caller.Received(), "");
}

}  // namespace

namespace {

TEST(StartupEndToEnd, StartUpErrorIsReadableOnTheConsoleAndEndsWithStatusOne) {
  TempDir dir;
  CallerLine caller;
  WriteConfig(dir, "TRIBBS", caller);  // and no TRIBBS.SYS
  TmuxConsole door({kProbe, "door.cfg"}, dir.path);
  int exit_status = -1;
  ASSERT_TRUE(door.WaitForExit(&exit_status)) << door.Text();
  EXPECT_EQ(exit_status, 1);
  EXPECT_TRUE(door.WaitForText("TRIBBS.SYS not found!")) << door.Text();
  EXPECT_EQ(door.Format("#{alternate_on}"), "0");
  // The message's mark is the PC's block character, drawn as the local screen draws it.
  EXPECT_NE(door.Text().find("\u25A0 ERROR: "), std::string::npos) << door.Text();
}

}  // namespace

namespace {

// The door itself, on a generated sample BBS whose COM1 drop file is replaced by a call
// on COM1 at 38400: the status line under its first screen, then the caller hanging up.
TEST(StartupEndToEnd, TheDoorItselfStartsFromTribbsSysOnCom1) {
  CallerLine caller;
  TempDir bbs;
  std::string make = std::string(MKBBS_BIN) + " " + ShellQuote(bbs.path) + " --users 3 --com1 " +
                     ShellQuote(caller.SlavePath()) + " >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  bbs.Write("COM1/TRIBBS.SYS", Lines({"2", "Kim Lee", "", "110", "", "Y", "45", "555-0100", "", "", "1", "1", "38400",
                                      "", "", "", "", "", "kimmy"}));
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.path);
  ASSERT_TRUE(caller.WaitForBytes("or Q]: ")) << caller.Received();
  ASSERT_TRUE(door.WaitForText("Security Level: 110")) << door.Text();
  std::string status = door.Row(24) + door.Row(25);
  EXPECT_NE(door.Row(24).find("Kim Lee"), std::string::npos) << status;
  EXPECT_NE(status.find("(38400F)"), std::string::npos) << status;

  auto hung_up = std::chrono::steady_clock::now();
  caller.HangUp();
  int exit_status = -1;
  ASSERT_TRUE(door.WaitForExit(&exit_status, 3000)) << door.Text();
  EXPECT_EQ(exit_status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::milliseconds(2000));
}

}  // namespace
