// The fuzz targets' caller on the recorded line (see fuzz_caller.h).
#include "fuzz/support/fuzz_caller.h"

#include <cstring>
#include <string>

#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "fuzz/support/fuzz_env.h"
#include "platform/clock.h"
#include "platform/line.h"

namespace {

void BlankScreen() {
  UIFill(1, 1, 25, 80, ' ', 7);
  UICursorMove(1, 1);
  UIFore = 7;
  UIBack = 0;
  LocalAnsiHeld = 0;
  LocalAnsiSavedRow = LocalAnsiSavedColumn = 1;
}

// The recorded line of these targets: what the door sends, kept until the next input;
// the carrier stays and the caller types nothing. (The tests' FakeLine records a clock
// reading per byte besides, which costs more than the prompt it records here.)
struct CallerLine final : PlatformLine {
  LineOpenResult Open(const char *) override {
    open = true;
    return LineOpenResult::Ok;
  }
  void Close() override { open = false; }
  bool IsOpen() override { return open; }
  bool SetSpeed(int32_t) override { return open; }
  void SetFlowControl(bool, bool, bool) override {}
  int Read(uint8_t *, size_t) override { return open ? 0 : -1; }
  int Write(const uint8_t *data, size_t size) override {
    if (!open) return -1;
    sent.append(reinterpret_cast<const char *>(data), size);
    return static_cast<int>(size);
  }
  bool InputWaiting() override { return false; }
  bool Carrier() override { return true; }
  void SetDTR(bool) override {}
  LineDeviceKind DeviceKind(const char *) override { return LineDeviceKind::Terminal; }

  bool open = false;
  std::string sent;
};

CallerLine &Caller() {
  static CallerLine *line = [] {
    auto *made = new CallerLine;  // lives as long as the process
    SetLine(made);
    TDFOSSIL = 1;
    TDSerialPort = 1;
    TDBaudRate = 38400;
    SetCommDevice(1, "/dev/ttyS0");  // the line answers that it is a terminal
    TDCommOpen(1);
    if (!CallerPortOpen) FuzzFail("the caller's port did not open");
    return made;
  }();
  return *line;
}

}  // namespace

void FuzzCallerBegin() {
  CallerLine &line = Caller();
  TDBaudRate = 38400;
  TDMinutesLeft = 60;
  PlatformDateTime now = Clock().Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  BlankScreen();
  SendCallerOutput();  // what an input that ended early left gathered
  line.sent.clear();
}

void FuzzCallerCheck() {
  CallerLine &line = Caller();
  SendCallerOutput();
  TDBaudRate = 0;
  Frame local = LocalScreen();
  int16_t fore = UIFore, back = UIBack, state = LocalAnsiHeld, saved_row = LocalAnsiSavedRow,
          saved_column = LocalAnsiSavedColumn;
  BlankScreen();
  for (unsigned char c : line.sent) LocalAnsiPutch(c);
  const Frame &caller = LocalScreen();
  constexpr size_t kWindow = 23 * 2 * Frame::Columns;
  if (std::memcmp(caller.video, local.video, kWindow) != 0) {
    size_t at = 0;
    while (caller.video[at] == local.video[at] && caller.video[at + 1] == local.video[at + 1]) at += 2;
    int row = static_cast<int>(at / (2 * Frame::Columns)) + 1,
        column = static_cast<int>(at % (2 * Frame::Columns)) / 2 + 1;
    FuzzFail("the caller sees %02x/%02x at row %d column %d, the local screen %02x/%02x", caller.video[at],
             caller.video[at + 1], row, column, local.video[at], local.video[at + 1]);
  }
  FUZZ_CHECK(caller.cursor_row == local.cursor_row && caller.cursor_column == local.cursor_column,
             "the caller's cursor at row %d column %d, the local one at row %d column %d", caller.cursor_row,
             caller.cursor_column, local.cursor_row, local.cursor_column);
  FUZZ_CHECK(UIFore == fore && UIBack == back, "the caller's colours %d/%d, the local ones %d/%d", UIFore, UIBack, fore,
             back);
  FUZZ_CHECK(LocalAnsiHeld == state && LocalAnsiSavedRow == saved_row && LocalAnsiSavedColumn == saved_column,
             "the caller's escape state %d (saved cursor %d,%d), the local one %d (%d,%d)", LocalAnsiHeld,
             LocalAnsiSavedRow, LocalAnsiSavedColumn, state, saved_row, saved_column);
  LocalScreen() = local;
  LocalAnsiSavedRow = saved_row;
  LocalAnsiSavedColumn = saved_column;
  UIFore = fore;
  UIBack = back;
  LocalAnsiHeld = state;
}
