// SavedRows (see screen_rows.h): the cells from the local screen, painted back through
// the door's output so that the caller's terminal gets the very bytes the sysop's window
// interprets.
#include "app/screen_rows.h"

#include "door/globals.h"
#include "door/output.h"
#include "door/ui.h"

void SavedRows::Save(int16_t first, int16_t last) {
  first_ = first;
  last_ = last - first >= MaxRows ? static_cast<int16_t>(first + MaxRows - 1) : last;
  column_ = UICursorColumn();
  row_ = UICursorRow();
  foreground_ = TDGetForeground();
  background_ = TDGetBackground();
  UISave(first_, 1, last_, Frame::Columns, cells_);
}

void SavedRows::Restore() const {
  if (last_ < first_) return;
  if (!TDAnsiColor) {
    UIRestore(first_, 1, last_, Frame::Columns, cells_);
    return;
  }
  for (int16_t row = first_; row <= last_; ++row) {
    TDGotoXY(1, row);
    // Row 23 stops short of the window's corner, where one more character would scroll.
    const int columns = row == 23 ? Frame::Columns - 1 : Frame::Columns;
    int sent = -1;
    for (int column = 1; column <= columns; ++column) {
      const uint8_t *cell = cells_ + 2 * ((row - first_) * Frame::Columns + column - 1);
      if (cell[1] != sent) {
        char sgr[16];
        TDPuts(ibmtoansi(cell[1], sgr));
        sent = cell[1];
      }
      TDPutch(RepaintableCharacter(cell[0]));
    }
  }
  TDSetColor(foreground_, background_);
  TDGotoXY(column_, row_);
}
