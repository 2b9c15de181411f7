// The serial driver's throughput against the 38400 bit/s (3840 bytes a second) a caller's
// line needs: bytes received through the direct UART (software UART, receive handler,
// ring, read one at a time as the input routines do), and bytes sent through each back
// end (one driver call per byte). Reported as bytes per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "door/globals.h"
#include "door/serial.h"
#include "tests/support/temp_dir.h"

namespace {

// COM1 on a Unix-domain socket: the direct UART back end; caller is the other end.
struct DirectPort {
  TempDir dir;
  int listener = -1, caller = -1;
  DirectPort() {
    std::string path = dir.path + "/com1";
    listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(listener, 1);
    SetCommDevice(1, path.c_str());
    Open();
    caller = accept(listener, nullptr, nullptr);
    fcntl(caller, F_SETFL, O_NONBLOCK);
  }
  ~DirectPort() {
    TDCommClose();
    close(caller);
    close(listener);
  }
  static void Open() {
    TDSerialPort = 1;
    TDBaudRate = 38400;
    TDDetectFOSSIL();
    TDCommOpen(1);
    TDCommSetPort(38400, 8, 0, 1);
  }
};

// COM1 on a pseudo-terminal: the FOSSIL-like back end; caller is the master side.
struct FossilPort {
  int master = -1;
  FossilPort() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    SetCommDevice(1, ptsname(master));
    DirectPort::Open();
  }
  ~FossilPort() {
    TDCommClose();
    close(master);
  }
};

void Drain(int fd) {
  char buffer[4096];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

void BM_DirectReceive(benchmark::State &state) {
  DirectPort port;
  const std::string block(4096, 'r');
  int64_t bytes = 0;
  for (auto _ : state) {
    ssize_t sent = write(port.caller, block.data(), block.size());
    for (ssize_t got = 0; got < sent;) {
      if (TDCommKeyPressed()) {
        benchmark::DoNotOptimize(TDCommGetch());
        ++got;
      }
    }
    bytes += sent;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DirectReceive);

void BM_DirectTransmit(benchmark::State &state) {
  DirectPort port;
  // Small blocks: a one-byte send costs a whole socket buffer entry, and the caller here
  // reads only between blocks.
  const std::string block(64, 't');
  for (auto _ : state) {
    TDCommPuts(block.c_str());
    Drain(port.caller);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_DirectTransmit);

void BM_FossilTransmit(benchmark::State &state) {
  FossilPort port;
  const std::string block(64, 't');
  for (auto _ : state) {
    TDCommPuts(block.c_str());
    Drain(port.master);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_FossilTransmit);

}  // namespace
