// The real caller's line on the Linux tty driver (see line.h). The descriptor is
// non-blocking, so a caller who holds our output with XOFF or CTS never hangs the door:
// the callers above decide how long to wait and watch the carrier meanwhile.
#include "platform/line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/read_ahead.h"
#include "platform/wait.h"

namespace {

struct SpeedRow {
  int32_t rate;
  speed_t code;
};
constexpr SpeedRow kSpeeds[] = {
    {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Output still queued at close is given this long to leave before it is discarded, so a
// caller holding XOFF cannot keep the door from ending.
constexpr int kCloseDrainMs = 2000;

struct TtyLine final : PlatformLine {
  int fd = -1;
  bool modem_lines = false;  // TIOCMGET works: a serial device with DCD and DTR
  bool gone = false;         // the device reported an error or a hang-up on read/write
  termios saved{};
  ReadAhead ahead;  // bytes read ahead for InputWaiting

  LineOpenResult Open(const char *path) override {
    if (fd >= 0) Close();
    int f = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) return errno == ENOENT ? LineOpenResult::NotFound : LineOpenResult::Failed;
    termios t{};
    if (!isatty(f) || tcgetattr(f, &t) != 0) {
      close(f);
      return LineOpenResult::NotTerminal;
    }
    saved = t;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(HUPCL | CRTSCTS | CSTOPB | PARENB);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 1 a non-blocking read tells "nothing yet" (EAGAIN) from "gone" (0, EIO).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(f, TCSANOW, &t) != 0) {
      close(f);
      return LineOpenResult::Failed;
    }
    int bits = 0;
    modem_lines = ioctl(f, TIOCMGET, &bits) == 0;
    fd = f;
    gone = false;
    ahead.Clear();
    PlatformWatchInput(fd);
    return LineOpenResult::Ok;
  }

  void Close() override {
    if (fd < 0) return;
    PlatformUnwatchInput(fd);
    int64_t start = Clock().Milliseconds();
    int queued = 0;
    while (!gone && Carrier() && ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 &&
           Clock().Milliseconds() - start < kCloseDrainMs) {
      Clock().DelayMs(10);
    }
    // Only output that could not leave is thrown away. (On a pseudo-terminal nothing is
    // ever queued on this side, and a flush would discard what the other side has yet to
    // read.)
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) tcflush(fd, TCOFLUSH);
    termios t = saved;
    t.c_cflag &= ~HUPCL;  // the BBS keeps the call after the door
    tcsetattr(fd, TCSANOW, &t);
    close(fd);
    fd = -1;
    ahead.Clear();
  }

  bool IsOpen() override { return fd >= 0; }

  bool SetSpeed(int32_t rate) override {
    if (fd < 0) return false;
    for (const SpeedRow &row : kSpeeds) {
      if (row.rate != rate) continue;
      termios t{};
      if (tcgetattr(fd, &t) != 0) return false;
      cfsetspeed(&t, row.code);
      return tcsetattr(fd, TCSANOW, &t) == 0;
    }
    return false;
  }

  void SetFlowControl(bool cts_rts, bool xon_transmit, bool xon_receive) override {
    if (fd < 0) return;
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    t.c_cflag = cts_rts ? (t.c_cflag | CRTSCTS) : (t.c_cflag & ~CRTSCTS);
    t.c_iflag = xon_transmit ? (t.c_iflag | IXON | IXANY) : (t.c_iflag & ~(IXON | IXANY));
    t.c_iflag = xon_receive ? (t.c_iflag | IXOFF) : (t.c_iflag & ~IXOFF);
    tcsetattr(fd, TCSANOW, &t);
  }

  // Reads what is waiting into the read-ahead buffer; false when nothing is there.
  bool Fill() {
    if (ahead.Waiting()) return true;
    if (fd < 0 || gone) return false;
    ssize_t n = read(fd, ahead.bytes, sizeof ahead.bytes);
    if (n > 0) {
      ahead.Filled(static_cast<size_t>(n));
      return true;
    }
    // End of file or EIO: a pseudo-terminal whose other side has closed, or a device
    // that has gone away.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) gone = true;
    return false;
  }

  int Read(uint8_t *buffer, size_t size) override {
    if (!Fill()) return gone || fd < 0 ? -1 : 0;
    return ahead.Take(buffer, size);
  }

  int Write(const uint8_t *data, size_t size) override {
    if (fd < 0 || gone) return -1;
    ssize_t n = write(fd, data, size);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EINTR) return 0;
    gone = true;
    return -1;
  }

  bool InputWaiting() override { return Fill(); }

  // A full or held line says when it takes output again, instead of being looked at
  // every few milliseconds: a caller draining a long dump is fed at once.
  void AwaitRoom(int32_t ms) override {
    if (fd < 0 || gone) return;
    PlatformPollWatched(ms, fd);
  }

  bool Carrier() override {
    if (fd < 0 || gone) return false;
    if (modem_lines) {
      int bits = 0;
      if (ioctl(fd, TIOCMGET, &bits) != 0) return false;
      return (bits & TIOCM_CAR) != 0;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
  }

  void SetDTR(bool up) override {
    if (fd < 0 || !modem_lines) return;
    int bit = TIOCM_DTR;
    ioctl(fd, up ? TIOCMBIS : TIOCMBIC, &bit);
  }
};

TtyLine tty_line;
PlatformLine *current = &tty_line;

}  // namespace

LineDeviceKind PlatformLineDeviceKind(const char *path) {
  struct stat st {};
  if (stat(path, &st) != 0) return LineDeviceKind::Missing;
  if (S_ISSOCK(st.st_mode)) return LineDeviceKind::Stream;
  if (!S_ISCHR(st.st_mode)) return LineDeviceKind::Unusable;
  int f = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return LineDeviceKind::Stream;  // the open that follows reports why
  bool tty = isatty(f);
  // The last close of a serial device drops DTR while HUPCL is set, which would hang
  // up the call before the door has even opened the line.
  termios t{};
  if (tty && tcgetattr(f, &t) == 0 && (t.c_cflag & HUPCL)) {
    t.c_cflag &= ~HUPCL;
    tcsetattr(f, TCSANOW, &t);
  }
  close(f);
  return tty ? LineDeviceKind::Terminal : LineDeviceKind::Stream;
}

PlatformLine &Line() { return *current; }

void SetLine(PlatformLine *line) { current = line ? line : &tty_line; }
