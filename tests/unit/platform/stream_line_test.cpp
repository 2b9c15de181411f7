// The host's socket as the caller's line: Nagle's delay off while the door has the call
// (small blocks would each wait for the caller's delayed acknowledgement), and the
// host's own setting back on its copy of the socket once the door lets go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/stream_line.h"

namespace {

int NoDelay(int fd) {
  int value = -1;
  socklen_t size = sizeof value;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 ? value : -1;
}

// A connected loopback TCP pair: the host's end (accepted) and the caller's.
struct TcpPair {
  TcpPair() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
      return;
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(caller, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
      host = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~TcpPair() {
    if (host >= 0) close(host);
    if (caller >= 0) close(caller);
  }
  int host = -1, caller = -1;
};

TEST(StreamLine, NagleOffWhileAttachedAndTheHostsSettingBackAfter) {
  for (int host_setting : {0, 1}) {
    TcpPair pair;
    ASSERT_GE(pair.host, 0);
    ASSERT_EQ(setsockopt(pair.host, IPPROTO_TCP, TCP_NODELAY, &host_setting, sizeof host_setting), 0);
    ASSERT_EQ(PlatformAttachSocket(dup(pair.host)), StreamLineResult::Ok);  // the door's copy
    EXPECT_EQ(NoDelay(pair.host), 1) << "host setting " << host_setting;
    const uint8_t hello[] = "hello";
    EXPECT_EQ(PlatformStreamLine().Write(hello, 5), 5);
    PlatformStreamLine().Close();
    EXPECT_EQ(NoDelay(pair.host), host_setting);
    char got[8] = {};
    EXPECT_EQ(read(pair.caller, got, sizeof got), 5);
  }
}

}  // namespace
