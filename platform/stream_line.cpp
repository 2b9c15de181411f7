// The caller on inherited descriptors (see stream_line.h). Nothing here changes the
// descriptors' flags, which the host may share: reads and writes only happen when poll
// says they will not wait, and a socket is used with per-call non-blocking sends and
// receives. A TCP socket's Nagle delay is switched off while the door has the call and
// put back as the host had it when the door lets go.
#include "platform/stream_line.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/read_ahead.h"
#include "platform/wait.h"

namespace {

// A terminal takes at least this much when poll says it is writable; a pipe a page.
constexpr size_t kWriteChunk = 256;

bool Ready(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & events) != 0;
}

struct StreamLine final : PlatformLine {
  int in = -1, out = -1;
  bool socket = false;
  bool gone = false;
  bool raw_terminal = false;  // stdin was a terminal put into raw mode
  int saved_nodelay = -1;     // TCP_NODELAY as the host left it (-1: not a TCP socket)
  termios saved{};
  ReadAhead ahead;  // bytes read ahead for InputWaiting

  void Attach(int in_fd, int out_fd, bool is_socket) {
    in = in_fd;
    out = out_fd;
    socket = is_socket;
    gone = false;
    ahead.Clear();
    // A caller who leaves while the door writes must end the door through its exit
    // routines, not by the signal.
    signal(SIGPIPE, SIG_IGN);
    termios t{};
    if (!socket && isatty(in) && tcgetattr(in, &t) == 0) {
      saved = t;
      cfmakeraw(&t);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      raw_terminal = tcsetattr(in, TCSANOW, &t) == 0;
    }
    if (socket) NoDelay();
    PlatformWatchInput(in);
  }

  // Without it each small block (a prompt, a spinner step) waits for the caller's
  // delayed acknowledgement of the one before, tens of milliseconds each.
  void NoDelay() {
    int value = 0, on = 1;
    socklen_t size = sizeof value;
    saved_nodelay = -1;
    if (getsockopt(in, IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0) return;  // not TCP
    if (setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) saved_nodelay = value;
  }

  LineOpenResult Open(const char *) override { return in >= 0 ? LineOpenResult::Ok : LineOpenResult::Failed; }

  void Close() override {
    if (in < 0) return;
    PlatformUnwatchInput(in);
    if (raw_terminal) tcsetattr(in, TCSADRAIN, &saved);
    raw_terminal = false;
    if (socket && saved_nodelay >= 0) setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &saved_nodelay, sizeof saved_nodelay);
    if (socket) close(in);  // the host keeps its own copy of the call, if it wants it
    in = out = -1;
  }

  bool IsOpen() override { return in >= 0; }
  bool SetSpeed(int32_t) override { return false; }
  void SetFlowControl(bool, bool, bool) override {}
  void SetDTR(bool) override {}

  bool Fill() {
    if (ahead.Waiting()) return true;
    if (in < 0 || gone) return false;
    ssize_t n;
    if (socket) {
      n = recv(in, ahead.bytes, sizeof ahead.bytes, MSG_DONTWAIT);
    } else {
      // A pipe whose writer has gone polls readable too: the read then sees its end.
      if (!Ready(in, POLLIN | POLLHUP)) return false;
      n = read(in, ahead.bytes, sizeof ahead.bytes);
    }
    if (n > 0) {
      ahead.Filled(static_cast<size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) gone = true;
    return false;
  }

  int Read(uint8_t *buffer, size_t size) override {
    if (!Fill()) return gone || in < 0 ? -1 : 0;
    return ahead.Take(buffer, size);
  }

  int Write(const uint8_t *data, size_t size) override {
    if (out < 0 || gone) return -1;
    ssize_t n;
    if (socket) {
      n = send(out, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      if (!Ready(out, POLLOUT | POLLERR | POLLHUP)) return 0;
      n = write(out, data, size < kWriteChunk ? size : kWriteChunk);
    }
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    gone = true;
    return -1;
  }

  bool InputWaiting() override { return Fill(); }

  // Waits for room on the output (or a sysop's key), but not on the caller's own input:
  // a caller who holds our output and sends meanwhile leaves bytes unread here, which
  // would end every wait at once and spin the door.
  void AwaitRoom(int32_t ms) override {
    if (out < 0 || gone) return;
    PlatformUnwatchInput(in);
    PlatformPollWatched(ms, out);
    PlatformWatchInput(in);
  }

  bool Carrier() override {
    if (in < 0 || gone) return false;
    if (socket) {
      // The peer's close reads as an end of data; peeking leaves the bytes before it.
      uint8_t byte;
      ssize_t n = recv(in, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) gone = true;
      return !gone;
    }
    // Input that has ended (a closed pipe, a pseudo-terminal hung up) with nothing left
    // to read, or an output whose reader has gone.
    pollfd p[2] = {{in, POLLIN, 0}, {out, 0, 0}};
    if (poll(p, 2, 0) < 0) return true;
    if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN)) return false;
    return (p[1].revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
  }
};

StreamLine stream_line;

bool IsOpenDescriptor(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

}  // namespace

StreamLineResult PlatformAttachStdio() {
  if (!IsOpenDescriptor(STDIN_FILENO) || !IsOpenDescriptor(STDOUT_FILENO)) return StreamLineResult::NotOpen;
  stream_line.Attach(STDIN_FILENO, STDOUT_FILENO, false);
  return StreamLineResult::Ok;
}

StreamLineResult PlatformAttachSocket(int fd) {
  if (!IsOpenDescriptor(fd)) return StreamLineResult::NotOpen;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return StreamLineResult::NotSocket;
  // The shell of Alt+D and anything else the door starts must not hold the call.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  stream_line.Attach(fd, fd, true);
  return StreamLineResult::Ok;
}

PlatformLine &PlatformStreamLine() { return stream_line; }

void PlatformTellUnattachedCaller(int socket_fd, const char *text) {
  size_t length = strlen(text);
  if (socket_fd >= 0) {
    struct stat st {};
    if (fstat(socket_fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    ssize_t ignored = send(socket_fd, text, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    return;
  }
  signal(SIGPIPE, SIG_IGN);  // a caller already gone is no reason to end otherwise
  if (!Ready(STDOUT_FILENO, POLLOUT)) return;
  ssize_t ignored = write(STDOUT_FILENO, text, length);
  (void)ignored;
}
