// Files, sharing and locks (see files.h). Every system call goes through the table of
// syscalls_posix.h.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/paths.h"
#include "platform/syscalls_posix.h"

namespace {
// /dev/null stands in for a file whose contents nobody wants (an audit trail turned off).
bool IsNullDevice(const struct stat &st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
}
}  // namespace

int PlatformOpenFile(const char *dos_path, int flags, int16_t, PlatformFileId *id) {
  int oflags = O_CLOEXEC;
  bool reading = flags & PlatformOpenRead, writing = flags & PlatformOpenWrite;
  oflags |= reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
  if (flags & PlatformOpenCreate) oflags |= O_CREAT;
  if (flags & PlatformOpenTruncate) oflags |= O_TRUNC;
  if (flags & PlatformOpenAppend) oflags |= O_APPEND;
  if (flags & PlatformOpenExclusive) oflags |= O_EXCL;
  bool own = flags & PlatformOpenOwnFile;
  if (own) oflags = (oflags & ~O_TRUNC) | O_NOFOLLOW;
  // Without blocking and without taking a terminal: a FIFO or a device under a name the
  // sysop gave would otherwise keep the open waiting for a peer that never comes.
  int fd = PlatformOpenPath(dos_path, oflags | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO that no program reads
    return fd;
  }
  struct stat st {};
  if (SysFstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !IsNullDevice(st)) {
    SysClose(fd);
    // A read-only open of a directory succeeds on Linux; a DOS open of one never does.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (own && (st.st_uid != geteuid() || st.st_nlink != 1)) {
    SysClose(fd);
    errno = EPERM;
    return -1;
  }
  if (own && (flags & PlatformOpenTruncate) && ftruncate(fd, 0) != 0) {
    int error = errno;
    SysClose(fd);
    errno = error;
    return -1;
  }
  // O_NONBLOCK stays on: it changes no transfer of a regular file or of /dev/null, the
  // only files that get this far.
  if (id) *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return fd;
}

void PlatformCloseFile(int fd) {
  // Never retried after EINTR: on Linux the descriptor is gone either way.
  if (fd >= 0) SysClose(fd);
}

