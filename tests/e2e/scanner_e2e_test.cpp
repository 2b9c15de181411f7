// The door as a sysop and a caller use it, on a sample BBS from the generator: the
// console rendered by tmux, the caller on a pseudo-terminal given as COM1. Searching by
// name, stepping next and previous, quitting; a dump to a report file read back line by
// line; and the starts that end at once, with their exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {
std::string Upper(std::string text) {
  for (char &c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// "Number: n" where the editor shows it, row 1 from column 64.
std::string NumberShown(TmuxConsole &door) { return door.Row(1).substr(63, 14); }

std::string NumberText(int n) {
  char text[16];
  snprintf(text, sizeof text, "Number: %-6d", n);
  return text;
}
}  // namespace

TEST(Scanner, WithoutAConfigurationFileNameItEndsWithStatus2) {
  TmuxConsole door({FERNWICK_BIN});
  ASSERT_TRUE(door.WaitForText("You MUST give the configuration file name."));
  ASSERT_TRUE(door.WaitForText("Problems with the configuration of this door, notify sysop!"));
  door.SendKeys({"x"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 2);
  // The usage line went to standard error on the normal screen, shown again at the end.
  EXPECT_TRUE(door.WaitForText("Usage: fernwick CONFIG")) << door.Text();
}

// Help and the version come out on the plain terminal, and the door's screen is never
// opened: nothing is read, nothing waits for a key.
TEST(Scanner, HelpAndVersionPrintAndEndWithoutTheScreen) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: fernwick CONFIG"},
      {{"--help"}, "CONSOLE=       text    empty"},
      {{"FERNWICK.CFG", "-h"}, "README.md"},
      {{"--version"}, "Fernwick-11.0"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {FERNWICK_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TmuxConsole door(argv, "", 80, 50);  // the whole summary, its settings too
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status)) << c.args[0] << "\n" << door.Text();
    EXPECT_EQ(status, 0) << c.args[0];
    EXPECT_TRUE(door.WaitForText(c.shown)) << door.Text();
    EXPECT_EQ(door.Text().find("Problems with the configuration"), std::string::npos) << door.Text();
    EXPECT_EQ(door.SttyBefore(), door.SttyAfter()) << c.args[0];
  }
}

TEST(Scanner, ABadConfigurationIsToldAndEndsWithoutTouchingTheData) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  std::ifstream in(bbs.dir.Path("FERNWICK.CFG"));
  std::string config, line;
  for (int n = 0; n < 5 && std::getline(in, line); ++n) config += line + "\n";  // no sixth line
  bbs.dir.Write("SHORT.CFG", config);
  std::ifstream users(bbs.dir.Path("MWORK/USERS.DAT"), std::ios::binary | std::ios::ate);
  auto size = users.tellg();
  TmuxConsole door({FERNWICK_BIN, "SHORT.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText("Missing something, was expecting")) << door.Text();
  ASSERT_TRUE(door.WaitForText("Problems with the configuration of this door, notify sysop!"));
  EXPECT_EQ(door.Row(1).find("Fernwick-11.0"), 0u);
  door.SendKeys({"Enter"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
  std::ifstream after(bbs.dir.Path("MWORK/USERS.DAT"), std::ios::binary | std::ios::ate);
  EXPECT_EQ(after.tellg(), size);
}

// Start-up files that are no files: the door names the one it cannot open and ends with
// status 1, where it used to read /dev/zero for ever or wait in the open of a FIFO.
TEST(Scanner, StartUpFilesThatAreNoRegularFilesEndTheStart) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  ASSERT_EQ(mkfifo(bbs.dir.Path("FIFO.CFG").c_str(), 0600), 0);
  std::filesystem::remove(bbs.dir.Path("LOCAL/TRIBBS.SYS"));
  std::filesystem::create_symlink("/dev/zero", bbs.dir.Path("LOCAL/TRIBBS.SYS"));
  const struct {
    std::string config, message;
  } cases[] = {
      // Named as they are on disk.
      {"/dev/zero", "ERROR: Unable to open file: /dev/zero!"},
      {"FIFO.CFG", "ERROR: Unable to open file: FIFO.CFG!"},
      {"FERNWICK.CFG", "ERROR opening file: " + bbs.dir.Path("LOCAL/TRIBBS.SYS") + "!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    TmuxConsole door({FERNWICK_BIN, c.config}, bbs.dir.path);
    int status = -1;
    ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(door.WaitForText(c.message)) << door.Text();
  }
}

// A drop file naming a port the PC has not got, at a caller's rate: the start ends with
// the port named and status 1, where the door used to wait on no line with the rate on
// its status line.
TEST(Scanner, ADropFilesPortThatDoesNotExistEndsTheStart) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  std::string drop = bbs.Bytes("LOCAL/TRIBBS.SYS");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = drop.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(drop.substr(at, end - at));
  ASSERT_GE(lines.size(), 13u);
  lines[11] = "9";     // the port
  lines[12] = "9600";  // the caller's rate
  std::string changed;
  for (const std::string &line : lines) changed += line + "\r\n";
  bbs.dir.Write("LOCAL/TRIBBS.SYS", changed);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status)) << door.Text();
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(door.WaitForText("ERROR: COM9 does not exist (COM1 to COM4)!")) << door.Text();
}

