// The cost of a host's caller line: TDPutch to a caller on an inherited socket with
// telnet and UTF-8 (the door's own path, its output gathered into blocks); the line
// written byte by byte with no filter, telnet, and telnet with UTF-8, beside a bare send
// of each byte; and the filters alone over the bytes of a screen, both ways. A reader
// thread drains the caller's end.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "door/charset.h"
#include "door/filtered_line.h"
#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/telnet.h"
#include "platform/stream_line.h"
#include "tests/support/fake_console.h"

namespace {

const char kLine[] = "User #1234  Zo\x89 Q. Sysop \xCD\xCD\xCD  \033[0;1;33;44mSecurity 100\033[0;37;40m\n\r";

// A socket pair whose caller's end is read as fast as it fills.
struct Caller {
  Caller() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    reader = std::thread([this] {
      char buffer[65536];
      while (read(fds[1], buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~Caller() {
    if (fds[0] >= 0) shutdown(fds[0], SHUT_RDWR);
    reader.join();
    close(fds[1]);
  }
  int fds[2];
  std::thread reader;
};

void Send(PlatformLine &line, benchmark::State &state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const char *p = kLine; *p; ++p) {
      auto byte = static_cast<uint8_t>(*p);
      while (line.Write(&byte, 1) == 0) {
      }
    }
    bytes += sizeof kLine - 1;
  }
  state.SetItemsProcessed(bytes);
}

void BM_HostLineByteBySocket(benchmark::State &state) {
  Caller caller;
  if (PlatformAttachSocket(caller.fds[0]) != StreamLineResult::Ok) return state.SkipWithError("no socket");
  PlatformLine &socket = PlatformStreamLine();
  if (state.range(0) == 0) {
    Send(socket, state);
  } else {
    FilteredLine line(socket, true, state.range(0) == 2);
    Send(line, state);
  }
  socket.Close();  // closes the door's end, which ends the reader
  caller.fds[0] = -1;
}
BENCHMARK(BM_HostLineByteBySocket)->ArgName("Filters")->Arg(0)->Arg(1)->Arg(2);

// The door's path: the sysop's screen drawn (on the scripted console) and the caller sent
// blocks through both filters.
void BM_TDPutchHostSocketUtf8(benchmark::State &state) {
  FakeConsole console;
  Caller caller;
  HostCaller.socket = caller.fds[0];
  HostCaller.charset = CallerCharset::Utf8;
  TDBaudRate = 38400;
  TDAnsiColor = 1;
  TDDetectFOSSIL();
  TDCommOpen(0);
  int64_t characters = 0;
  for (auto _ : state) {
    for (const char *p = kLine; *p; ++p) TDPutch(static_cast<uint8_t>(*p));
    characters += sizeof kLine - 1;
  }
  SendCallerOutput();
  state.SetItemsProcessed(characters);
  TDCommClose();  // closes the door's end, which ends the reader
  caller.fds[0] = -1;
  ResetDoorGlobals();
}
BENCHMARK(BM_TDPutchHostSocketUtf8);

void BM_BareSendPerByte(benchmark::State &state) {
  Caller caller;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const char *p = kLine; *p; ++p) send(caller.fds[0], p, 1, MSG_NOSIGNAL);
    bytes += sizeof kLine - 1;
  }
  state.SetItemsProcessed(bytes);
}
BENCHMARK(BM_BareSendPerByte);

// A screen's worth of door output (24 lines) through the outgoing filters in one block.
void BM_FiltersOut(benchmark::State &state) {
  std::string screen;
  for (int i = 0; i < 24; ++i) screen += kLine;
  Utf8Encoder encoder;
  std::string text, out;
  for (auto _ : state) {
    text.clear();
    out.clear();
    encoder.Send(reinterpret_cast<const uint8_t *>(screen.data()), screen.size(), text);
    TelnetFilter::Send(reinterpret_cast<const uint8_t *>(text.data()), text.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(BM_FiltersOut);

// UTF-8 typing with window-size reports among it through the incoming filters.
void BM_FiltersIn(benchmark::State &state) {
  std::string typed;
  for (int i = 0; i < 64; ++i) typed += "café ½ ══ " + std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9);
  TelnetFilter telnet;
  Utf8Decoder decoder;
  std::string data, reply, out;
  for (auto _ : state) {
    data.clear();
    out.clear();
    telnet.Receive(reinterpret_cast<const uint8_t *>(typed.data()), typed.size(), data, reply);
    decoder.Receive(reinterpret_cast<const uint8_t *>(data.data()), data.size(), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(BM_FiltersIn);

}  // namespace
