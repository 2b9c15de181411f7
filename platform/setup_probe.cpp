// The set-up check's questions to the system (see setup_probe.h). Every descriptor opened
// here is read-only or a device opened without waiting, and closed before returning.
#include "platform/setup_probe.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace {

// Asks the kernel about paths, descriptors, devices, locks and file systems, and runs a piece of
// work in a forked child while collecting its output. Questions that start from a path go through
// PlatformResolvePath first, and one that fails early returns its facts as far as they were
// filled, the rest at their defaults. The lock questions join fcntl's answer with the text of
// /proc/locks and of the fdinfo files, matched by device, inode and byte range. This descriptor is
// the only changing state the functions share: it stays -1 in the parent and is set in the child
// alone, so PlatformChildReport does nothing elsewhere.
int child_report_fd = -1;

// Gives "" both when there is no peer and for an address family not handled here, so "" alone does
// not prove the socket unconnected.
std::string PeerName(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  if (address.ss_family == AF_UNIX) {
    const auto *un = reinterpret_cast<const sockaddr_un *>(&address);
    // An unnamed peer returns no more than the family field, and an abstract name starts with a
    // zero byte; neither gives a printable path.
    return length > sizeof(sa_family_t) && un->sun_path[0] ? un->sun_path : "a local socket";
  }
  return "";
}

struct FileSystemName {
  unsigned long magic;
  const char *name;
  bool network;
};
// Compared with f_type after it is cut to 32 bits, so an entry must fit in 32 bits. A type not
// listed is reported by number, with network left false.
const FileSystemName kFileSystems[] = {
    {0xEF53, "ext4", false},      {0x58465342, "xfs", false},     {0x9123683E, "btrfs", false},
    {0x01021994, "tmpfs", false}, {0x794C7630, "overlay", false}, {0x2FC12FC1, "zfs", false},
    {0x4D44, "vfat", false},      {0x5346544E, "ntfs", false},    {0x6969, "nfs", true},
    {0x517B, "smb", true},        {0xFF534D42, "cifs", true},     {0xFE534D42, "smb2", true},
    {0x65735546, "fuse", true},   {0x01021997, "9p", true},       {0x00C36400, "ceph", true},
    {0x5346414F, "afs", true},    {0x47504653, "gpfs", true},     {0x0BD00BD0, "lustre", true},
};

// Must match the way /proc/locks writes a file, since the result is searched for as text: major
// and minor in hexadecimal with at least two digits, the inode in decimal. Major 8, minor 1, inode
// 131 gives "08:01:131".
std::string DeviceAndInode(const struct stat &st) {
  char text[64];
  std::snprintf(text, sizeof text, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return text;
}

// The process with an open file description that holds a lock on the file: OFD locks are
// listed in /proc/locks without one, but each holder's fdinfo names them.
int64_t HolderFromFdinfo(const std::string &where) {
  DIR *processes = opendir("/proc");
  if (processes == nullptr) return -1;
  int64_t found = -1;
  while (found < 0) {
    dirent *process = readdir(processes);
    if (process == nullptr) break;
    // Only the entries of /proc that start with a digit are processes.
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    std::string fdinfo = std::string("/proc/") + process->d_name + "/fdinfo";
    DIR *descriptors = opendir(fdinfo.c_str());
    // A process that has just ended, or whose descriptors this user may not read, is passed over;
    // the holder can therefore stay unknown (-1).
    if (descriptors == nullptr) continue;
    while (dirent *descriptor = readdir(descriptors)) {
      std::ifstream info(fdinfo + "/" + descriptor->d_name);
      std::string line;
      while (std::getline(info, line)) {
        // A "lock:" line in fdinfo has the same layout as a line of /proc/locks, so the same
        // device, inode and range text finds it.
        if (line.rfind("lock:", 0) == 0 && line.find(where) != std::string::npos) {
          found = std::atoll(process->d_name);
          break;
        }
      }
      if (found >= 0) break;
    }
    closedir(descriptors);
  }
  closedir(processes);
  return found;
}

}  // namespace

