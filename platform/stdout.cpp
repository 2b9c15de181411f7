// Standard output with a replaceable sink, and line input (see stdout.h).
#include "platform/stdout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"

namespace {
void (*current_sink)(const char *, size_t) = nullptr;
int plain_fd = STDOUT_FILENO;

void WriteAll(int fd, const char *text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0) return;  // nothing sensible to do when the terminal itself has gone
    text += n;
    length -= static_cast<size_t>(n);
  }
}

int caller_fd = -1;  // StdOutCallerChannel
bool caller_utf8 = false;

bool SameFile(int a, int b) {
  struct stat x {
  }, y{};
  return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Text for a terminal that draws UTF-8, as the door's screen does: the PC characters
// above 127 (the 0xFE mark of start-up messages) as their glyphs. Into a file or a pipe
// the bytes go as they are; into the caller's channel (a host that gives the door's
// standard error the caller's terminal too) as the door sends the caller its characters.
void WriteText(int fd, const char *text, size_t length) {
  bool glyphs = caller_fd >= 0 && SameFile(fd, caller_fd) ? caller_utf8 : isatty(fd) != 0;
  if (!glyphs) {
    WriteAll(fd, text, length);
    return;
  }
  std::string utf8 = Cp437TextUtf8(std::string_view(text, length));
  WriteAll(fd, utf8.data(), utf8.size());
}

}  // namespace

void AlsoToStdErr(const char *text, size_t length) {
  size_t bells = 0;
  while (bells < length && text[bells] == '\a') ++bells;
  if (bells == length) return;  // a bell alone is no message
  WriteText(STDERR_FILENO, text, length);
}

bool StdErrIsCallerChannel() { return caller_fd >= 0 && SameFile(STDERR_FILENO, caller_fd); }

namespace {

void WritePlain(const char *text, size_t length) {
  WriteText(plain_fd, text, length);
  if (plain_fd != STDERR_FILENO && !isatty(plain_fd) && !SameFile(plain_fd, STDERR_FILENO)) {
    AlsoToStdErr(text, length);
  }
}
}  // namespace

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself: the ones below it are open by now.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void StdOut(const char *text, size_t length) {
  if (current_sink) {
    ConsoleKeepOutput(text, length);  // still readable after the door gives the screen back
    current_sink(text, length);
  } else {
    WritePlain(text, length);
  }
}

void StdOut(const char *text) { StdOut(text, strlen(text)); }

void StdOutPrintf(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  StdOut(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

void StdOutPlainTo(int fd) { plain_fd = fd; }

void StdOutPlainToStdErr() { plain_fd = STDERR_FILENO; }

void StdOutCallerChannel(int fd, bool utf8) {
  caller_fd = fd;
  caller_utf8 = utf8;
}

void SetStdOutSink(void (*sink)(const char *, size_t)) { current_sink = sink; }

namespace {

// Line input from the sysop's terminal once the door's screen is set up: the console has
// the keyboard in raw mode, so the terminal neither echoes nor edits; the line is typed
// and echoed at the screen's cursor as DOS's buffered input did. Input from a file or a
// pipe is read as it stands, unechoed, as before.
bool ConsoleReadLine(char *buffer, size_t size) {
  size_t used = 0;
  bool any = false;
  for (;;) {
    while (!Console().KeyWaiting()) {
      if (!Console().KeyboardOpen()) {
        buffer[used] = '\0';
        return any;
      }
      Clock().WaitForInput(10);
    }
    int key = Console().ReadKey();
    any = true;
    if (key == 13 || key == 10) break;
    if (key == 8) {
      if (used > 0) {
        --used;
        StdOut("\b \b");
      }
    } else if (key > 0 && key < 256 && used + 1 < size) {
      buffer[used++] = static_cast<char>(key);
      StdOut(&buffer[used - 1], 1);
    }
  }
  buffer[used] = '\0';
  StdOut("\r\n");  // the cursor to the start of the next line, as the terminal's echo did
  return any;
}

}  // namespace

bool StdInReadLine(char *buffer, size_t size) {
  if (size == 0) return false;
  if (current_sink && isatty(STDIN_FILENO)) return ConsoleReadLine(buffer, size);
  size_t used = 0;
  bool any = false;
  for (;;) {
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (used + 1 < size) buffer[used++] = c;
  }
  buffer[used] = '\0';
  return any;
}

bool StdErrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool StdInIsTerminal() { return isatty(STDIN_FILENO) != 0; }