int64_t PlatformReadAt(int fd, void *buffer, size_t length, int64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = SysPread(fd, static_cast<char *>(buffer) + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      errno = 0;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t PlatformWriteAt(int fd, const void *buffer, size_t length, int64_t offset) {
  size_t done = 0;
  while (done < length) {
    ssize_t n =
        SysPwrite(fd, static_cast<const char *>(buffer) + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {  // no progress and no error: count it as a full disk rather than spin
      errno = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t PlatformAppend(int fd, const void *buffer, size_t length) {
  // On an O_APPEND descriptor Linux's pwrite ignores the offset and appends, so each
  // piece lands at the end even while another process appends too.
  if (PlatformWriteAt(fd, buffer, length, 0) != static_cast<int64_t>(length)) return -1;
  return PlatformFileSize(fd);
}

int64_t PlatformFileSize(int fd) {
  struct stat st;
  if (SysFstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool PlatformTruncateFile(int fd, int64_t size) {
  int rc;
  do {
    rc = SysFtruncate(fd, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool PlatformFileRemoved(int fd) {
  struct stat st;
  return SysFstat(fd, &st) == 0 && st.st_nlink == 0;
}

bool PlatformSameFile(int fd, int other) {
  struct stat a, b;
  return SysFstat(fd, &a) == 0 && SysFstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {
// Looked up by the caller's own characters: no string is built for a question asked
// before every write.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
}  // namespace

bool PlatformPathNamesAnotherFile(const PlatformFileId &open, const char *dos_path) {
  struct stat named;
  auto same = [&] { return open.device == named.st_dev && open.inode == named.st_ino; };
  // The file this path was last found at is looked at first: while that name still gives
  // the open file, nothing was renamed over it (a rename gives the name another inode), and
  // the resolver's walk through every directory of the path is not needed. A handful of
  // data files are asked, each many times: the answers are few and kept.
  static std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> found_at;
  auto known = found_at.find(std::string_view(dos_path));
  if (known != found_at.end() && SysStat(known->second.c_str(), &named) == 0 && same()) return false;
  std::string path = PlatformResolvePath(dos_path);
  if (path.empty() || SysStat(path.c_str(), &named) != 0) return false;
  if (known != found_at.end()) known->second = path;
  else found_at.emplace(dos_path, path);
  return !same();
}

namespace {
bool SetLock(int fd, short type, int64_t start, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by F_OFD_SETLK
  int rc;
  do {
    rc = SysLock(fd, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}
}  // namespace

bool PlatformLockRange(int fd, int64_t start, int64_t length, bool shared) {
  return SetLock(fd, shared ? F_RDLCK : F_WRLCK, start, length);
}

bool PlatformUnlockRange(int fd, int64_t start, int64_t length) { return SetLock(fd, F_UNLCK, start, length); }

bool PlatformDropLocks(int fd) {
  // The fresh open gets the old one's access mode and appending, so that it writes as
  // the old one did.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int fresh;
  do {
    fresh = SysOpen(self.c_str(), (flags & (O_ACCMODE | O_APPEND)) | O_CLOEXEC, 0);
  } while (fresh < 0 && errno == EINTR);
  if (fresh < 0) return false;
  // dup3 closes the old open in the same step, so fd never names another file.
  bool moved = dup3(fresh, fd, O_CLOEXEC) == fd;
  SysClose(fresh);
  return moved;
}

bool PlatformRecordLocksWork() {
  // Probed on an anonymous memory file: the question is whether the kernel knows OFD
  // locks at all (older kernels answer EINVAL).
  int fd = memfd_create("fernwick-lock-check", MFD_CLOEXEC);
  if (fd < 0) return false;
  bool works = ftruncate(fd, 16) == 0 && PlatformLockRange(fd, 0, 1) && PlatformUnlockRange(fd, 0, 1);
  close(fd);
  return works;
}

bool PlatformFileExists(const char *dos_path) {
  std::string path = PlatformResolvePath(dos_path);  // empty, errno ENOTUNIQ, when ambiguous
  struct stat st;
  return !path.empty() && SysStat(path.c_str(), &st) == 0;
}

int64_t PlatformProcessId() { return getpid(); }

bool PlatformDeleteFile(const char *dos_path) { return SysUnlink(PlatformResolvePath(dos_path).c_str()) == 0; }

bool PlatformRenameFile(const char *from, const char *to) {
  return SysRename(PlatformResolvePath(from).c_str(), PlatformResolvePath(to).c_str()) == 0;
}

bool PlatformGetFileTime(int fd, PlatformFileTime &time) {
  struct stat st;
  if (SysFstat(fd, &st) != 0) return false;
  time.seconds = st.st_mtim.tv_sec;
  time.nanoseconds = st.st_mtim.tv_nsec;
  return true;
}

bool PlatformSetFileTime(int fd, const PlatformFileTime &time) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time is not part of a DOS stamp
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return SysFutimens(fd, times) == 0;
}

bool PlatformCurrentDirectory(char *buffer, size_t size) { return size > 0 && SysGetcwd(buffer, size) != nullptr; }

FILE *PlatformOpenOutputFile(const char *path) {
  struct stat st;
  // Asked before the open, which would empty a file of another kind; asked again of the
  // open file, which is what is written.
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !IsNullDevice(st)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO that no program reads
    return nullptr;
  }
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (!S_ISREG(st.st_mode) && !IsNullDevice(st)) error = EINVAL;
  else if (fcntl(fd, F_SETFL, 0) != 0 || (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) error = errno;
  if (error != 0) {
    close(fd);
    errno = error;
    return nullptr;
  }
  FILE *stream = fdopen(fd, "wb");
  if (stream == nullptr) close(fd);
  return stream;
}

FILE *PlatformOpenRegularFile(const char *dos_path) {
  std::string path = PlatformResolvePath(dos_path);
  struct stat st;
  // Asked before the open, so that no device is opened at all; asked again of the open
  // file, which is what is read.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  FILE *stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}
