// The real caller's line on pseudo-terminals: what kind of device a COM path names, raw
// bytes both ways, the carrier as the other side's open, and a caller who holds our
// output with XOFF and then hangs up.
#include "platform/line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/wait.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// A pseudo-terminal pair: the test holds the caller's side (master), the line opens the
// slave by its path.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~Pty() { HangUp(); }
  void HangUp() {
    if (master >= 0) close(master);
    master = -1;
  }
  void Send(const std::string &bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Received() const {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 1000);  // the pseudo-terminal hands bytes over asynchronously
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
    return all;
  }
};

// Waits (up to a second, on the line's own descriptor) for what the caller sent.
void AwaitInput(PlatformLine &line) {
  for (int i = 0; i < 100 && !line.InputWaiting(); ++i) PlatformPollWatched(10);
}

// Reads until `want` bytes have come or the caller has been silent for a second.
std::string ReadAll(PlatformLine &line, size_t want) {
  std::string all;
  uint8_t buffer[100];
  while (all.size() < want) {
    AwaitInput(line);
    int n = line.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    all.append(reinterpret_cast<char *>(buffer), n);
  }
  return all;
}

}  // namespace

TEST(LineDeviceKind, TellsTerminalsFromStreamsAndTheUnusable) {
  TempDir dir;
  std::string file = dir.path + "/COM1";
  FILE *f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  std::string socket_path = dir.path + "/modem.sock";
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());

  struct {
    std::string path;
    LineDeviceKind kind;
  } cases[] = {
      {dir.path + "/nothing", LineDeviceKind::Missing},
      {file, LineDeviceKind::Unusable},
      {dir.path, LineDeviceKind::Unusable},
      {fifo, LineDeviceKind::Unusable},
      {"/dev/null", LineDeviceKind::Stream},
      {socket_path, LineDeviceKind::Stream},
      {pty.slave, LineDeviceKind::Terminal},
  };
  for (const auto &c : cases) EXPECT_EQ(PlatformLineDeviceKind(c.path.c_str()), c.kind) << c.path;
  close(s);
}

TEST(Line, RefusesWhatIsNotATerminal) {
  TempDir dir;
  std::string file = dir.path + "/COM1";
  FILE *f = fopen(file.c_str(), "w");
  fclose(f);
  EXPECT_EQ(Line().Open((dir.path + "/missing").c_str()), LineOpenResult::NotFound);
  EXPECT_EQ(Line().Open(file.c_str()), LineOpenResult::NotTerminal);
  EXPECT_EQ(Line().Open("/dev/null"), LineOpenResult::NotTerminal);
  EXPECT_FALSE(Line().IsOpen());
  EXPECT_FALSE(Line().Carrier());
  uint8_t byte = 'x';
  EXPECT_EQ(Line().Write(&byte, 1), -1);
}

TEST(Line, CarriesRawBytesBothWaysWhileTheCallerIsThere) {
  Pty pty;
  PlatformLine &line = Line();
  ASSERT_EQ(line.Open(pty.slave.c_str()), LineOpenResult::Ok);
  EXPECT_TRUE(line.Carrier());
  EXPECT_FALSE(line.InputWaiting());

  std::string all_bytes;
  for (int c = 0; c < 256; ++c) all_bytes += static_cast<char>(c);
  // No echo, no newline translation, no signals: what one side sends the other gets.
  pty.Send(all_bytes);
  EXPECT_EQ(ReadAll(line, all_bytes.size()), all_bytes);
  const std::string out = "\n\r\x1b[6n\x03\xff";
  EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t *>(out.data()), out.size()), static_cast<int>(out.size()));
  EXPECT_EQ(pty.Received(), out);
  EXPECT_TRUE(line.SetSpeed(38400));
  EXPECT_FALSE(line.SetSpeed(33600));
  line.SetDTR(false);  // a pseudo-terminal has no modem lines: nothing happens
  EXPECT_TRUE(line.Carrier());

  pty.HangUp();
  EXPECT_FALSE(line.Carrier());
  uint8_t buffer[8];
  EXPECT_EQ(line.Read(buffer, sizeof buffer), -1);
  line.Close();
  EXPECT_FALSE(line.IsOpen());
}

// The caller sends XOFF; returns once the line holds our output (what left before the
// XOFF took effect read away).
void HoldOutput(Pty &pty, PlatformLine &line) {
  pty.Send("\x13");
  const uint8_t probe = '.';
  for (int i = 0; i < 100000 && line.Write(&probe, 1) == 1; ++i) {
  }
  pty.Received();
}

