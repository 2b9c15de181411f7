// The loopback TCP pair (see loopback_tcp.h): a listener on an ephemeral port, one
// connect, one accept, the listener closed again.
#include "tests/support/loopback_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Connects to a short-lived listener from a single thread: the kernel completes the handshake into
// the listen backlog, so connect returns before accept4 is called.
LoopbackTcp::LoopbackTcp() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zero port in address lets bind pick a free one; getsockname writes it back into address
  // for the connect below.
  if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (caller >= 0 && connect(caller, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
      accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (listener >= 0) close(listener);
  // A caller left without its accepted peer is closed here, so the ends are either both open or
  // both -1.
  if (accepted < 0 && caller >= 0) {
    close(caller);
    caller = -1;
  }
}

LoopbackTcp::~LoopbackTcp() {
  if (accepted >= 0) close(accepted);
  if (caller >= 0) close(caller);
}
