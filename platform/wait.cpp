// Idle waiting on the watched input descriptors (see wait.h); the clock uses it.
#include "platform/wait.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace {
std::vector<int> &Watched() {
  static std::vector<int> fds;
  return fds;
}
}  // namespace

void PlatformWatchInput(int fd) {
  auto &fds = Watched();
  if (fd >= 0 && std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
}

void PlatformUnwatchInput(int fd) {
  auto &fds = Watched();
  fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

void PlatformPollWatched(int ms, int writable_fd) {
  std::vector<pollfd> polls;
  for (int fd : Watched()) polls.push_back({fd, POLLIN, 0});
  if (writable_fd >= 0) polls.push_back({writable_fd, POLLOUT, 0});
  // A hung-up line reports POLLHUP at once; that ends the wait early too, and the
  // caller's carrier test then sees it.
  poll(polls.data(), polls.size(), ms < 0 ? 0 : ms);
}
