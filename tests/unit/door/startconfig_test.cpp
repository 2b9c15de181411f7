// The configuration file's first lines, the COMn= device lines, the choice of the drop
// file by BBS type, the local logon, and the start-up's error messages with status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "door/serial.h"
#include "door/startup.h"
#include "platform/stdout.h"
#include "startup_support.h"

namespace {

// Collects what the sink receives in this process; output of a child process is compared through
// its ChildResult instead.
std::string captured;
void Capture(const char *text, size_t length) { captured.append(text, length); }

std::string Upper(std::string text) {
  // toupper is defined for unsigned char values and EOF, so a negative char has to be converted
  // first.
  for (char &c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

const char *const kDefaultDevices[] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};

class StartConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorGlobals();
    // The device paths are set one by one, because the test of the COM lines leaves others behind.
    for (int i = 0; i < 4; ++i) SetCommDevice(i + 1, kDefaultDevices[i]);
    captured.clear();
    SetStdOutSink(Capture);
  }
  // A null sink takes Capture out again, so output of later tests does not gather here.
  void TearDown() override { SetStdOutSink(nullptr); }

  // A configuration file in dir with the given lines, and the command line naming it.
  void Config(const std::vector<std::string> &lines, const char *second = nullptr) {
    config_name = dir.Write("fernwick.cfg", JoinLines(lines));
    args = {"fernwick", config_name};
    if (second) args.emplace_back(second);
    argv.clear();
    // The pointers lead into the strings of args, so they are collected after the last string is
    // added; growing the vector could move them.
    for (std::string &arg : args) argv.push_back(arg.data());
    // The list ends in a null pointer as main's does, and DoorArgc does not count it.
    argv.push_back(nullptr);
    DoorArgc = static_cast<int>(args.size());
    // args and argv are members, not locals, so that the pointer stays good after this method
    // returns.
    DoorArgv = argv.data();
  }
  std::vector<std::string> Fixed(const std::string &type, const std::string &path) {
    return {type, path, "Fern Hollow BBS", "Sam Sysop", "38400"};
  }
  void TribbsSys() {
    dir.Write("TRIBBS.SYS", JoinLines({"1", "Kim Lee", "", "20", "", "Y", "50", "555-0100", "", "", "2", "1", "9600",
                                       "", "", "", "", "", "kimmy"}));
  }

  TempDir dir;
  std::string config_name;
  std::vector<std::string> args;
  std::vector<char *> argv;
};

TEST_F(StartConfigTest, FixedLinesThenTheDropFileOfTheType) {
  TribbsSys();
  // The type is written in lower case here and in capitals in the next test; both must find the
  // same reader.
  Config(Fixed("tribbs", dir.path));
  ReadConfigFile();
  EXPECT_STREQ(DoorArgv[1], config_name.c_str());  // as given: ps shows the arguments
  EXPECT_STREQ(TDBBSName, "Fern Hollow BBS");
  EXPECT_STREQ(TDSysopName, "Sam Sysop");
  EXPECT_EQ(TDLockedBaudRate, 38400);
  // The stored path is in capitals and ends in a backslash, yet the drop file is found in the
  // directory under its real spelling.
  EXPECT_EQ(std::string(doorfilepath), Upper(dir.path) + "\\");
  EXPECT_STREQ(TDUserName, "Kim Lee");
  EXPECT_STREQ(TDAlias, "kimmy");
  // The rate of the call comes from the drop file, while the 38400 of the fifth fixed line goes to
  // the locked rate.
  EXPECT_EQ(TDBaudRate, 9600);
  EXPECT_EQ(captured, "");
  EXPECT_EQ(gfile, nullptr);
}

TEST_F(StartConfigTest, PathEndingInABackslashKeepsIt) {
  TribbsSys();
  // With the backslash already there a second one must not be added, so the result is the same as
  // without it.
  Config(Fixed("TRIBBS", dir.path + "\\"));
  ReadConfigFile();
  EXPECT_EQ(std::string(doorfilepath), Upper(dir.path) + "\\");
  EXPECT_STREQ(TDUserName, "Kim Lee");
}