TEST(Line, AfterAnXoffXonOrAnyOtherByteReleasesOutput) {
  struct {
    const char *release;
    std::string input;  // what of it reaches the input
  } table[] = {{"\x11", ""}, {"m", "m"}};
  for (const auto &row : table) {
    Pty pty;
    PlatformLine &line = Line();
    ASSERT_EQ(line.Open(pty.slave.c_str()), LineOpenResult::Ok);
    line.SetFlowControl(false, true, false);
    HoldOutput(pty, line);
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(line.Write(abc, 3), 0) << row.input;
    EXPECT_FALSE(line.InputWaiting()) << "the XOFF is flow control, not input";
    pty.Send(row.release);
    int n = 0;
    for (int i = 0; i < 100 && n == 0; ++i) {
      n = line.Write(abc, 3);
      if (n == 0) PlatformPollWatched(10);
    }
    EXPECT_EQ(n, 3) << row.input;
    EXPECT_EQ(pty.Received(), "abc") << row.input;
    EXPECT_EQ(ReadAll(line, row.input.size()), row.input);
    line.Close();
  }
}

TEST(Line, AnXoffWithoutXonHoldsOutputUntilTheCallerHangsUp) {
  FakeClock clock;  // the close's bounded drain must not wait in real time
  Pty pty;
  PlatformLine &line = Line();
  ASSERT_EQ(line.Open(pty.slave.c_str()), LineOpenResult::Ok);
  line.SetFlowControl(false, true, false);
  HoldOutput(pty, line);
  const std::string block(1024, 'x');
  int n = 0;
  for (int i = 0; i < 1000; ++i) {
    n = line.Write(reinterpret_cast<const uint8_t *>(block.data()), block.size());
    if (n <= 0) break;
  }
  EXPECT_EQ(n, 0) << "held output takes nothing once the driver's buffer (if any) is full";
  EXPECT_EQ(pty.Received(), "");
  pty.HangUp();
  EXPECT_FALSE(line.Carrier());
  EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t *>(block.data()), 1), -1);
  line.Close();
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(clock.waited_ms, 0);  // nothing to wait for with the caller gone
}

TEST(Line, AFloodingCallerLosesNothingAndNeverBlocksTheReader) {
  Pty pty;
  PlatformLine &line = Line();
  ASSERT_EQ(line.Open(pty.slave.c_str()), LineOpenResult::Ok);
  std::string flood;
  for (int i = 0; i < 300000; ++i) flood += static_cast<char>('a' + i % 26);
  size_t sent = 0;
  std::string got;
  uint8_t buffer[37];  // odd-sized reads across the read-ahead's refills
  for (int idle = 0; got.size() < flood.size() && idle < 1000;) {
    if (sent < flood.size()) {
      ssize_t n = write(pty.master, flood.data() + sent, flood.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    int n = line.Read(buffer, sizeof buffer);
    ASSERT_GE(n, 0);
    if (n == 0) {
      ++idle;
      pollfd room{pty.master, POLLOUT, 0};
      if (sent == flood.size() || poll(&room, 1, 10) == 0) PlatformPollWatched(10);
    } else {
      idle = 0;
      got.append(reinterpret_cast<char *>(buffer), n);
    }
  }
  EXPECT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood);
  line.Close();
}

TEST(Line, RawWhileOpenAndTheOldSettingsBackWithoutHangUpOnClose) {
  Pty pty;
  int watcher = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // to read the settings
  ASSERT_GE(watcher, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(watcher, &before), 0);
  before.c_cflag |= HUPCL;  // as a BBS might leave a serial port
  ASSERT_EQ(tcsetattr(watcher, TCSANOW, &before), 0);

  PlatformLine &line = Line();
  ASSERT_EQ(line.Open(pty.slave.c_str()), LineOpenResult::Ok);
  termios t{};
  ASSERT_EQ(tcgetattr(watcher, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | CSIZE), static_cast<tcflag_t>(CLOCAL | CREAD | CS8));
  EXPECT_EQ(t.c_cflag & (HUPCL | PARENB | CSTOPB), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);

  struct {
    bool cts, xon_tx, xon_rx;
  } flows[] = {{true, true, false}, {false, false, true}, {false, false, false}};
  for (const auto &f : flows) {
    line.SetFlowControl(f.cts, f.xon_tx, f.xon_rx);
    ASSERT_EQ(tcgetattr(watcher, &t), 0);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, f.cts);
    EXPECT_EQ((t.c_iflag & IXON) != 0, f.xon_tx);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, f.xon_rx);
  }

  line.Close();
  ASSERT_EQ(tcgetattr(watcher, &t), 0);
  EXPECT_EQ(t.c_lflag, before.c_lflag);
  EXPECT_EQ(t.c_iflag, before.c_iflag);
  EXPECT_EQ(t.c_cflag, before.c_cflag & ~HUPCL) << "the last close must not drop DTR";
  close(watcher);
}