TEST(Scanner, SearchByNameStepNextAndPreviousQuit) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  // The name of user 6, and the users whose name or alias starts with it, as the
  // search sees them (case ignored).
  std::string name = StoredText(bbs.User(6).Name);
  std::string pattern = Upper(name.substr(0, 3));
  std::vector<int> matches;
  for (int n = 1; n <= SampleBbs::Users; ++n) {
    USERSDATA user = bbs.User(n);
    if (Upper(StoredText(user.Name)).rfind(pattern, 0) == 0 || Upper(StoredText(user.Alias)).rfind(pattern, 0) == 0)
      matches.push_back(n);
  }
  ASSERT_FALSE(matches.empty());

  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  EXPECT_EQ(door.Row(1).find("Fernwick-11.0"), 33u);
  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText("Enter Name/Alias:"));
  door.SendBytes(name.substr(0, 3) + "\r");
  ASSERT_TRUE(door.WaitForText("Anywhere In Name/Alias (Y/N):"));
  door.SendKeys({"n"});
  ASSERT_TRUE(door.WaitForText(kEditorPrompt)) << door.Text();
  EXPECT_EQ(NumberShown(door), NumberText(matches[0]));
  EXPECT_NE(door.Text().find(StoredText(bbs.User(matches[0]).Name)), std::string::npos);
  // Next through every match, then past the last back to the menu.
  for (size_t i = 1; i < matches.size(); ++i) {
    door.SendKeys({">"});
    ASSERT_TRUE(door.WaitForText(NumberText(matches[i]))) << door.Text();
  }
  // Select a user by number, then step with next and previous through every user.
  door.SendKeys({"."});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"u"});
  door.SendBytes("4\r");
  ASSERT_TRUE(door.WaitForText(NumberText(4)));
  door.SendKeys({"+"});
  ASSERT_TRUE(door.WaitForText(NumberText(5)));
  door.SendKeys({"-"});
  ASSERT_TRUE(door.WaitForText(NumberText(4)));
  door.SendKeys({","});
  ASSERT_TRUE(door.WaitForText(NumberText(3)));
  EXPECT_NE(door.Text().find(StoredText(bbs.User(3).Name)), std::string::npos);
  door.SendKeys({"Escape"});
  ASSERT_TRUE(door.WaitForText(kMenuPrompt));
  door.SendKeys({"q"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}

// A drop file near the top of the minutes' range: F7 gives time up to the field's maximum
// (no wrap into "time has expired"), and the status line shows the five digits whole.
TEST(Scanner, F7NearTheTopOfTheRangeStopsAtTheMaximum) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  std::string drop = bbs.dir.Read("LOCAL/TRIBBS.SYS");
  size_t line7 = 0;
  for (int line = 1; line < 7; ++line) line7 = drop.find("\r\n", line7) + 2;
  drop.replace(line7, drop.find("\r\n", line7) - line7, "32765");
  bbs.dir.Write("LOCAL/TRIBBS.SYS", drop);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  EXPECT_EQ(door.Row(25).substr(64), "Time Left: 32765") << door.Text();
  door.SendKeys({"F7"});
  ASSERT_TRUE(door.WaitForText("Time Left: 32767")) << door.Text();
  door.SendKeys({"F7"});
  door.SendKeys({"u"});
  ASSERT_TRUE(door.WaitForText("Enter the user number:")) << door.Text();
  EXPECT_EQ(door.Row(25).substr(64), "Time Left: 32767") << door.Text();
  door.SendBytes("\r");
  QuitFromMenu(door);
  EXPECT_EQ(door.Text().find("time has expired"), std::string::npos) << door.Text();
}