TEST_F(StartConfigTest, TypeKeywordChoosesTheDropFile) {
  const std::pair<const char *, const char *> cases[] = {
      {"GAP", "DOOR.SYS"},    {"PCB", "PCBOARD.SYS"},   {"sf", "SFDOORS.DAT"}, {"RBBS", "DORINFO1.DEF"},
      {"Wc", "CALLINFO.BBS"}, {"TRIBBS", "TRIBBS.SYS"}, {"WWIV", "CHAIN.TXT"},
  };
  for (auto [keyword, file] : cases) {
    SCOPED_TRACE(keyword);
    Config(Fixed(keyword, dir.path));
    // No drop file is written, so the error names the one the type stands for. The error ends the
    // process, hence the child.
    ChildResult result = RunInChild(ReadConfigFile);
    EXPECT_EQ(result.status, 1);
    // As the sysop wrote it and as it is on disk, not as the door spelled it.
    EXPECT_EQ(result.output, "\xFE ERROR: " + dir.path + "/" + file + " not found!\a\a\n");
  }
}

TEST_F(StartConfigTest, StartUpErrorsPrintTheirMessageAndEndWithStatusOne) {
  struct Case {
    const char *what;
    // Four lines are one too few; the other cases have five, so that they fail for their own
    // reason.
    std::vector<std::string> lines;  // empty: no configuration file at all
    bool name_given;
    std::string message;  // %C stands for the configuration file's name as given
  };
  const Case cases[] = {
      {"no configuration argument", {"TRIBBS"}, false, " ERROR: Config file name not specified on command line!\a\a\n"},
      {"configuration file missing", {}, true, " ERROR: Unable to open file: %C!\a\a\n"},
      {"configuration file of four lines", {"TRIBBS", "\\", "BBS", "Sysop"}, true, " Error reading file: %C!\n\a\a"},
      {"unknown BBS type", {"Maximus", "\\", "BBS", "Sysop", "0"}, true, " Invalid BBS type MAXIMUS!\a\a\n"},
      {"a line longer than any start-up file has",
       {std::string(70000, 'x'), "\\", "BBS", "Sysop", "0"},
       true,
       " Error reading file: %C!\n\a\a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Config(c.lines);
    // Config has to run first even for the missing file, since it also sets up the arguments; the
    // file is then taken away.
    if (c.lines.empty()) std::filesystem::remove(config_name);
    // A count of 1 leaves just the program's name, although the vector still holds the file's.
    if (!c.name_given) DoorArgc = 1;
    ChildResult result = RunInChild(ReadConfigFile);
    std::string want = "\xFE" + c.message;
    // Two characters, the "%C", give way to the name; a message without them stays as it is.
    if (size_t at = want.find("%C"); at != std::string::npos) want.replace(at, 2, config_name);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, want);
  }
}

// A configuration "file" that is none is refused as a missing one is: at once, where a
// FIFO would block the open and a device would be read without end.
TEST_F(StartConfigTest, AConfigurationThatIsNoRegularFileCannotBeOpened) {
  Config(Fixed("TRIBBS", dir.path));
  // The last kind changes config_name to the device itself, so the path inside the directory is
  // kept apart and the removal below cannot hit /dev/zero.
  const std::string in_dir = config_name;
  const std::pair<const char *, std::function<void()>> kinds[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(config_name.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", config_name); }},
      {"/dev/zero itself", [&] { config_name = args[1] = "/dev/zero"; }},
  };
  for (const auto &[what, make] : kinds) {
    SCOPED_TRACE(what);
    // Clears the file or what the kind before left there, as mkfifo and the link both fail on an
    // existing name.
    std::filesystem::remove(in_dir);
    make();
    // Assigning a new name may move the string's buffer, so the pointer is taken again.
    DoorArgv[1] = args[1].data();
    ChildResult result = RunInChild(ReadConfigFile);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "\xFE ERROR: Unable to open file: " + config_name + "!\a\a\n");
  }
}