PathFacts PlatformPathFacts(const char *dos_path) {
  PathFacts facts;
  // Cleared so that an older failure is not taken for the resolver's; if it then gives no path and
  // no errno, ENOENT stands in.
  errno = 0;
  facts.path = PlatformResolvePath(dos_path);
  if (facts.path.empty()) {
    facts.error = errno != 0 ? errno : ENOENT;
    return facts;
  }
  struct stat st {};
  if (stat(facts.path.c_str(), &st) != 0) {
    facts.error = errno;
    return facts;
  }
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.fifo = S_ISFIFO(st.st_mode);
  facts.size = st.st_size;
  facts.device = st.st_dev;
  facts.inode = st.st_ino;
  // AT_EACCESS tests the effective user and group, which decide a real open; without it the real
  // ids would be tested.
  facts.readable = faccessat(AT_FDCWD, facts.path.c_str(), R_OK, AT_EACCESS) == 0;
  facts.writable = faccessat(AT_FDCWD, facts.path.c_str(), W_OK, AT_EACCESS) == 0;
  return facts;
}

DescriptorFacts PlatformDescriptorFacts(int fd) {
  DescriptorFacts facts;
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return facts;
  facts.open = true;
  facts.terminal = isatty(fd) == 1;
  facts.fifo = S_ISFIFO(st.st_mode);
  facts.regular = S_ISREG(st.st_mode);
  facts.socket = S_ISSOCK(st.st_mode);
  if (facts.socket) {
    facts.peer = PeerName(fd);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Asked separately from the name, because a connected peer of another family has an empty
    // name.
    facts.connected = getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
  }
  return facts;
}

bool PlatformTerminalIsUtf8(int fd) {
  termios settings{};
  return isatty(fd) == 1 && tcgetattr(fd, &settings) == 0 && (settings.c_iflag & IUTF8) != 0;
}

DeviceFacts PlatformProbeDevice(const char *path) {
  DeviceFacts facts;
  facts.file = PlatformPathFacts(path);
  // The reason is then in facts.file.error; facts.error is kept for a failing open.
  if (!facts.file.exists) return facts;
  int fd = open(facts.file.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    facts.error = errno;
    return facts;
  }
  facts.opened = true;
  facts.terminal = isatty(fd) == 1;
  int bits = 0;
  // A terminal without modem lines, such as a pseudo-terminal, refuses this request; carrier then
  // stays false and means nothing, as carrier_known tells.
  if (facts.terminal && ioctl(fd, TIOCMGET, &bits) == 0) {
    facts.carrier_known = true;
    facts.carrier = (bits & TIOCM_CAR) != 0;
  }
  close(fd);
  return facts;
}

LockFacts PlatformProbeLock(const char *path, int64_t start, int64_t length) {
  LockFacts facts;
  std::string resolved = PlatformResolvePath(path);
  int fd = resolved.empty() ? -1 : open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    facts.error = resolved.empty() ? ENOENT : errno;
    return facts;
  }
  struct flock lock {};
  // An exclusive lock is asked about because it conflicts with shared and exclusive holders alike.
  // The zeroed struct also matters: the OFD commands require l_pid to be 0.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    facts.error = errno;
    close(fd);
    return facts;
  }
  facts.probed = true;
  // The call overwrites lock: F_UNLCK when nothing conflicts, otherwise the type, range and pid of
  // one conflicting lock. An OFD lock has no owning process and comes back with pid -1.
  facts.free = lock.l_type == F_UNLCK;
  if (!facts.free) {
    facts.holder.exclusive = lock.l_type == F_WRLCK;
    facts.holder.pid = lock.l_pid > 0 ? lock.l_pid : -1;
    struct stat st {};
    fstat(fd, &st);
    // The holding lock as the system lists it: "fe:00:1234 0 1023" (EOF for no end).
    std::string end = lock.l_len == 0 ? "EOF" : std::to_string(lock.l_start + lock.l_len - 1);
    std::string listed = DeviceAndInode(st) + " " + std::to_string(lock.l_start) + " " + end;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream fields(line);
      std::string number, kind;
      // A "->" in the second field marks a waiter, whose kind must not be reported as the
      // holder's.
      if (line.find(" " + listed) == std::string::npos || !(fields >> number >> kind) || kind == "->") continue;
      facts.holder.kind = kind;
      break;
    }
    if (facts.holder.pid < 0) facts.holder.pid = HolderFromFdinfo(" " + listed);
  }
  close(fd);
  return facts;
}

