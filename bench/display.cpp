// The cost of showing a text file: the DOS text-mode reader alone over a 1 MB file with
// DOS line ends, and TDDisplayFile of a 64 KB ANSI screen file to a caller on the recorded
// line (reader, interpreter, screen model and serial driver together), per byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "door/display.h"
#include "door/globals.h"
#include "door/serial.h"
#include "platform/textfile.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_line.h"

namespace {

// A file of size bytes of ANSI-coloured text lines with CR LF ends, removed at the end.
struct ScreenFile {
  explicit ScreenFile(size_t size) {
    char pattern[] = "/tmp/fw-bench-display-XXXXXX";
    int fd = mkstemp(pattern);
    name = pattern;
    const std::string line =
        "\033[1;33m  Welcome to \033[1;36mFernwick Test BBS\033[0;37m - bulletin of the day, "
        "\033[1;32mread me\033[0m\r\n";
    std::string text;
    while (text.size() < size) text += line;
    text.resize(size);
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) name.clear();
    close(fd);
    bytes = size;
  }
  ~ScreenFile() { unlink(name.c_str()); }
  std::string name;
  size_t bytes;
};

void TextFileRead(benchmark::State &state) {
  ScreenFile file(1 << 20);
  for (auto _ : state) {
    PlatformTextFile reader;
    TextFileOpen(reader, file.name.c_str());
    int64_t sum = 0;
    for (int c; (c = TextFileGetc(reader)) != -1;) sum += c;
    TextFileClose(reader);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.bytes);
}
BENCHMARK(TextFileRead);

void DisplayFileToCaller(benchmark::State &state) {
  ScreenFile file(64 << 10);
  FakeClock clock;
  FakeConsole console;
  FakeLine line;
  SetCommDevice(1, "/dev/ttyS0");  // the recorded line answers that it is a terminal
  TDBaudRate = 38400;
  TDSerialPort = 1;
  TDFOSSIL = 1;
  TDAnsiColor = 1;
  TDCommOpen(1);
  for (auto _ : state) {
    console.Type("N");  // nonstop at the first prompt
    line.Sent().clear();
    TDDisplayFile(file.name.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.bytes);
  TDCommClose();
  TDBaudRate = 0;
  TDSerialPort = 0;
  TDFOSSIL = 0;
}
BENCHMARK(DisplayFileToCaller);

}  // namespace
