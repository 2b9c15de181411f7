// The real console on the process's terminal: raw mode and the alternate screen while the
// door runs, frames drawn by the presenter, keys decoded from stdin, the terminal put back
// on every way out. Terminating signals end the program in order (exit routines run) at
// its next key test; a crash restores the terminal from the handler itself.
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/presenter.h"
#include "platform/stdout.h"
#include "platform/wait.h"

namespace {

constexpr int kPresentIntervalMs = 8;  // long output: at most one frame this often
constexpr int kEscapeTimeoutMs = 30;   // a lone ESC: no next byte within this time
constexpr size_t kKeptOutputBytes = 2048;

const char kEnterScreen[] = "\x1b[?1049h\x1b[?7l";
const char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

void WriteAll(int fd, const char *data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal has gone; nothing left to show
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// What the signal handlers may touch: plain values only.
volatile sig_atomic_t g_terminate_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_terminal_changed = 0;  // raw mode or the alternate screen is on
volatile sig_atomic_t g_continued = 0;         // stopped and continued since last seen
int g_wake_pipe[2] = {-1, -1};
int g_in_fd = STDIN_FILENO;
int g_out_fd = STDOUT_FILENO;
bool g_in_tty = false;
bool g_out_tty = false;
struct termios g_saved_termios;

// Async-signal-safe: only tcsetattr and write.
void RestoreTerminalNow() {
  if (!g_terminal_changed) return;
  g_terminal_changed = 0;
  if (g_out_tty) WriteAll(g_out_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  if (g_in_tty) tcsetattr(g_in_fd, TCSADRAIN, &g_saved_termios);
}

void Wake() {
  if (g_wake_pipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_wake_pipe[1], &byte, 1);
    (void)ignored;
  }
}

void OnTerminate(int signal_number) {
  if (g_terminate_signal) {
    // A second request while the exit routines run: stop now, terminal first.
    RestoreTerminalNow();
    _exit(128 + signal_number);
  }
  g_terminate_signal = signal_number;
  Wake();  // ends an idle wait, so the next key test sees it at once
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

// Ctrl-Z from a job-control shell (raw mode reads the key itself; the signal comes from
// kill or the shell): the terminal back as at exit, then stopped right here. Continued,
// the handler returns and the console takes the terminal again outside it.
void OnStop(int) {
  int saved_errno = errno;
  RestoreTerminalNow();
  kill(getpid(), SIGSTOP);
  errno = saved_errno;
}

void OnContinue(int) {
  g_continued = 1;
  Wake();
}

void OnCrash(int signal_number) {
  RestoreTerminalNow();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void FinishAtExit();

struct RealConsole final : PlatformConsole {
  bool started = false;
  bool finished = false;  // the terminal is given back for good
  bool suspended = false;
  bool keyboard_open = true;
  Frame shown;
  bool shown_valid = false;  // the terminal shows `shown`
  bool has_shown = false;    // `shown` holds the last frame drawn
  const Frame *pending = nullptr;
  int64_t last_present_ms = -1000;
  int rows = Frame::Rows, columns = Frame::Columns;
  uint8_t input[256];
  size_t input_length = 0;
  int64_t partial_since = -1;  // when the undecoded bytes at the front began to wait
  int keys[64];
  size_t key_head = 0, key_count = 0;
  std::string kept;
  std::string bytes;  // reused between renders

  void Start() {
    if (started) return;
    started = true;
    g_in_tty = isatty(g_in_fd);
    g_out_tty = isatty(g_out_fd);
    if (g_in_fd < 0) keyboard_open = false;  // no sysop's terminal: no keys will come
    if (pipe(g_wake_pipe) == 0) {
      for (int fd : g_wake_pipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);  // the shell must not inherit them
        fcntl(fd, F_SETFL, O_NONBLOCK);
      }
      PlatformWatchInput(g_wake_pipe[0]);
    }
    InstallSignals();
    if (g_in_tty) tcgetattr(g_in_fd, &g_saved_termios);
    EnterTerminal();
    PlatformWatchInput(g_in_fd);
  }

  static void InstallSignals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnTerminate;
    for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
    action.sa_handler = OnResize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnStop;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = OnContinue;
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = OnCrash;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    // SIGQUIT too keeps its default action (a core), with the terminal given back first.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) sigaction(s, &action, nullptr);
    // A write past the file-size limit then fails with EFBIG, which the data layer
    // reports and ends on through the exit routines, instead of killing the door with
    // the terminal left raw.
    signal(SIGXFSZ, SIG_IGN);
  }

  void EnterTerminal() {
    if (g_in_tty) {
      struct termios raw = g_saved_termios;
      raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
      raw.c_cflag |= CS8;
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(g_in_fd, TCSADRAIN, &raw);
    }
    if (g_out_tty) WriteAll(g_out_fd, kEnterScreen, sizeof kEnterScreen - 1);
    g_terminal_changed = g_in_tty || g_out_tty;
    shown_valid = false;
    ReadSize();
  }

  void ReadSize() {
    struct winsize size {};
    if (g_out_tty && ioctl(g_out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row && size.ws_col) {
      rows = size.ws_row;
      columns = size.ws_col;
    }
  }

  // Resizes and termination requests, seen outside the handlers.
  void Service(bool may_end) {
    if (g_wake_pipe[0] >= 0) {
      char drain[64];
      while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (g_continued) {
      g_continued = 0;
      // Back from a stop: raw mode and the alternate screen again, everything redrawn
      // (the shell has used the terminal meanwhile). Not while the shell of Alt+D has it.
      if (!suspended && !finished) {
        EnterTerminal();
        g_resized = 1;
      }
    }
    if (g_resized) {
      g_resized = 0;
      ReadSize();
      shown_valid = false;
      // The terminal may have lost what it showed: everything again, at once.
      if (has_shown && !pending) PresentFrame(shown);
    }
    if (may_end) ConsoleEndIfAsked();
  }

  void PresentFrame(const Frame &frame) {
    pending = nullptr;
    last_present_ms = Clock().Milliseconds();
    if (!g_out_tty || suspended || finished) return;
    bytes.clear();
    RenderFrame(shown_valid ? &shown : nullptr, frame, rows, columns, bytes);
    if (!bytes.empty()) WriteAll(g_out_fd, bytes.data(), bytes.size());
    shown = frame;
    shown_valid = true;
    has_shown = true;
  }

  void Present(const Frame &frame) override {
    Start();
    Service(false);
    PresentFrame(frame);
  }

  void PresentSoon(const Frame &frame) override {
    Start();
    if (Clock().Milliseconds() - last_present_ms >= kPresentIntervalMs) {
      Service(false);
      PresentFrame(frame);
    } else {
      pending = &frame;
    }
  }

  void Flush() override {
    if (!started) return;
    Service(false);
    if (pending) PresentFrame(*pending);
  }

  void Pump() {
    while (keyboard_open && input_length < sizeof input) {
      struct pollfd poll_fd = {g_in_fd, POLLIN, 0};
      if (poll(&poll_fd, 1, 0) <= 0 || !(poll_fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) break;
      ssize_t n = read(g_in_fd, input + input_length, sizeof input - input_length);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) {
        // End of input (or the terminal gone): no more keys, and no more waking on it,
        // which would otherwise turn every idle wait into a busy loop.
        keyboard_open = false;
        PlatformUnwatchInput(g_in_fd);
        break;
      }
      input_length += static_cast<size_t>(n);
    }
    Decode();
  }

  void Decode() {
    size_t front = 0;
    while (front < input_length && key_count < sizeof keys / sizeof keys[0]) {
      bool expired = partial_since >= 0 && Clock().Milliseconds() - partial_since >= kEscapeTimeoutMs;
      if (!keyboard_open) expired = true;  // nothing more will come
      int key = 0;
      size_t used = DecodeKey(input + front, input_length - front, expired, key);
      if (used == 0) {
        if (partial_since < 0) partial_since = Clock().Milliseconds();
        break;
      }
      partial_since = -1;
      front += used;
      if (key != 0) keys[(key_head + key_count++) % (sizeof keys / sizeof keys[0])] = key;
    }
    memmove(input, input + front, input_length - front);
    input_length -= front;
  }

  bool KeyWaiting() override {
    Start();
    Flush();
    Service(true);
    Pump();
    return key_count > 0;
  }

  int32_t KeyDueInMs() override {
    if (partial_since < 0 || input_length == 0) return -1;
    int64_t left = kEscapeTimeoutMs - (Clock().Milliseconds() - partial_since);
    return static_cast<int32_t>(left < 0 ? 0 : left);
  }

  int ReadKey() override {
    if (!KeyWaiting()) return 0;
    int key = keys[key_head];
    key_head = (key_head + 1) % (sizeof keys / sizeof keys[0]);
    --key_count;
    kept.clear();  // the sysop has read what was shown and answered it
    return key;
  }

  bool KeyboardOpen() override {
    Start();
    return keyboard_open || key_count > 0 || input_length > 0;
  }

  bool ShowsOnTerminal() override { return g_out_fd >= 0 && isatty(g_out_fd); }

  void Beep() override {
    Start();
    if (g_out_tty && !suspended) WriteAll(g_out_fd, "\a", 1);
  }

  void Suspend() override {
    Start();
    Flush();
    RestoreTerminalNow();
    suspended = true;
    kept.clear();
  }

  void Resume() override {
    if (!suspended || finished) return;
    suspended = false;
    EnterTerminal();
  }

  void Keep(const char *text, size_t length) {
    kept.append(text, length);
    if (kept.size() > kKeptOutputBytes) kept.erase(0, kept.size() - kKeptOutputBytes);
  }

  // At exit: the last frame drawn, the terminal back, then the kept messages readable.
  void Finish() {
    Flush();
    finished = true;
    RestoreTerminalNow();
    if (kept.find_first_not_of(" \t\r\n") == std::string::npos || !g_out_tty) return;
    std::string text;
    for (unsigned char c : kept) {
      if (c == '\n' || c == '\r' || c == '\t' || c == '\b') {
        text += static_cast<char>(c);
      } else if (c >= 32) {
        text += Cp437Utf8(c);
      }
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    WriteAll(g_out_fd, text.data(), text.size());
    kept.clear();
  }
};

RealConsole real_console;
PlatformConsole *current = &real_console;

void FinishAtExit() {
  if (real_console.started) real_console.Finish();
}

// The terminal is given back by the last exit routine of all: registered before main, it
// runs after the door's own (which show the last frame for a second), however late the
// console was first used.
const bool finish_armed = atexit(FinishAtExit) == 0;

}  // namespace

PlatformConsole &Console() { return *current; }

void SetConsole(PlatformConsole *console) { current = console ? console : &real_console; }

bool ConsoleMoveOffStdio(const char *path) {
  if (g_in_fd != STDIN_FILENO) return true;  // moved already
  if (path[0] == '\0') {
    g_in_fd = g_out_fd = -1;
    StdOutPlainTo(STDERR_FILENO);
    return true;
  }
  int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd)) {
    close(fd);
    return false;
  }
  g_in_fd = g_out_fd = fd;
  StdOutPlainTo(fd);
  return true;
}

bool StdioIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool ConsoleChildDescriptors(int *in, int *out) {
  if (g_in_fd == STDIN_FILENO) return false;
  *in = g_in_fd;
  *out = g_out_fd;
  return true;
}

void ConsoleEndIfAsked() {
  if (!g_terminate_signal) return;
  g_terminate_signal = 0;
  exit(0);  // an orderly end: the door's and the data layer's exit routines run
}

void ConsoleKeepOutput(const char *text, size_t length) {
  if (real_console.started) real_console.Keep(text, length);
}
