// The door under today's BBS hosts, each hand-off reproduced as the host makes it: the
// caller on standard I/O through a pseudo-terminal (as forkpty gives it, the terminal
// controlling the door) and through pipes, and on a socket a launcher accepted, reached
// by a real telnet client and by a small client of the test's own for the telnet bytes.
// DOOR32.SYS as the hosts write it; UTF-8 both ways byte for byte.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/sample_bbs.h"

namespace {

const std::string kProbe = std::string(E2E_PROGRAM_DIR) + "/door_start";
const std::string kLauncher = std::string(E2E_PROGRAM_DIR) + "/host_launcher";

std::string Lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

// DOOR32.SYS as Synchronet writes it for a stdio door (comm type 0, no handle), with a
// name in the PC's characters.
std::string Door32(const std::string &comm, const std::string &handle) {
  return Lines({comm, handle, "0", "Synchronet BBS for Linux  Version 3.20", "4", "Zo\x89 \xCD\xCD", "zoe", "110", "45",
                "1", "3"});
}

// A program started as a host starts a stdio door: in dir, standard input and output
// given, standard error to a file (or to the terminal too, as node-pty leaves it), in a
// session of its own. With a pseudo-terminal's slave path it opens it as its controlling
// terminal, as forkpty leaves it.
struct HostedDoor {
  HostedDoor(const std::vector<std::string> &argv, const std::string &dir, const std::string &tty, int in = -1,
             int out = -1, bool errors_on_tty = false)
      : errors(dir + "/stderr.txt") {
    pid = fork();
    if (pid != 0) return;
    setsid();
    if (!tty.empty()) {
      in = open(tty.c_str(), O_RDWR);
      out = in;
    }
    int err = errors_on_tty ? out : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Only what the host gives: the test's ends of the pipes would keep the input open.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char *> args;
    for (const std::string &word : argv) args.push_back(const_cast<char *>(word.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  ~HostedDoor() {
    if (pid > 0 && status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The exit status; -1 while it still runs after timeout_ms.
  int Wait(int timeout_ms = 5000) {
    WaitUntil(timeout_ms, [&] {
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status >= 0;
    });
    return status;
  }
  std::string Errors() const {
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string errors;
  pid_t pid = -1;
  int status = -1;
};

// The caller's end of a socket or a pipe: what has come so far, read without waiting.
struct ByteReader {
  int fd = -1;
  std::string received;
  const std::string &Received() {
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
    return received;
  }
  bool WaitFor(const std::string &needle, int timeout_ms = 5000) {
    return WaitUntil(timeout_ms, [&] { return Received().find(needle) != std::string::npos; });
  }
};

void WriteAll(int fd, const std::string &bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The launcher's port, once it listens.
int LauncherPort(const std::string &port_file) {
  int port = 0;
  WaitUntil(5000, [&] {
    std::ifstream in(port_file);
    return static_cast<bool>(in >> port);
  });
  return port;
}

// receive_buffer > 0: a client's small receive window, for one that stops reading.
int Connect(int port, int receive_buffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A port on 127.0.0.1 that nothing listens on just now, for a front end that wants one given.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// The sample BBS's configuration as a DOOR32 one, its drop-file line left to -D and the
// given settings first among its settings.
void WriteDoor32Config(const SampleBbs &bbs, const std::string &name, const std::vector<std::string> &settings) {
  std::ifstream in(bbs.dir.Path("FERNWICK.CFG"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('\r')));
  lines[0] = "DOOR32";
  lines[1] = "/nowhere";
  lines.insert(lines.begin() + 6, settings.begin(), settings.end());
  bbs.dir.Write(name, Lines(lines));
}

TEST(HostsEndToEnd, DoorOnStdioThroughAPseudoTerminalInUtf8) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  WriteDoor32Config(bbs, "HOSTED.CFG", {});
  bbs.dir.Write("node3/DOOR32.SYS", Door32("0", "-1"));
  CallerLine caller;
  HostedDoor door({FERNWICK_BIN, "HOSTED.CFG", "--stdio", "--charset", "utf8", "-D", bbs.dir.Path("node3")},
                  bbs.dir.path, caller.SlavePath());
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received() << door.Errors();
  // Nothing of the sysop's screen on the caller's channel: the console's terminal set-up
  // (the alternate screen) never reached it.
  EXPECT_EQ(caller.Received().find("\x1b[?1049h"), std::string::npos);

  caller.Send("U4\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();
  caller.Send("n");
  ASSERT_TRUE(caller.WaitForBytes("Enter Name: "));
  caller.Send("caf\xC3");  // é split across two writes
  caller.Send("\xA9 \xC2\xBD\r");
  ASSERT_TRUE(caller.WaitForBytes("Café ½")) << caller.Received();
  size_t mark = caller.Received().size();
  caller.Send("q");
  ASSERT_TRUE(caller.WaitForBytes("Save changes to this user (Y/N): ")) << caller.Received();
  caller.Send("y");
  ASSERT_TRUE(WaitUntil(5000, [&] { return caller.Received().find(kMenuPrompt, mark) != std::string::npos; }))
      << caller.Received();
  // Stored in the PC's characters, as a caller on COM1 would have stored it.
  EXPECT_EQ(std::string(bbs.User(4).Name), "Caf\x82 \xAB");

  caller.HangUp();  // EIO on the door's side, and SIGHUP for its session
  EXPECT_EQ(door.Wait(), 0) << door.Errors();
}

TEST(HostsEndToEnd, ProbeOnStdioThroughPipesFromDoor32AsEnigmaWritesIt) {
  TempDir dir;
  dir.Write("door.cfg",
            Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", "", "STDIO=Y", "CHARSET=UTF8"}));
  dir.Write("DOOR32.SYS", Door32("2", "-1"));  // ENiGMA: always comm type 2, no handle under stdio
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  HostedDoor door({kProbe, "door.cfg"}, dir.path, "", to_door[0], from_door[1]);
  close(to_door[0]);
  close(from_door[1]);
  ByteReader caller{from_door[0], {}};
  ASSERT_TRUE(caller.WaitFor("Hello, Zoë ══!\n\r")) << caller.Received() << door.Errors();
  EXPECT_EQ(caller.Received(), "Hello, Zoë ══!\n\r");

  WriteAll(to_door[1], "a\xC3");
  ASSERT_TRUE(caller.WaitFor("Key 97\n\r"));
  WriteAll(to_door[1], "\xA9");  // the rest of é in a read of its own
  ASSERT_TRUE(caller.WaitFor("Key 130\n\r")) << caller.Received();
  // ESC d is the caller's, not the sysop's Alt+D.
  WriteAll(to_door[1],
           "\x1b"
           "d");
  ASSERT_TRUE(caller.WaitFor("Key 100\n\r")) << caller.Received();
  EXPECT_EQ(caller.Received(), "Hello, Zoë ══!\n\rKey 97\n\rKey 130\n\rKey 27\n\rKey 100\n\r");

  close(to_door[1]);  // end of input: the caller has gone
  EXPECT_EQ(door.Wait(), 0) << door.Errors();
  close(from_door[0]);
}

// A start-up error under standard I/O is the sysop's: the message on standard error,
// none of it to the caller, who gets one line before the door ends. Asked for by setting
// and by switch, from the runtime's start-up and from a data file that fails before the
// first screen (NODE1= naming a directory that is not there).
TEST(HostsEndToEnd, StartUpErrorOnStdioGoesToStandardErrorAndTheCallerIsTold) {
  const std::string kNotice = "\r\nThis door could not start, notify sysop!\r\n";
  struct Case {
    std::string program;
    std::vector<std::string> switches;
    std::string setting;
    std::string emulation;  // DOOR32.SYS line 10
    std::string message;
  };
  const Case kCases[] = {
      {kProbe, {}, "STDIO=Y", "9", "DOOR32.SYS line 10 holds \"9\", expected the emulation"},
      {FERNWICK_BIN, {"--stdio"}, "NODE1=missing", "1", "Unable to open: "},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.program + " " + c.setting);
    TempDir dir;
    dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", "", c.setting}));
    std::string drop = Door32("0", "-1");
    drop.replace(drop.find("\r\n1\r\n3\r\n"), 8, "\r\n" + c.emulation + "\r\n3\r\n");
    dir.Write("DOOR32.SYS", drop);
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    std::vector<std::string> argv = {c.program, "door.cfg"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    HostedDoor door(argv, dir.path, "", to_door[0], from_door[1]);
    close(to_door[0]);
    close(from_door[1]);
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_NE(door.Errors().find(c.message), std::string::npos) << door.Errors();
    ByteReader caller{from_door[0], {}};
    const std::string &received = caller.Received();
    EXPECT_NE(received.find(kNotice), std::string::npos) << received;
    EXPECT_EQ(received.find(c.message), std::string::npos) << received;
    if (c.program == kProbe) {
      EXPECT_EQ(received, kNotice);
    }
    close(to_door[1]);
    close(from_door[0]);
  }
}

// CONSOLE= puts the sysop's screen on a terminal of its own while the caller has stdio,
// whether the setting or the switch asks for stdio: the status line there, a sysop's key
// and shell from there, none of it on the caller's channel.
TEST(HostsEndToEnd, SysopsScreenOnTheTerminalTheConsoleSettingNames) {
  struct Case {
    std::string setting;
    std::vector<std::string> switches;
  };
  const Case kCases[] = {{"STDIO=Y", {}}, {"TELNET=N", {"--stdio"}}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.setting);
    TempDir dir;
    TmuxConsole sysop({"sleep", "60"}, dir.path);  // a terminal whose program reads nothing
    std::string tty = sysop.Format("#{pane_tty}");
    ASSERT_EQ(tty.rfind("/dev/", 0), 0u) << tty;
    dir.Write("door.cfg",
              Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", "", c.setting, "CONSOLE=" + tty}));
    dir.Write("DOOR32.SYS", Door32("0", "-1"));
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    std::vector<std::string> argv = {kProbe, "door.cfg"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    HostedDoor door(argv, dir.path, "", to_door[0], from_door[1]);
    close(to_door[0]);
    close(from_door[1]);
    ByteReader caller{from_door[0], {}};
    ASSERT_TRUE(caller.WaitFor("Hello, Zo\x89 \xCD\xCD!\n\r")) << caller.Received() << door.Errors();
    ASSERT_TRUE(sysop.WaitForText("Start Probe")) << sysop.Text();  // the status line
    ASSERT_TRUE(sysop.WaitForText("Hello, Zoë ══!")) << sysop.Text();
    sysop.SendBytes("k");
    ASSERT_TRUE(caller.WaitFor("Key 107\n\r")) << caller.Received();
    // Alt+D: the shell is the sysop's, on that terminal; its input and output never touch
    // the caller's pipes.
    sysop.SendKeys({"M-d"});
    // Typed before the door has taken Alt+D, the line would be read as the door's keys.
    ASSERT_TRUE(sysop.WaitForText("Type EXIT to return")) << sysop.Text();
    sysop.SendBytes("echo shell-on-$((6*7))\r");
    ASSERT_TRUE(sysop.WaitForText("shell-on-42")) << sysop.Text();
    sysop.SendBytes("exit\r");
    ASSERT_TRUE(sysop.WaitForText("Start Probe")) << sysop.Text();
    sysop.SendBytes("j");
    ASSERT_TRUE(caller.WaitFor("Key 106\n\r")) << caller.Received();
    // The caller is told and repainted, as on a COM port, and sees nothing of the shell.
    EXPECT_NE(caller.Received().find("Your sysop has dropped to DOS"), std::string::npos) << caller.Received();
    EXPECT_EQ(caller.Received().find("shell-on"), std::string::npos) << caller.Received();
    close(to_door[1]);
    EXPECT_EQ(door.Wait(), 0) << door.Errors();
    close(from_door[0]);
  }
}

// A real telnet client on a terminal, through a launcher that writes DOOR32.SYS with the
// socket it accepted: the door's negotiation puts the client in character mode (keys
// arrive without Enter) and UTF-8 shows as the caller's terminal draws it, whether set or
// asked of the terminal (which answers as a UTF-8 one).
TEST(HostsEndToEnd, RealTelnetClientOnASocketTheLauncherAccepted) {
  for (const std::string charset : {"CHARSET=UTF8", "CHARSET=AUTO"}) {
    SCOPED_TRACE(charset);
    TempDir dir;
    dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", "", charset}));
    ChildProgram launcher({kLauncher, dir.Path("port"), dir.path, kProbe, dir.Path("door.cfg")});
    int port = LauncherPort(dir.Path("port"));
    ASSERT_GT(port, 0);
    TmuxConsole telnet({"telnet", "127.0.0.1", std::to_string(port)}, dir.path);
    ASSERT_TRUE(telnet.WaitForText("Hello, Zoë ══!")) << telnet.Text();
    telnet.SendBytes("x");
    ASSERT_TRUE(telnet.WaitForText("Key 120")) << telnet.Text();
    telnet.SendBytes("é");
    ASSERT_TRUE(telnet.WaitForText("Key 130")) << telnet.Text();
    telnet.SendBytes("q");
    EXPECT_EQ(launcher.Wait(5000), 0);
    EXPECT_TRUE(telnet.WaitForText("Connection closed")) << telnet.Text();
  }
}

// The telnet bytes themselves, from a client of the test's own: -H with a TRIBBS.SYS
// (any drop file), the door's opening requests, negotiation and a window-size report in
// the middle of typing, CR NUL, and 255 both ways.
TEST(HostsEndToEnd, TelnetBytesOnASocketNamedBySwitch) {
  TempDir dir;
  dir.Write("door.cfg", Lines({"TRIBBS", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));
  dir.Write("TRIBBS.SYS", Lines({"7", "Kim\xFFLee", "", "110", "", "Y", "45", "555-0100", "", "", "1", "0", "0", "", "",
                                 "", "", "", "kimmy"}));
  ChildProgram launcher({kLauncher, dir.Path("port"), "-", kProbe, dir.Path("door.cfg"), "-H", "{fd}"});
  int fd = Connect(LauncherPort(dir.Path("port")));
  ASSERT_GE(fd, 0);
  ByteReader caller{fd, {}};
  const std::string opening = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB" + std::string(1, '\0') + "\xFF\xFD\x03\xFF\xFD" +
                              std::string(1, '\0') + "\xFF\xFD\x1F";
  const std::string hello = "Hello, Kim\xFF\xFFLee!\n\r";
  ASSERT_TRUE(caller.WaitFor(hello)) << caller.Received();
  EXPECT_EQ(caller.Received(), opening + hello);

  const std::string naws = std::string("\xFF\xFA\x1F\x00\x84\x00\x2B\xFF\xF0", 9);
  WriteAll(fd, "a" + naws + "b\xFF\xFD\x18\xFF\xFF\r" + std::string(1, '\0') + "c");
  ASSERT_TRUE(caller.WaitFor("Key 99\n\r")) << caller.Received();
  std::string after = caller.Received().substr(opening.size() + hello.size());
  size_t refusal = after.find("\xFF\xFC\x18");  // WONT for the option asked of the door
  ASSERT_NE(refusal, std::string::npos) << after;
  after.erase(refusal, 3);
  EXPECT_EQ(after, "Key 97\n\rKey 98\n\rKey 255\n\rKey 13\n\rKey 99\n\r");

  close(fd);  // the caller hangs up
  EXPECT_EQ(launcher.Wait(5000), 0);
}

namespace {
// The real door under the launcher in tmux (the sysop's console), its caller a client of
// the test's that reads until the search menu and from then on takes nothing.
struct UnreadCaller {
  UnreadCaller() {
    WriteDoor32Config(bbs, "HOSTED.CFG", {});
    door = std::make_unique<TmuxConsole>(std::vector<std::string>{kLauncher, bbs.dir.Path("port"), bbs.dir.path,
                                                                  FERNWICK_BIN, "HOSTED.CFG", "-D", bbs.dir.path},
                                         bbs.dir.path);
    fd = Connect(LauncherPort(bbs.dir.Path("port")), 2048);
    ByteReader reader{fd, {}};
    ready = fd >= 0 && reader.WaitFor(kMenuPrompt);
  }
  ~UnreadCaller() {
    if (fd >= 0) close(fd);
  }
  SampleBbs bbs;
  std::unique_ptr<TmuxConsole> door;
  int fd = -1;
  bool ready = false;
};
}  // namespace

// A caller who stops reading while the door sends (menus asked for again and again): the
// door waits with its output, but the sysop's F6 taking the caller's time away still ends
// it, as at a key wait; the door used to wait with its output for ever.
TEST(HostsEndToEnd, TheTimeLimitEndsTheDoorWhileASocketCallerTakesNothing) {
  UnreadCaller caller;
  ASSERT_TRUE(caller.ready) << caller.door->Text();
  WriteAll(caller.fd, std::string(2000, 'z'));  // a key the menu does not know: drawn again
  ASSERT_TRUE(WaitUntil(5000, [&] {
    int queued = 0;
    return ioctl(caller.fd, FIONREAD, &queued) == 0 && queued >= 1024;
  }));
  usleep(500 * 1000);  // the door's send stopped by the full window
  for (int press = 0; press < 10; ++press) caller.door->SendKeys({"F6"});
  int status = -1;
  ASSERT_TRUE(caller.door->WaitForExit(&status, 10000)) << caller.door->Text();
  EXPECT_EQ(status, 0);
}

namespace {
// The resident memory of a process, in kilobytes (0 when it cannot be read).
long ResidentKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Sends bytes again and again, without blocking, until total bytes are sent or the
// socket has taken nothing for 2 s (the door no longer reads); the bytes sent.
size_t Flood(int fd, const std::string &bytes, size_t total) {
  std::string chunk;
  while (chunk.size() < 65536) chunk += bytes;
  size_t sent = 0;
  while (sent < total) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN) break;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return sent;
}
}  // namespace

// A client that sends telnet requests for ever and reads nothing: the door refuses a
// request repeated once, and stops reading while its answers cannot go, so its memory
// stays flat. It used to queue an answer for each request, growing with what was sent.
TEST(HostsEndToEnd, TelnetRequestsFromAClientThatNeverReadsLeaveTheMemoryFlat) {
  const std::string kDo = "\xFF\xFD\x18", kDont = "\xFF\xFE\x18";  // terminal type, which the door refuses
  for (const std::string &asks : {kDo, kDo + kDont}) {
    SCOPED_TRACE(asks.size() == 3 ? "the same request again and again" : "asked and taken back in turn");
    UnreadCaller caller;
    ASSERT_TRUE(caller.ready) << caller.door->Text();
    int pid = caller.door->Pid();
    long before = ResidentKb(pid);
    ASSERT_GT(before, 0);
    Flood(caller.fd, asks, 32u << 20);
    usleep(500 * 1000);  // what was sent has been read and answered
    EXPECT_LT(ResidentKb(pid) - before, 8 * 1024) << "kB more than the door's " << before << " kB";
    caller.door->SendKeys({"F9"});
    int status = -1;
    EXPECT_TRUE(caller.door->WaitForExit(&status, 10000)) << caller.door->Text();
  }
}

// inetd and xinetd start the door with the caller's socket as descriptors 0, 1 and 2 and
// -H 0: the console must not read the socket too (the client's negotiation would arrive
// as keys and typing be lost) nor draw on it.
TEST(HostsEndToEnd, SocketAsStandardDescriptorsAsInetdHandsItOver) {
  TempDir dir;
  dir.Write("door.cfg", Lines({"TRIBBS", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));
  dir.Write("TRIBBS.SYS", Lines({"7", "Kim Lee", "", "110", "", "Y", "45", "555-0100", "", "", "1", "0", "0", "", "",
                                 "", "", "", "kimmy"}));
  ChildProgram launcher({kLauncher, "--inetd", dir.Path("port"), "-", kProbe, dir.Path("door.cfg"), "-H", "{fd}"});
  int fd = Connect(LauncherPort(dir.Path("port")));
  ASSERT_GE(fd, 0);
  ByteReader caller{fd, {}};
  const std::string hello = "Hello, Kim Lee!\n\r";
  ASSERT_TRUE(caller.WaitFor(hello)) << caller.Received();
  size_t after_hello = caller.Received().find(hello) + hello.size();
  // A client's answers to the door's requests, then typing, a byte at a time.
  WriteAll(fd, "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F");
  for (char key : std::string("abcdefgh")) WriteAll(fd, std::string(1, key));
  ASSERT_TRUE(caller.WaitFor("Key 104\n\r")) << caller.Received();
  EXPECT_EQ(caller.Received().substr(after_hello),
            "Key 97\n\rKey 98\n\rKey 99\n\rKey 100\n\rKey 101\n\rKey 102\n\rKey 103\n\rKey 104\n\r");
  // Nothing of a console's terminal set-up reached the caller.
  EXPECT_EQ(caller.Received().find("\x1b[?1049h"), std::string::npos);
  close(fd);
  EXPECT_EQ(launcher.Wait(5000), 0);
}

// socat as a plain telnet front end (the docs' recipe): the door on a pseudo-terminal and
// on pipes, doing telnet itself with --telnet, ended by the client's hang-up.
TEST(HostsEndToEnd, SocatFrontEndOnAPseudoTerminalAndOnPipes) {
  for (const std::string options : {",pty,raw,echo=0", ",pipes"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));
    dir.Write("DOOR32.SYS", Door32("0", "-1"));
    int port = FreePort();
    ASSERT_GT(port, 0);
    ChildProgram socat({"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                        "EXEC:" + kProbe + " " + dir.Path("door.cfg") + " --stdio --telnet" + options + ",stderr"});
    int fd = -1;
    ASSERT_TRUE(WaitUntil(5000, [&] { return (fd = Connect(port)) >= 0; }));
    ByteReader caller{fd, {}};
    ASSERT_TRUE(caller.WaitFor("Hello, Zo\x89 \xCD\xCD!\n\r")) << caller.Received();
    EXPECT_EQ(caller.Received().rfind("\xFF\xFB\x01", 0), 0u) << caller.Received();  // the door's telnet
    WriteAll(fd, "\xFF\xFD\x01x");
    ASSERT_TRUE(caller.WaitFor("Key 120\n\r")) << caller.Received();
    EXPECT_EQ(caller.Received().find("Key 255"), std::string::npos) << caller.Received();
    close(fd);
    EXPECT_EQ(socat.Wait(5000), 0);
  }
}

// A host that writes seconds where DOOR32.SYS has minutes (40000), and numbers past 16
// bits in the other drop files: the door keeps the field's largest value and serves the
// caller, instead of a wrapped negative time that ends the call at once.
TEST(HostsEndToEnd, DropFileNumbersPastTheirFieldDoNotEndTheCall) {
  struct Case {
    std::string type, file, text;
  };
  const Case kCases[] = {
      {"DOOR32", "door32.sys", Lines({"0", "-1", "0", "Mystic BBS", "4", "Zoe", "zoe", "110", "40000", "1", "3"})},
      {"TRIBBS", "TRIBBS.SYS",
       Lines({"7", "Kim Lee", "", "70000", "", "Y", "40000", "555-0100", "", "", "1", "0", "0", "", "", "", "", "",
              "kimmy"})},
      {"WWIV", "CHAIN.TXT", Lines({"7", "kimmy", "Kim Lee", "", "",      "", "", "", "",  "", "110",
                                   "",  "",      "1",       "", "40000", "", "", "", "0", "0"})},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    TempDir dir;
    dir.Write("door.cfg", Lines({c.type, dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));
    dir.Write(c.file, c.text);
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    HostedDoor door({kProbe, "door.cfg", "--stdio"}, dir.path, "", to_door[0], from_door[1]);
    close(to_door[0]);
    close(from_door[1]);
    ByteReader caller{from_door[0], {}};
    ASSERT_TRUE(caller.WaitFor("Hello, ")) << caller.Received() << door.Errors();
    // The time is looked at while the door waits for a key: it waits a while first.
    ASSERT_FALSE(caller.WaitFor("expired", 1000)) << caller.Received();
    WriteAll(to_door[1], "a");
    EXPECT_TRUE(caller.WaitFor("Key 97\n\r")) << caller.Received();
    WriteAll(to_door[1], "q");
    EXPECT_EQ(door.Wait(), 0) << door.Errors();
    close(to_door[1]);
    close(from_door[0]);
  }
}

// A message names a file as it is on disk (the hosts write lower-case names), not as the
// door spelled it for DOS; the door's arguments stay as the host gave them, which is what
// ps shows.
TEST(HostsEndToEnd, MessagesNameFilesAsOnDiskAndTheArgumentsStayAsGiven) {
  TempDir dir;
  dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));
  dir.Write("node9/door32.sys", Door32("0", "-1"));
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  HostedDoor door({kProbe, "door.cfg", "--stdio", "-D", dir.Path("node9")}, dir.path, "", to_door[0], from_door[1]);
  close(to_door[0]);
  close(from_door[1]);
  ByteReader caller{from_door[0], {}};
  ASSERT_TRUE(caller.WaitFor("Hello, ")) << caller.Received() << door.Errors();
  std::ifstream cmdline("/proc/" + std::to_string(door.pid) + "/cmdline");
  std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_NE(words.find(std::string("\0door.cfg\0", 10)), std::string::npos) << words;
  EXPECT_NE(words.find(dir.Path("node9")), std::string::npos) << words;
  WriteAll(to_door[1], "q");
  EXPECT_EQ(door.Wait(), 0);
  close(to_door[1]);
  close(from_door[0]);

  std::string broken = Door32("0", "-1");
  broken.replace(broken.find("\r\n1\r\n3\r\n"), 8, "\r\n9\r\n3\r\n");
  dir.Write("node9/door32.sys", broken);
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC), null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  HostedDoor failing({kProbe, "door.cfg", "--stdio", "-D", dir.Path("node9")}, dir.path, "", null_in, null_out);
  close(null_in);
  close(null_out);
  EXPECT_EQ(failing.Wait(), 1);
  EXPECT_NE(failing.Errors().find("ERROR: " + dir.Path("node9") + "/door32.sys line 10 holds"), std::string::npos)
      << failing.Errors();
}

// CHARSET=AUTO asks the caller's terminal where one UTF-8 character took it: one column
// on from the row's start is UTF-8, two is CP437, and no answer within half a second is
// CP437 too. The choice holds both ways for the rest of the call. Behind a host that
// converts the door's output (ENiGMA's encoding: utf8) every terminal answers as UTF-8,
// and a CP437 caller's keys, which the host passes as typed, are still the PC's.
TEST(HostsEndToEnd, AutoCharsetAsksTheCallersTerminal) {
  const std::string kQuestion = "\r\xC3\xA9\x1b[6n";
  struct Case {
    std::string answer;  // "" for none
    std::string hello, typed, key;
  };
  const Case kCases[] = {
      {"\x1b[12;2R", "Hello, Zoë ══!\n\r", "\xC3\xA9", "Key 130\n\r"},
      {"\x1b[12;2R", "Hello, Zoë ══!\n\r", "\x89", "Key 137\n\r"},
      {"\x1b[12;3R", "Hello, Zo\x89 \xCD\xCD!\n\r", "\x82", "Key 130\n\r"},
      {"", "Hello, Zo\x89 \xCD\xCD!\n\r", "\x82", "Key 130\n\r"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.hello);
    TempDir dir;
    dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", "", "CHARSET=AUTO"}));
    ChildProgram launcher({kLauncher, dir.Path("port"), dir.path, kProbe, dir.Path("door.cfg")});
    int fd = Connect(LauncherPort(dir.Path("port")));
    ASSERT_GE(fd, 0);
    ByteReader caller{fd, {}};
    ASSERT_TRUE(caller.WaitFor(kQuestion)) << caller.Received();
    size_t asked = caller.Received().find(kQuestion) + kQuestion.size();
    if (!c.answer.empty()) WriteAll(fd, c.answer);
    ASSERT_TRUE(caller.WaitFor(c.hello)) << caller.Received();
    EXPECT_EQ(caller.Received().substr(asked), "\r\x1b[K" + c.hello);
    WriteAll(fd, c.typed);
    ASSERT_TRUE(caller.WaitFor(c.key)) << caller.Received();
    close(fd);
    EXPECT_EQ(launcher.Wait(5000), 0);
  }
}

// The same question on standard I/O through pipes, as ENiGMA runs a door with
// encoding: utf8 and --charset auto: its conversion makes every terminal answer as a
// UTF-8 one, and a CP437 caller's typed e diaeresis still arrives as the PC's byte.
TEST(HostsEndToEnd, AutoCharsetOnStandardIoBehindAHostThatConvertsTheOutput) {
  TempDir dir;
  dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));
  dir.Write("door32.sys", Door32("2", "-1"));  // as ENiGMA writes it under stdio
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  HostedDoor door({kProbe, "door.cfg", "--stdio", "--charset", "auto"}, dir.path, "", to_door[0], from_door[1]);
  close(to_door[0]);
  close(from_door[1]);
  ByteReader caller{from_door[0], {}};
  ASSERT_TRUE(caller.WaitFor("\r\xC3\xA9\x1b[6n")) << caller.Received() << door.Errors();
  WriteAll(to_door[1], "\x1b[3;2R");
  ASSERT_TRUE(caller.WaitFor("Hello, Zoë ══!\n\r")) << caller.Received();
  WriteAll(to_door[1], "\x89\xC3\xA9");
  ASSERT_TRUE(caller.WaitFor("Key 137\n\rKey 130\n\r")) << caller.Received();
  close(to_door[1]);
  EXPECT_EQ(door.Wait(), 0) << door.Errors();
  close(from_door[0]);
}

// A host that gives the door's standard error the caller's terminal as well (ENiGMA's
// node-pty): a start-up message reaches the caller in the caller's characters, as the
// door's other output would, not as UTF-8 for a host that converts CP437 itself.
TEST(HostsEndToEnd, StartUpMessageOnTheCallersTerminalIsInTheCallersCharacters) {
  struct Case {
    std::vector<std::string> switches;
    std::string mark;
  };
  const Case kCases[] = {{{}, "\xFE ERROR: "}, {{"--charset", "utf8"}, "■ ERROR: "}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mark);
    TempDir dir;
    dir.Write("door.cfg", Lines({"DOOR32", dir.path, "Fern Hollow BBS", "Sam Sysop", "0", ""}));  // no drop file
    CallerLine caller;
    std::vector<std::string> argv = {kProbe, "door.cfg", "--stdio"};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    HostedDoor door(argv, dir.path, caller.SlavePath(), -1, -1, true);
    EXPECT_EQ(door.Wait(), 1);
    ASSERT_TRUE(caller.WaitForBytes("not found!")) << caller.Received();
    EXPECT_NE(caller.Received().find(c.mark), std::string::npos) << caller.Received();
  }
}

// A host that gives the door's standard error the caller's terminal too (node-pty, a
// socket as descriptors 0-2): two problems in a row (the audit line, then the welcome
// text at a validation) each stand on rows 22-23 of the caller's screen, said once, with
// no second copy written at the cursor over the rows below.
TEST(HostsEndToEnd, ProblemsInTheSessionStandOnTheCallersRowsOnceWhenStandardErrorIsTheirs) {
  SampleBbs bbs;
  ASSERT_TRUE(bbs.ok);
  WriteDoor32Config(bbs, "HOSTED.CFG", {"AUDIT=missing/AUDIT.LOG"});
  bbs.dir.Write("node3/DOOR32.SYS", Door32("0", "-1"));
  std::filesystem::remove(bbs.dir.Path("WELCOME.TXT"));
  CallerLine caller;
  HostedDoor door({FERNWICK_BIN, "HOSTED.CFG", "--stdio", "-D", bbs.dir.Path("node3")}, bbs.dir.path,
                  caller.SlavePath(), -1, -1, true);
  ASSERT_TRUE(caller.WaitForBytes(std::string(kMenuPrompt) + " ")) << caller.Received();
  caller.Send("U4\r");
  ASSERT_TRUE(caller.WaitForBytes("Enter to save: ")) << caller.Received();
  const std::string notice = "Problems with the configuration of this door, notify sysop!";
  const std::string reasons[] = {"Unable to write the audit file missing/AUDIT.LOG: No such file or directory",
                                 "Unable to open: " + bbs.dir.Path("WELCOME.TXT")};
  caller.Send("v");
  for (const std::string &reason : reasons) {
    SCOPED_TRACE(reason);
    size_t mark = caller.Received().size();
    ASSERT_TRUE(caller.WaitForBytesAfter(mark, notice)) << caller.Received();
    std::vector<std::string> rows;
    std::stringstream lines(caller.Screen(80, 25));
    for (std::string line; std::getline(lines, line);) rows.push_back(line.erase(line.find_last_not_of(' ') + 1));
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[21], reason);
    EXPECT_EQ(rows[22], notice);
    EXPECT_EQ(rows[23], "");
    EXPECT_EQ(rows[24], "");
    const std::string &received = caller.Received();
    EXPECT_EQ(received.find(reason, received.find(reason, mark) + 1), std::string::npos) << "said twice";
    caller.Send(" ");
  }
  ASSERT_TRUE(WaitUntil(5000, [&] { return caller.Screen(80, 25).find("Enter to save:") != std::string::npos; }))
      << caller.Screen(80, 25);
  caller.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
