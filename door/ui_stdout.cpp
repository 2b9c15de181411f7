// Standard output once the screen is set up (see ConsoleWrite in ui.h): the PC's
// teletype at the cursor over the whole screen. Writing past the window on rows 24-25 is
// what this output does; the ANSI echo (door/output.h) repairs the status line after it.
#include "door/ui.h"
#include "platform/console.h"
#include "platform/stdout.h"

namespace {

void NewLine() {
  int16_t row = UICursorRow();
  if (row < Frame::Rows) {
    UICursorMove(static_cast<int16_t>(row + 1), UICursorColumn());
    return;
  }
  UIMove(2, 1, Frame::Rows, Frame::Columns, 1, 1);
  UIFill(Frame::Rows, 1, Frame::Rows, Frame::Columns, ' ', 7);
}

void Teletype(uint8_t c) {
  int16_t row = UICursorRow(), column = UICursorColumn();
  switch (c) {
    case 7:
      FlushLocalScreen();
      Console().Beep();
      break;
    case 8:
      if (column > 1) UICursorMove(row, static_cast<int16_t>(column - 1));
      break;
    case 10:  // the program's "\n": DOS text-mode output wrote it as CR LF
      UICursorMove(row, 1);
      NewLine();
      break;
    case 13:
      UICursorMove(row, 1);
      break;
    default:
      LocalScreen().video[Frame::Offset(row, column)] = c;
      if (column < Frame::Columns) {
        UICursorMove(row, static_cast<int16_t>(column + 1));
      } else {
        UICursorMove(row, 1);
        NewLine();
      }
      break;
  }
}

}  // namespace

void ConsoleWrite(const char *text, size_t length) {
  LocalTextBatch batch;
  for (size_t i = 0; i < length; ++i) Teletype(static_cast<uint8_t>(text[i]));
  // A screen shown on no terminal (a host's door without CONSOLE=): the message is the
  // sysop's all the same.
  if (!Console().ShowsOnTerminal()) AlsoToStdErr(text, length);
}
