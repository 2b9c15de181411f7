// DOOR32.SYS as today's hosts write it: the caller's fields, what each comm type makes of
// the caller's line beside the switches, the files another BBS wrote, and every malformed
// line stopped with its number, its text and what was expected. The switches and the
// host's settings lines are here too.
#include <gtest/gtest.h>

#include <filesystem>

#include "door/hostcaller.h"
#include "door/settings.h"
#include "door/startup.h"
#include "startup_support.h"

namespace {

// Ignored lines (4, 5) hold numbers a reader one line off would take.
const std::vector<std::string> kSynchronetStdio = {
    "0", "-1", "0", "Synchronet BBS for Linux  Version 3.20", "17", "Kim Lee", "kimmy", "110", "45", "1", "3"};

// What the door's globals, and the socket in HostCaller, should hold after a read. The cases fill
// it by position, so the order of the fields matters: {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0,
// -1} is level 110, 45 minutes, node 3, colour on, rate 0, port 0 and no socket.
struct Want {
  std::string name, alias;
  int16_t security, minutes, node, ansi;
  int32_t baud;
  int16_t port;
  int socket;
};

// EXPECT rather than ASSERT, so one wrong field does not hide the others; a reader that is one
// line off shows its whole pattern.
void ExpectWant(const Want &want) {
  EXPECT_EQ(std::string(TDUserName), want.name);
  EXPECT_EQ(std::string(TDAlias), want.alias);
  EXPECT_EQ(TDSecurityLevel, want.security);
  EXPECT_EQ(TDMinutesLeft, want.minutes);
  EXPECT_EQ(TDNode, want.node);
  EXPECT_EQ(TDAnsiColor, want.ansi);
  EXPECT_EQ(TDBaudRate, want.baud);
  EXPECT_EQ(TDSerialPort, want.port);
  EXPECT_EQ(HostCaller.socket, want.socket);
}

class Door32Test : public ::testing::Test {
 protected:
  // Runs once per test, not once per case: the loops below reset the globals again themselves.
  void SetUp() override { ResetDoorGlobals(); }
  // Points doorfilepath at the directory as well, so a test only has to write and then call the
  // reader. Cases share one directory and one file name, so each call has to replace the file
  // before it.
  void Write(const std::vector<std::string> &lines, const char *end = "\r\n", bool last_end = true) {
    dir.Write("door32.sys", JoinLines(lines, end, last_end));  // the hosts' lower-case name
    snprintf(doorfilepath, sizeof doorfilepath, "%s", DropDir(dir).c_str());
  }
  TempDir dir;
};

TEST_F(Door32Test, CommTypesAndSwitchesPlaceTheCaller) {
  struct Case {
    // Each case is the good fixture with a few lines replaced; line numbers count from 1, as in
    // the error messages.
    const char *what;
    std::vector<std::pair<int, std::string>> changes;  // line, text
    void (*switches)();
    Want want;
  };
  auto none = [] {};
  auto stdio = [] { HostCaller.stdio = true; };
  // Both fields are set because that is how -SOCKET leaves them (see HostSwitches below); the flag
  // marks the number as the command line's.
  auto socket9 = [] {
    HostCaller.socket = 9;
    HostCaller.socket_switch = true;
  };
  auto node5 = [] { TDNode = 5; };  // as -N leaves it before the reader
  const Case cases[] = {
      {"comm type 0 is a local logon", {}, none, {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0, -1}},
      {"comm type 0 with the caller on stdio keeps the rate",
       {{3, "115200"}},
       stdio,
       {"Kim Lee", "kimmy", 110, 45, 3, 1, 115200, 0, -1}},
      {"comm type 1 is the serial port COM1",
       {{1, "1"}, {2, "4"}, {3, "19200"}},
       none,
       {"Kim Lee", "kimmy", 110, 45, 3, 1, 19200, 1, -1}},
      {"comm type 2 names the socket",
       {{1, "2"}, {2, "7"}, {3, "38400"}},
       none,
       {"Kim Lee", "kimmy", 110, 45, 3, 1, 38400, 0, 7}},
      {"the socket switch wins over line 2",
       {{1, "2"}, {2, "7"}},
       socket9,
       {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0, 9}},
      {"comm type 2 without a handle under stdio", {{1, "2"}}, stdio, {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0, -1}},
      {"comm type 0 and the socket switch: the socket", {}, socket9, {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0, 9}},
      {"ASCII emulation, node 0 leaves the node given",
       {{10, "0"}, {11, "0"}},
       node5,
       {"Kim Lee", "kimmy", 110, 45, 5, 0, 0, 0, -1}},
      {"Avatar and RIP callers get colour", {{10, "3"}}, none, {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0, -1}},
      {"no real name: the handle", {{6, ""}}, none, {"kimmy", "kimmy", 110, 45, 3, 1, 0, 0, -1}},
      {"blanks around numbers", {{8, " 110 "}, {9, "\t45"}}, none, {"Kim Lee", "kimmy", 110, 45, 3, 1, 0, 0, -1}},
      // Numbers past the 16-bit fields are their largest or smallest, never wrapped.
      {"minutes written as seconds", {{9, "40000"}}, none, {"Kim Lee", "kimmy", 110, 32767, 3, 1, 0, 0, -1}},
      {"a level past 16 bits", {{8, "70000"}}, none, {"Kim Lee", "kimmy", 32767, 45, 3, 1, 0, 0, -1}},
      {"numbers past 32 bits",
       {{8, "-99999999999"}, {9, "99999999999"}, {3, "4294967296"}},
       stdio,
       {"Kim Lee", "kimmy", -32768, 32767, 3, 1, INT32_MAX, 0, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *end : {"\r\n", "\n"}) {
      // The reset comes first, then the switches, then the read. Without it a socket 9 or node 5
      // of the case before would carry over, and after the switches it would wipe them.
      ResetDoorGlobals();
      c.switches();
      std::vector<std::string> lines = kSynchronetStdio;
      for (const auto &[line, text] : c.changes) lines[line - 1] = text;
      Write(lines, end, end[0] == '\n');  // LF files without the last line end, as Talisman's
      ReadDoor32Sys();
      ExpectWant(c.want);
      // The reader has to leave the shared file pointer null when it succeeds, so no later code
      // finds the drop file still open there.
      EXPECT_EQ(gfile, nullptr);
    }
  }
}

// These readers end the process on a bad line, so each case runs in a child and is judged by its
// exit status and exact output.
TEST_F(Door32Test, MalformedFilesAreToldByLine) {
  struct Case {
    int line;  // replaced by text; 0: the file cut after `cut` lines
    std::string text;
    size_t cut;
    std::string message;
  };
  const std::vector<Case> cases = {
      {1, "3", 0, "line 1 holds \"3\", expected the comm type (0 local, 1 serial, 2 telnet)!"},
      {1, "telnet", 0, "line 1 holds \"telnet\", expected the comm type (0 local, 1 serial, 2 telnet)!"},
      {2, "COM1", 0, "line 2 holds \"COM1\", expected the comm or socket handle (a number, -1 for none)!"},
      {3, "38400 baud", 0, "line 3 holds \"38400 baud\", expected the baud rate (a number)!"},
      {3, "-1", 0, "line 3 holds \"-1\", expected the baud rate (a number)!"},
      {8, "", 0, "line 8 holds \"\", expected the security level (a number)!"},
      {9, "45 minutes", 0, "line 9 holds \"45 minutes\", expected the minutes left (a number)!"},
      {10, "5", 0, "line 10 holds \"5\", expected the emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics)!"},
      {11, "node 1", 0, "line 11 holds \"node 1\", expected the node number!"},
      {0, "", 0, "ends before line 1, the comm type (0 local, 1 serial, 2 telnet)!"},
      {0, "", 10, "ends before line 11, the node number!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    ResetDoorGlobals();
    std::vector<std::string> lines = kSynchronetStdio;
    if (c.line != 0) lines[c.line - 1] = c.text;
    if (c.line == 0) lines.resize(c.cut);
    Write(lines);
    ChildResult result = RunInChild(ReadDoor32Sys);
    EXPECT_EQ(result.status, 1);
    // The blank after \xFE also ends the hex escape, which would otherwise take in the E of ERROR
    // as another digit.
    EXPECT_EQ(result.output, "\xFE ERROR: " + DropDir(dir) + "door32.sys " + c.message + "\a\a\n");
  }
  // Telnet with no socket named anywhere.
  std::vector<std::string> lines = kSynchronetStdio;
  lines[0] = "2";
  Write(lines);
  ChildResult result = RunInChild(ReadDoor32Sys);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "\xFE ERROR: " + DropDir(dir) +
                               "door32.sys line 2 holds \"-1\": comm type 2 (telnet) needs the socket's descriptor "
                               "there, or --stdio or -H N on the command line!\a\a\n");
}

TEST_F(Door32Test, FilesAnotherBbsWrote) {
  // The shared folder beside the project's root, when it is there.
  const std::string peers =
      (std::filesystem::path(FERNWICK_SOURCE_DIR).parent_path() / "shared" / "peer-dropfiles" / "DOOR32.SYS").string() +
      "/";
  // The folder lies outside the project, so a machine without it skips the test instead of
  // failing.
  if (!std::filesystem::is_directory(peers)) GTEST_SKIP() << "no peer drop files here";
  struct Peer {
    const char *dir;
    Want want;
  };
  const Peer kPeers[] = {
      // Local, handle 0, an odd rate; LF lines and no final line end.
      {"01-talisman-0.51", {"Robbie Whiting", "aLPHA", 100, 90, 1, 1, 0, 0, -1}},
      // Telnet on descriptor 8, node 0: the node stays the default.
      {"02-talisman-0.37", {"Mason Green", "Zzzzrrr", 100, 90, 1, 1, 38400, 0, 8}},
  };
  for (const Peer &peer : kPeers) {
    SCOPED_TRACE(peer.dir);
    ResetDoorGlobals();
    // The slash at the end is needed: the reader's path is this directory with the file name put
    // straight after it.
    snprintf(doorfilepath, sizeof doorfilepath, "%s%s/", peers.c_str(), peer.dir);
    // Called in the test's own process, as these files must be accepted; a read error here would
    // end the whole test program.
    ReadDoor32Sys();
    ExpectWant(peer.want);
  }
}

TEST(HostSwitches, AreTakenOutAndTheArgumentsKeepTheirOrder) {
  ResetDoorGlobals();
  std::vector<std::string> words = {"fernwick", "-D",        "/bbs/node3", "DOOR.CFG", "--telnet", "-SOCKET",
                                    "5",        "--charset", "UTF8",       "-N",       "3",        "LOCAL"};
  std::vector<char *> argv;
  // The pointers lead into the strings of words, which must neither move nor change while argv is
  // in use. The null entry closes the array as in a real main.
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  TakeHostSwitches(argc, argv.data());
  // Twelve words go in; five switches and the four values they take make nine, leaving the program
  // name and two arguments. ASSERT, because the entries read next are only meaningful with that
  // count.
  ASSERT_EQ(argc, 3);
  EXPECT_STREQ(argv[1], "DOOR.CFG");
  EXPECT_STREQ(argv[2], "LOCAL");
  // The closing null has to move down with the arguments that are kept.
  EXPECT_EQ(argv[3], nullptr);
  EXPECT_EQ(std::string(HostCaller.drop_directory), "/bbs/node3");
  EXPECT_TRUE(HostCaller.telnet);
  EXPECT_EQ(HostCaller.socket, 5);
  EXPECT_TRUE(HostCaller.socket_switch);
  EXPECT_EQ(HostCaller.charset, CallerCharset::Utf8);
  EXPECT_EQ(HostCaller.node, 3);
  EXPECT_FALSE(HostCaller.stdio);

  // The configuration's settings: the switch's character set wins.
  ConfigurationRead config;
  int number = 7;
  for (const char *line : {"STDIO=Y", "CHARSET=CP437", "TELNET=N", "CONSOLE=/dev/tty9"}) {
    EXPECT_TRUE(config.Take(line, number++)) << line;
  }
  // Take only collects the lines; this call carries them into HostCaller. STDIO=Y turns on what no
  // switch had set, while TELNET=N does not undo --telnet.
  ApplyHostSettings(config);
  EXPECT_TRUE(HostCaller.stdio);
  EXPECT_TRUE(HostCaller.telnet);
  EXPECT_EQ(HostCaller.charset, CallerCharset::Utf8);
  EXPECT_EQ(std::string(HostCaller.console), "/dev/tty9");
}

TEST(HostSwitches, BadValuesEndTheStartUp) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // The message repeats the switch as it was typed, -H or -SOCKET. Node 0 is refused here, though
  // in DOOR32.SYS it is accepted and leaves the node alone.
  const Case cases[] = {
      {{"-H"}, " ERROR: -H needs the socket's descriptor number!"},
      {{"-H", "x3"}, " ERROR: -H needs the socket's descriptor number!"},
      {{"-SOCKET", "-1"}, " ERROR: -SOCKET needs the socket's descriptor number!"},
      {{"--charset", "latin1"}, " ERROR: --charset needs cp437, utf8 or auto!"},
      {{"-D"}, " ERROR: -D needs the drop file's directory!"},
      {{"-N", "0"}, " ERROR: -N needs a node number!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    ChildResult result = RunInChild([&] {
      std::vector<std::string> words = {"fernwick", "DOOR.CFG"};
      // The switch under test goes last, so "-H" or "-D" alone has no word after it to take as its
      // value.
      words.insert(words.end(), c.words.begin(), c.words.end());
      std::vector<char *> argv;
      for (std::string &word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      int argc = static_cast<int>(words.size());
      TakeHostSwitches(argc, argv.data());
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "\xFE" + c.message + "\a\a\n");
  }
  ChildResult result = RunInChild([] {
    ConfigurationRead config;
    config.Take("CHARSET=latin1", 7);
    ApplyHostSettings(config);
  });
  EXPECT_EQ(result.status, 1);
  // The message quotes the setting with its value, but not the line number 7 given to Take.
  EXPECT_EQ(result.output, "\xFE ERROR: CHARSET=latin1: expected CP437, UTF8 or AUTO!\a\a\n");
}

}  // namespace
