// The sysop's text files written through the system-call table (PlatformOpenLineWriter in
// files.h): a stdio stream on a cookie whose transfers each end at a line end. stdio's
// buffer fills in the middle of a line; that line's start waits here for its end, so a
// process stopped between two transfers leaves whole lines behind, and a transfer that
// stops part-way (a full disk) is taken back to its last whole line.
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/syscalls_posix.h"

namespace {
// A line this long without its end goes out as it is rather than growing without bound.
constexpr size_t kLongestHeldLine = 65536;

struct LineWriter {
  int fd = -1;
  int64_t position = 0;  // of the next transfer; an appending descriptor ignores it
  bool appending = false;
  std::string held;  // the start of a line stdio has handed over, not yet written
  LineWriter *previous = nullptr, *next = nullptr;
};

// The writers of the open streams. The leak checker of the sanitized builds does not find
// a cookie through its stdio stream: a stream still open when the program ends (a report
// file when the carrier goes) was reported as a leak, and the process ended before stdio
// flushed its last lines. A plain pointer, never destroyed, since stdio still writes
// through the writers after the static destructors have run.
LineWriter *open_writers = nullptr;

void Unlink(LineWriter *w) {
  (w->previous ? w->previous->next : open_writers) = w->next;
  if (w->next) w->next->previous = w->previous;
}

// Writes text in one transfer (more only after a short one). False with errno set when
// not all of it reached the file; what did is then cut back to its last line end, so that
// the file never ends inside a line the next append would join onto.
bool Transfer(LineWriter &w, const std::string &text) {
  int64_t done = PlatformWriteAt(w.fd, text.data(), text.size(), w.position);
  if (done == static_cast<int64_t>(text.size())) {
    w.position += done;
    return true;
  }
  int error = errno;
  if (done > 0) {
    size_t line_end = text.rfind('\n', static_cast<size_t>(done - 1));
    int64_t kept = line_end == std::string::npos ? 0 : static_cast<int64_t>(line_end) + 1;
    // An appended transfer ends where the file ends now (a report has one writer).
    int64_t end = w.appending ? PlatformFileSize(w.fd) : w.position + done;
    if (end >= 0 && PlatformTruncateFile(w.fd, end - (done - kept))) done = kept;
  }
  w.position += done;
  errno = error;
  return false;
}

// Only whole lines reach the file: a kill cuts a report at a line end (docs/kill-states.md).
ssize_t WriteLines(void *cookie, const char *buffer, size_t size) {
  LineWriter &w = *static_cast<LineWriter *>(cookie);
  size_t whole = size;
  while (whole > 0 && buffer[whole - 1] != '\n') --whole;
  if (whole == 0 && w.held.size() + size < kLongestHeldLine) {
    w.held.append(buffer, size);
    return static_cast<ssize_t>(size);
  }
  if (whole == 0) whole = size;
  std::string text = std::move(w.held);
  w.held.assign(buffer + whole, size - whole);
  text.append(buffer, whole);
  if (Transfer(w, text)) return static_cast<ssize_t>(size);
  // stdio drops its buffer after a failed transfer; what was held goes with it, and the
  // stream's error flag tells the caller.
  w.held.clear();
  return 0;
}

int CloseLines(void *cookie) {
  LineWriter *w = static_cast<LineWriter *>(cookie);
  int error = 0;
  if (!w->held.empty() && !Transfer(*w, w->held)) error = errno;
  // EINTR leaves the descriptor closed on Linux and the written bytes in the file.
  if (SysClose(w->fd) != 0 && errno != EINTR && error == 0) error = errno;
  Unlink(w);
  delete w;
  if (error == 0) return 0;
  errno = error;
  return -1;
}
}  // namespace

FILE *PlatformOpenLineWriter(const char *dos_path, int how) {
  int fd = PlatformOpenFile(dos_path, PlatformOpenWrite | PlatformOpenCreate | how, kPlatformDenyNone);
  if (fd < 0) return nullptr;
  LineWriter *w = new LineWriter;
  w->fd = fd;
  w->appending = how & PlatformOpenAppend;
  FILE *stream = fopencookie(w, "w", {nullptr, WriteLines, nullptr, CloseLines});
  if (stream == nullptr) {
    int error = errno;
    PlatformCloseFile(fd);
    delete w;
    errno = error;
    return nullptr;
  }
  w->next = open_writers;
  if (open_writers) open_writers->previous = w;
  open_writers = w;
  return stream;
}
