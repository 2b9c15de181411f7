// The cost of one character of door output: TDPutch in local mode (the interpreter and
// the screen model only), with a caller on the recorded line (the serial driver's path
// without a device), and with a caller on a real pseudo-terminal drained by a reader.
// The console is the scripted one, so the terminal presenter's own cost is not in here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "door/globals.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

// A line of typical door output: text, a colour change, a newline (so the window scrolls).
const char kLine[] = "User #1234  John Q. Sysop         \033[0;1;33;44mSecurity 100\033[0;37;40m\n";

void PutLines(benchmark::State &state) {
  int64_t characters = 0;
  for (auto _ : state) {
    for (const char *p = kLine; *p; ++p) TDPutch(static_cast<uint8_t>(*p));
    characters += sizeof kLine - 1;
  }
  state.SetItemsProcessed(characters);
}

// A pseudo-terminal as COM1; the door's port opens only on a terminal.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    SetCommDevice(1, ptsname(master));
  }
  ~Pty() { close(master); }
  int master;
};

void OpenCaller() {
  TDBaudRate = 38400;
  TDSerialPort = 1;
  TDFOSSIL = 1;
  TDAnsiColor = 1;
  TDCommOpen(1);
}

void CloseCaller() {
  TDCommClose();
  TDBaudRate = 0;
  TDSerialPort = 0;
  TDFOSSIL = 0;
}

void BM_TDPutchLocal(benchmark::State &state) {
  FakeConsole console;
  TDBaudRate = 0;
  PutLines(state);
}
BENCHMARK(BM_TDPutchLocal);

void BM_TDPutchCallerRecordedLine(benchmark::State &state) {
  FakeConsole console;
  FakeLine line;
  Pty pty;
  OpenCaller();
  int64_t characters = 0;
  for (auto _ : state) {
    for (const char *p = kLine; *p; ++p) TDPutch(static_cast<uint8_t>(*p));
    characters += sizeof kLine - 1;
    if (line.sent.size() > (1 << 20)) {
      state.PauseTiming();
      line.sent.clear();
      line.sent_at.clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(characters);
  CloseCaller();
}
BENCHMARK(BM_TDPutchCallerRecordedLine);

void BM_TDPutchCallerPseudoTerminal(benchmark::State &state) {
  FakeConsole console;
  Pty pty;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char sink[4096];
    while (!done.load()) {
      if (read(pty.master, sink, sizeof sink) <= 0) usleep(100);
    }
  });
  OpenCaller();
  PutLines(state);
  CloseCaller();
  done = true;
  reader.join();
}
BENCHMARK(BM_TDPutchCallerPseudoTerminal);

}  // namespace