// A report name that cannot be opened is told on a prompt row of its own, not over the
// question that stood there; then the name is asked again.
TEST(Scanner, AReportThatCannotBeOpenedIsToldOnAClearedRow) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  ASSERT_EQ(mkdir(bbs.dir.Path("adir").c_str(), 0755), 0);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  door.SendKeys({"d"});
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("adir\r");
  ASSERT_TRUE(door.WaitForText("Append, Overwrite or Different (A/O/D):")) << door.Text();
  door.SendKeys({"o"});
  ASSERT_TRUE(door.WaitForText("Cannot open adir: Is a directory")) << door.Text();
  std::string told = "Cannot open adir: Is a directory";
  EXPECT_EQ(door.Row(22), told + std::string(80 - told.size(), ' '));
  door.SendKeys({"Space"});
  ASSERT_TRUE(door.WaitForText("Enter the File Name :")) << door.Text();
  door.SendBytes("\r");
  QuitFromMenu(door);
}

TEST(Scanner, DumpToAReportFileLineByLine) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK.CFG"}, bbs.dir.path);
  ASSERT_TRUE(door.WaitForText(kMenuPrompt));
  door.SendKeys({"d"});
  ASSERT_TRUE(door.WaitForText("Enter the File Name :"));
  door.SendBytes("report.txt\r");
  ASSERT_TRUE(door.WaitForText("[D] Dump Matched Users: report.txt")) << door.Text();
  // A question answered after it (a picker's Q here) leaves the line naming the report.
  door.SendKeys({"m"});
  ASSERT_TRUE(door.WaitForText("Enter Private Conference Number")) << door.Text();
  door.SendBytes("q\r");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt)) << door.Text();
  EXPECT_NE(door.Row(14).find("[D] Dump Matched Users: report.txt "), std::string::npos) << door.Text();
  door.SendKeys({"u"});
  door.SendBytes("3\r");                                                     // user 3 and every user after it
  ASSERT_TRUE(door.WaitForText("[D] Dump Matched Users  ")) << door.Text();  // the report is closed
  door.SendKeys({"q"});
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);

  std::ifstream in(bbs.dir.Path("report.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), static_cast<size_t>(1 + SampleBbs::Users - 2));
  char expected[256];
  snprintf(expected, sizeof expected, "%-6s %-60s %-60s %-30s %-8s  %-5s", "Number", "Name", "Alias", "Phone",
           "Birthday", "Level");
  EXPECT_EQ(lines[0], expected);
  for (int n = 3; n <= SampleBbs::Users; ++n) {
    USERSDATA user = bbs.User(n);
    snprintf(expected, sizeof expected, "%-6d %-60s %-60s %-30s %-8s  %5d", n, StoredText(user.Name).c_str(),
             StoredText(user.Alias).c_str(), StoredText(user.PhoneNumber).c_str(), StoredText(user.Birthday).c_str(),
             user.SecurityLevel);
    EXPECT_EQ(lines[static_cast<size_t>(n - 2)], expected) << "user " << n;
    EXPECT_EQ(lines[static_cast<size_t>(n - 2)].size(), 175u);
  }
}

TEST(Scanner, ACallerOnCom1BrowsesAsTheSysopSees) {
  CallerLine caller;
  SampleBbs bbs(caller.SlavePath());
  ASSERT_TRUE(bbs.ok);
  TmuxConsole door({FERNWICK_BIN, "FERNWICK-COM1.CFG"}, bbs.dir.path);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  ASSERT_TRUE(door.WaitForText(kMenuPrompt));
  caller.Send("U2\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();
  std::string seen = caller.Screen();
  EXPECT_NE(seen.find(NumberText(2)), std::string::npos) << seen;
  EXPECT_NE(seen.find(StoredText(bbs.User(2).Name)), std::string::npos) << seen;
  EXPECT_NE(seen.find("[!] Usergram, [F] Private File Areas, [C] Conferences Info, [O] Output"), std::string::npos);
  ASSERT_TRUE(door.WaitForText(NumberText(2)));
  caller.Send(">");
  ASSERT_TRUE(door.WaitForText(NumberText(3)));
  caller.Send("q");
  ASSERT_TRUE(door.WaitForText(kMenuPrompt));
  caller.Send("Q");
  ASSERT_TRUE(caller.WaitForBytes("Later :)"));
  int status = -1;
  ASSERT_TRUE(door.WaitForExit(&status));
  EXPECT_EQ(status, 0);
}
