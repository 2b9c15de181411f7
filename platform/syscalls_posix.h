// The wrappers of the system-call table (see syscalls.h), for platform/ sources only.
// Each counts the call, applies a planned fault, and otherwise makes the real call;
// none of them retries: EINTR and short transfers are the callers' business.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

int SysOpen(const char *path, int flags, mode_t mode);
int SysOpenAt(int dir_fd, const char *path, int flags, mode_t mode);  // counted as an open
int SysClose(int fd);
ssize_t SysPread(int fd, void *buffer, size_t length, off_t offset);
ssize_t SysPwrite(int fd, const void *buffer, size_t length, off_t offset);
int SysLock(int fd, struct flock *lock);  // fcntl(fd, F_OFD_SETLK, lock)
int SysFstat(int fd, struct stat *st);
int SysStat(const char *path, struct stat *st);
int SysUnlink(const char *path);
int SysRename(const char *from, const char *to);
int SysFutimens(int fd, const struct timespec times[2]);
char *SysGetcwd(char *buffer, size_t size);
int SysFtruncate(int fd, off_t length);
// A directory opened for listing and holding (close-on-exec); counted as an opendir.
int SysOpenDirectory(const char *path);
