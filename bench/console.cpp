// The sysop's console: bytes written to the terminal for a full redraw and for a change
// of one character (the presenter draws changed cells only), and the processor time a
// TDGetch spends waiting 10 s for a key (the idle pass waits on the inputs, never spins).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "door/globals.h"
#include "door/input.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/stdout.h"
#include "tests/support/fake_console.h"

namespace {

// A busy screen: every cell a different character and colour from its neighbour.
Frame BusyFrame() {
  Frame frame;
  for (int i = 0; i < Frame::Bytes; i += 2) {
    frame.video[i] = static_cast<uint8_t>(i / 2 % 223 + 32);
    frame.video[i + 1] = static_cast<uint8_t>(i / 2 % 7 + 1 + (i / 160 % 2) * 0x10);
  }
  return frame;
}

// A screen as the door shows it: text in a few colours, blank cells, the status line.
Frame DoorFrame() {
  Frame frame;
  for (int i = 0; i < Frame::Bytes; i += 2) {
    frame.video[i] = ' ';
    frame.video[i + 1] = i < 23 * 160 ? 0x07 : 0x70;
  }
  for (int row = 2; row <= 22; ++row)
    for (int column = 3; column <= 60; ++column) {
      frame.video[Frame::Offset(row, column)] = static_cast<uint8_t>('a' + (row + column) % 26);
      frame.video[Frame::Offset(row, column) + 1] = column < 20 ? 0x0E : 0x0B;
    }
  return frame;
}

// Argument 0: a door's screen; 1: a colour change at every cell (the worst case).
void BM_FullRedraw(benchmark::State &state) {
  Frame frame = state.range(0) ? BusyFrame() : DoorFrame();
  std::string out;
  for (auto _ : state) {
    out.clear();
    RenderFrame(nullptr, frame, 25, 80, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["terminal_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(1);

void BM_OneCharacterChange(benchmark::State &state) {
  Frame shown = BusyFrame();
  Frame next = shown;
  next.video[Frame::Offset(12, 40)] ^= 1;
  std::string out;
  for (auto _ : state) {
    out.clear();
    RenderFrame(&shown, next, 25, 80, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["terminal_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_OneCharacterChange);

// A character typed where the cursor is: the cell and the cursor both move on.
void BM_TypedCharacter(benchmark::State &state) {
  Frame shown = BusyFrame();
  shown.cursor_row = 12;
  shown.cursor_column = 40;
  Frame next = shown;
  next.video[Frame::Offset(12, 40)] = 'x';
  next.cursor_column = 41;
  std::string out;
  for (auto _ : state) {
    out.clear();
    RenderFrame(&shown, next, 25, 80, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["terminal_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_TypedCharacter);

// On the system clock: the key is scripted to arrive 10 s after the wait begins.
void BM_TDGetchIdle10s(benchmark::State &state) {
  FakeConsole console;
  UIInitialize();
  TDBaudRate = 0;
  TDMinutesLeft = 60;
  PlatformDateTime now = Clock().Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  double cpu_share = 0;
  for (auto _ : state) {
    console.TypeAt(Clock().Milliseconds() + 10000, 'k');
    int64_t start_ms = Clock().Milliseconds();
    std::clock_t start_cpu = std::clock();
    benchmark::DoNotOptimize(TDGetch());
    double cpu_s = static_cast<double>(std::clock() - start_cpu) / CLOCKS_PER_SEC;
    double wall_s = static_cast<double>(Clock().Milliseconds() - start_ms) / 1000;
    cpu_share = cpu_s / wall_s;
  }
  SetStdOutSink(nullptr);
  state.counters["cpu_percent_of_a_core"] = cpu_share * 100;
}
BENCHMARK(BM_TDGetchIdle10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