TEST_F(StartConfigTest, ComLinesNameTheDevices) {
  std::vector<std::string> lines = Fixed("TRIBBS", dir.path);
  for (const char *line :
       {"COM1=/not/line/six", "COM1=/dev/pts/7", "NODE1=C:\\BBS", "com2=/lower/case/key", " COM2=/leading/blank",
        "COM3=/dev/ttyUSB0 \t", "COM5=/no/such/port", "COM1=/dev/pts/9", "", "COM4=/after/the/empty/line"}) {
    lines.emplace_back(line);
  }
  TribbsSys();
  Config(lines);
  ReadConfigFile();
  // Two lines set COM1, and the later one wins.
  EXPECT_STREQ(CommDevicePath(1), "/dev/pts/9");
  // Neither the lower-case key nor the one after a blank counts, so the default stays.
  EXPECT_STREQ(CommDevicePath(2), "/dev/ttyS1");
  EXPECT_STREQ(CommDevicePath(3), "/dev/ttyUSB0");
  // The COM4 line comes after the empty line and is no longer read.
  EXPECT_STREQ(CommDevicePath(4), "/dev/ttyS3");
}

TEST_F(StartConfigTest, FiveLinesAreEnoughAndKeepTheDefaultDevices) {
  TribbsSys();
  Config(Fixed("TRIBBS", dir.path));
  ReadConfigFile();
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(CommDevicePath(i + 1), kDefaultDevices[i]);
}

// The console's input for the local logon: a pipe holding text, in place of stdin.
struct ScriptedStdin {
  // A member initialiser runs before the constructor's body, so the real standard input is saved
  // before it is replaced.
  int saved = dup(STDIN_FILENO);
  explicit ScriptedStdin(const std::string &text) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Nobody reads yet, so the text must fit into the pipe's buffer or this would block.
    EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // With the writing end closed, a reader that has used up the text meets the end of input
    // instead of waiting for more.
    close(fds[1]);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
  }
  ~ScriptedStdin() {
    dup2(saved, STDIN_FILENO);
    close(saved);
  }
};

TEST_F(StartConfigTest, LocalLogonInAnyCaseAsksUntilANameIsGiven) {
  for (const char *local : {"LOCAL", "local", "LoCaL"}) {
    SCOPED_TRACE(local);
    ResetDoorGlobals();
    captured.clear();
    // No drop file and a type no reader knows: the local logon reads neither.
    Config(Fixed("NOSUCHBBS", "/no/such/dir"), local);
    // Two empty answers, one of them ending in CR LF, bring the prompt back, so it appears three
    // times; the CR after the name must not become part of it.
    ScriptedStdin keys("\n\r\nJane Q Doe\r\n");
    ReadConfigFile();
    EXPECT_EQ(captured,
              "\xFE Local Logon\n"
              "\xFE Please enter your name: \xFE Please enter your name: "
              "\xFE Please enter your name: ");
    EXPECT_STREQ(TDUserName, "Jane Q Doe");
    EXPECT_STREQ(TDAlias, "Jane Q Doe");
    // Rate 0 and port 0 make the session local, so the serial operations leave the line alone.
    EXPECT_EQ(TDBaudRate, 0);
    EXPECT_EQ(TDSerialPort, 0);
    EXPECT_EQ(TDAnsiColor, 1);
    EXPECT_EQ(TDMinutesLeft, 60);
    EXPECT_EQ(TDSecurityLevel, 0);
    EXPECT_EQ(TDNode, 1);
    EXPECT_STREQ(TDBBSName, "Fern Hollow BBS");
  }
}

TEST_F(StartConfigTest, LocalLogonWithTheConsoleInputGoneEnds) {
  Config(Fixed("TRIBBS", "/no/such/dir"), "local");
  // One empty answer and then the end of input: the prompt appears twice, and the end must lead to
  // the error, not to asking forever.
  ScriptedStdin keys("\n");
  SetStdOutSink(nullptr);
  ChildResult result = RunInChild(ReadConfigFile);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "\xFE Local Logon\n\xFE Please enter your name: \xFE Please enter your name: "
            "\xFE ERROR: No name given for the local logon!\a\a\n");
}

TEST_F(StartConfigTest, LocalLogonNameCutToTheField) {
  Config(Fixed("TRIBBS", "/no/such/dir"), "LOCAL");
  ScriptedStdin keys(std::string(120, 'n') + "\n");
  ReadConfigFile();
  // Of the 120 characters the field takes 80, and the rest of the line is dropped.
  EXPECT_EQ(std::string(TDUserName), std::string(80, 'n'));
}

}  // namespace
