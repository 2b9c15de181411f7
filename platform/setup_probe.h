// What the set-up check asks the system, each question answered without changing
// anything: a path's file (resolved as the door resolves it), a descriptor the caller may
// be on, a serial device, who holds a lock, the file system a path is on, and the start-up
// read again in a child process. The report built from the answers is app/setup_check.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PathFacts {
  std::string path;  // as resolved ("" when the path is ambiguous)
  bool exists = false, regular = false, directory = false, fifo = false;
  bool readable = false, writable = false;  // for the user the door runs as
  int64_t size = 0;
  uint64_t device = 0, inode = 0;
  int error = 0;  // errno of the look-up when it failed (ENOTUNIQ: several case variants)
};
PathFacts PlatformPathFacts(const char *dos_path);

struct DescriptorFacts {
  bool open = false, terminal = false, socket = false, connected = false, fifo = false, regular = false;
  std::string peer;  // "127.0.0.1:5000", "[::1]:23", a local socket's path or "" when unknown
};
DescriptorFacts PlatformDescriptorFacts(int fd);
// A terminal whose line discipline is set for UTF-8 input (IUTF8): a host that made it so
// is a host that deals in UTF-8 itself.
bool PlatformTerminalIsUtf8(int fd);

struct DeviceFacts {
  PathFacts file;
  bool terminal = false, opened = false;
  bool carrier_known = false, carrier = false;  // DCD, where the device reports modem lines
  int error = 0;                                // of the open
};
// Opened without waiting for carrier and without becoming the controlling terminal,
// asked for its modem lines, closed again: nothing is sent and no setting changed.
DeviceFacts PlatformProbeDevice(const char *path);

struct LockHolder {
  std::string kind;  // "OFDLCK", "POSIX", "FLOCK" as the system names them
  bool exclusive = false;
  int64_t pid = -1;  // -1 where the system does not tell
};
struct LockFacts {
  bool probed = false;  // false when the file could not be opened (error says why)
  bool free = false;
  LockHolder holder;  // when not free
  int error = 0;
};
// Whether bytes start .. start + length - 1 of the file could be locked exclusively now.
// Only asked (F_OFD_GETLK): no lock is taken.
LockFacts PlatformProbeLock(const char *path, int64_t start, int64_t length);
// Every lock the system lists on the file, by any program.
std::vector<LockHolder> PlatformLocksOn(const char *path);

struct FileSystemFacts {
  bool known = false;
  std::string name;  // "ext4", "nfs", "tmpfs", ... or the type number in hexadecimal
  bool network = false;
  bool locks_work = false, locks_tried = false;  // a shared lock taken and let go again
};
// The file system of path (a file or a directory); where path is a readable file, a
// shared lock of its first byte is taken and let go to see whether locks work there.
FileSystemFacts PlatformFileSystemFacts(const char *path);

// Runs work in a child process whose standard input reads input and whose standard output
// and error go to text, and waits for it: its exit status (128 + signal when a signal
// ended it), or -1 when it could not run. What the child changes in its globals stays in
// the child; what it hands back with PlatformChildReport arrives in report.
int PlatformRunInChild(void (*work)(void *context), void *context, const std::string &input, std::string &text,
                       std::string &report);
// Called by work: bytes for the parent's report, beside the child's text.
void PlatformChildReport(const void *bytes, size_t length);
