// The host's socket as the caller's line: Nagle's delay off while the door has the call
// (small blocks would each wait for the caller's delayed acknowledgement), and the
// host's own setting back on its copy of the socket once the door lets go.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/stream_line.h"
#include "tests/support/loopback_tcp.h"

namespace {

int NoDelay(int fd) {
  int value = -1;
  socklen_t size = sizeof value;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 ? value : -1;
}

TEST(StreamLine, NagleOffWhileAttachedAndTheHostsSettingBackAfter) {
  for (int host_setting : {0, 1}) {
    LoopbackTcp pair;
    ASSERT_GE(pair.accepted, 0);
    ASSERT_EQ(setsockopt(pair.accepted, IPPROTO_TCP, TCP_NODELAY, &host_setting, sizeof host_setting), 0);
    ASSERT_EQ(PlatformAttachSocket(dup(pair.accepted)), StreamLineResult::Ok);  // the door's copy
    EXPECT_EQ(NoDelay(pair.accepted), 1) << "host setting " << host_setting;
    const uint8_t hello[] = "hello";
    EXPECT_EQ(PlatformStreamLine().Write(hello, 5), 5);
    PlatformStreamLine().Close();
    EXPECT_EQ(NoDelay(pair.accepted), host_setting);
    char got[8] = {};
    EXPECT_EQ(read(pair.caller, got, sizeof got), 5);
  }
}

}  // namespace
