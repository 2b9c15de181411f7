// The serial driver end to end: a program on COM1 with the caller on a pseudo-terminal
// (the FOSSIL-like back end) or on a Unix-domain socket (the direct UART back end): bytes
// both ways, a hang-up ending it with status 0 within a second, and a device that cannot
// serve as a line refused with status 1.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

const std::string kProgram = std::string(E2E_PROGRAM_DIR) + "/serial_echo";

// The test program with its line device and data directory.
struct Program : ChildProgram {
  Program(const std::string &device, const std::string &dir) : ChildProgram({kProgram, device, dir}) {}
};

std::string Slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The caller's side of the direct back end: a socket the program connects to.
struct SocketCaller {
  int listener = -1, fd = -1;
  std::string received;
  explicit SocketCaller(const std::string &path) {
    listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(listener, 1);
  }
  ~SocketCaller() {
    HangUp();
    close(listener);
  }
  bool Accept() {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    fd = accept(listener, nullptr, nullptr);
    return fd >= 0;
  }
  void Send(const std::string &bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool WaitForBytes(const std::string &needle) {
    for (int i = 0; i < 500 && received.find(needle) == std::string::npos; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) == 1) {
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
      }
    }
    return received.find(needle) != std::string::npos;
  }
  void HangUp() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

}  // namespace

TEST(SerialLine, PseudoTerminalCallerTalksAndHangsUp) {
  TempDir dir;
  CallerLine caller;
  Program program(caller.SlavePath(), dir.path);
  ASSERT_TRUE(caller.WaitForBytes("hello\r\n"));
  caller.Send("a\xff");
  ASSERT_TRUE(caller.WaitForBytes("[a][\xff]"));
  EXPECT_EQ(caller.Received(), "hello\r\n[a][\xff]") << "raw bytes, nothing added";
  auto start = std::chrono::steady_clock::now();
  caller.HangUp();
  EXPECT_EQ(program.Wait(3000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Slurp(dir.Path("log")), "fossil\nclosed\n");
}

TEST(SerialLine, PseudoTerminalCallerGetsTheLastBytesBeforeTheClose) {
  TempDir dir;
  CallerLine caller;
  Program program(caller.SlavePath(), dir.path);
  ASSERT_TRUE(caller.WaitForBytes("hello\r\n"));
  caller.Send("q");
  EXPECT_EQ(program.Wait(5000), 0);
  EXPECT_TRUE(caller.WaitForBytes("bye\r\n"));
}

TEST(SerialLine, SocketCallerOnTheDirectUart) {
  TempDir dir;
  SocketCaller caller(dir.Path("com1.sock"));
  Program program(dir.Path("com1.sock"), dir.path);
  ASSERT_TRUE(caller.Accept());
  ASSERT_TRUE(caller.WaitForBytes("hello\r\n"));
  // An XOFF is no input, and the byte after it releases whatever it held.
  caller.Send("x\x13");
  caller.Send("y");
  ASSERT_TRUE(caller.WaitForBytes("[x][y]"));
  EXPECT_EQ(caller.received, "hello\r\n[x][y]");
  auto start = std::chrono::steady_clock::now();
  caller.HangUp();
  EXPECT_EQ(program.Wait(3000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Slurp(dir.Path("log")), "direct\nclosed\n");
}

TEST(SerialLine, ADeviceThatIsNoLineIsRefused) {
  TempDir dir;
  dir.Write("COM1", "not a device\n");
  struct {
    std::string device;
  } table[] = {{dir.Path("COM1")}, {dir.Path("missing")}, {dir.path}};
  for (const auto &row : table) {
    Program program(row.device, dir.path);
    EXPECT_EQ(program.Wait(3000), 1) << row.device;
  }
}