std::vector<LockHolder> PlatformLocksOn(const char *path) {
  std::vector<LockHolder> holders;
  std::string resolved = PlatformResolvePath(path);
  struct stat st {};
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0) return holders;
  std::ifstream locks("/proc/locks");
  std::string line;
  // "1: OFDLCK  ADVISORY  WRITE 1234 08:01:131 0 127": kind, mode, pid, device:inode.
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, where;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") continue;  // a waiter, not a holder
    if (!(fields >> advisory >> mode >> pid >> where)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    // The listed numbers are joined into a device number again, since an inode number is unique
    // only within its own device.
    if (inode != st.st_ino || makedev(major, minor) != st.st_dev) continue;
    LockHolder holder;
    holder.kind = kind;
    holder.exclusive = mode == "WRITE";
    holder.pid = std::atoll(pid.c_str()) > 0 ? std::atoll(pid.c_str()) : -1;
    holders.push_back(holder);
  }
  return holders;
}

FileSystemFacts PlatformFileSystemFacts(const char *path) {
  FileSystemFacts facts;
  std::string resolved = PlatformResolvePath(path);
  struct statfs fs {};
  if (resolved.empty() || statfs(resolved.c_str(), &fs) != 0) return facts;
  facts.known = true;
  // f_type may be a signed type, so a value with its top bit set could be sign-extended and miss
  // its table entry without the mask.
  unsigned long magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
  char number[16];
  std::snprintf(number, sizeof number, "0x%lX", magic);
  facts.name = number;
  for (const FileSystemName &known : kFileSystems) {
    if (known.magic == magic) {
      facts.name = known.name;
      facts.network = known.network;
    }
  }
  struct stat st {};
  // Directories, devices and FIFOs are not opened for the lock trial; locks_tried stays false for
  // them.
  if (stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      struct flock lock {};
      // A shared lock needs only read access, which is all this descriptor has.
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      lock.l_len = 1;
      facts.locks_tried = true;
      facts.locks_work = fcntl(fd, F_OFD_SETLK, &lock) == 0;
      if (facts.locks_work) {
        lock.l_type = F_UNLCK;
        fcntl(fd, F_OFD_SETLK, &lock);
      } else if (errno == EAGAIN || errno == EACCES) {
        facts.locks_work = true;  // refused because another program holds it: locks work
      }
      close(fd);
    }
  }
  return facts;
}

void PlatformChildReport(const void *bytes, size_t length) {
  const char *p = static_cast<const char *>(bytes);
  // A pipe may take only part of the bytes, so the rest is offered again; an error other than an
  // interruption drops what is left.
  while (child_report_fd >= 0 && length > 0) {
    ssize_t n = write(child_report_fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    length -= static_cast<size_t>(n);
  }
}

int PlatformRunInChild(void (*work)(void *context), void *context, const std::string &input, std::string &text,
                       std::string &report) {
  int in[2], out[2], back[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(back, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  // Text still buffered would be copied by fork and written twice, the second time into the
  // child's captured output.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], back[0], back[1]}) close(fd);
    return -1;
  }
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    child_report_fd = back[1];
    // While the child kept its own copy of this write end, it would never meet the end of its
    // input.
    close(in[1]);
    close(out[0]);
    close(back[0]);
    work(context);
    // _exit skips the stdio flush and the parent's exit handlers, so the child's buffered text has
    // to be pushed out here.
    std::fflush(nullptr);
    _exit(0);
  }
  close(in[0]);
  // The parent must drop its write ends, or the reads below would never see the end of either
  // stream.
  close(out[1]);
  close(back[1]);
  // The child's input is small (a line at most): it fits the pipe without waiting. A
  // child that has already ended (or closed its input) makes the write fail with EPIPE,
  // which must not end the check by SIGPIPE.
  if (!input.empty()) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    ssize_t written = write(in[1], input.data(), input.size());
    static_cast<void>(written);  // a child that does not read it meets the end of input
    sigaction(SIGPIPE, &before, nullptr);
  }
  close(in[1]);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {back[0], POLLIN, 0}};
  std::string *sinks[2] = {&text, &report};
  int open_count = 2;
  // Both pipes are drained together: reading one to its end first could block forever against a
  // child stuck writing to the other, full one.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor and clears its revents, so a finished stream is not
        // read again.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by signal 11 gives 139, as a shell reports it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
