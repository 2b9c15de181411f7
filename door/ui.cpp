// The screen model and its cell operations, the teletype, the cursor and the local
// keyboard (see ui.h). Windows and boxes are in ui_window.cpp, the standard-output
// teletype in ui_stdout.cpp.
#include "door/ui.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stdout.h"

int16_t UIDirect = 1;
uint16_t UIDisplaySeg = 0xB800;
uint16_t UIDisplayOff = 0;
int16_t SavedCursorStart = -1, SavedCursorEnd = -1;
int16_t UIFore = 7;
int16_t UIBack = 0;

namespace {

// The screen as the door finds it at start: blank, light grey on black.
Frame BlankScreen() {
  Frame frame;
  for (int i = 0; i < Frame::Bytes; i += 2) {
    frame.video[i] = ' ';
    frame.video[i + 1] = 7;
  }
  return frame;
}

Frame screen = BlankScreen();
int16_t video_mode = 3;  // 80 x 25 colour text
// The hardware cursor shape (start and end scan line); a start with bit 5 set hides it.
int16_t shape_start = 6, shape_end = 7;

int text_batches = 0;           // LocalTextBatch objects alive
bool touched_in_batch = false;  // the model changed while one was

// Changes are shown every few milliseconds during long output; the console decides.
void Touched() {
  if (text_batches > 0) {
    touched_in_batch = true;
    return;
  }
  Console().PresentSoon(screen);
}

bool OnScreen(int row, int column) { return row >= 1 && row <= Frame::Rows && column >= 1 && column <= Frame::Columns; }

uint8_t *Cell(int row, int column) { return screen.video + Frame::Offset(row, column); }

void SetShape(int16_t start, int16_t end) {
  shape_start = start;
  shape_end = end;
  screen.cursor_visible = start < 0x20;
}

void SaveShapeOnce() {
  if (SavedCursorStart == -1 && SavedCursorEnd == -1) {
    SavedCursorStart = shape_start;
    SavedCursorEnd = shape_end;
  }
}

// How often an idle UIGetKey looks at the console again: a lone Esc is only told from
// the start of a sequence by a short time-out, so the wait must come back soon.
constexpr int32_t kKeyPollMs = 10;

// Keys kept by KeepConsoleKey, the oldest first; as many as the PC's keyboard buffer held.
constexpr int kKeptKeys = 16;
int16_t kept[kKeptKeys];
int kept_count = 0;

}  // namespace

Frame &LocalScreen() { return screen; }

void UIInitialize() {
  if (video_mode != 2 && video_mode != 3 && video_mode != 7) video_mode = 3;
  // Display page 0 and an EGA/VGA-class adapter: direct writes at segment 0xB800.
  UIDisplayOff = 0;
  UIDirect = 1;
  UIDisplaySeg = 0xB800;
  SetStdOutSink(ConsoleWrite);
}

void UIFill(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t character, int16_t attribute) {
  int first = std::max<int>(left, 1), last = std::min<int>(right, Frame::Columns);
  for (int row = std::max<int>(top, 1); row <= std::min<int>(bottom, Frame::Rows); ++row) {
    for (int column = first; column <= last; ++column) {
      uint8_t *cell = Cell(row, column);
      cell[0] = static_cast<uint8_t>(character);
      cell[1] = static_cast<uint8_t>(attribute);
    }
  }
  Touched();
}

void UIFillOne(int16_t row, int16_t column, int16_t character, int16_t attribute) {
  if (!OnScreen(row, column)) return;
  uint8_t *cell = Cell(row, column);
  cell[0] = static_cast<uint8_t>(character);
  cell[1] = static_cast<uint8_t>(attribute);
  Touched();
}

void UISave(int16_t top, int16_t left, int16_t bottom, int16_t right, void *buffer) {
  auto *out = static_cast<uint8_t *>(buffer);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column, out += 2) {
      if (OnScreen(row, column)) std::memcpy(out, Cell(row, column), 2);
    }
  }
}

void UIRestore(int16_t top, int16_t left, int16_t bottom, int16_t right, const void *buffer) {
  auto *in = static_cast<const uint8_t *>(buffer);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column, in += 2) {
      if (OnScreen(row, column)) std::memcpy(Cell(row, column), in, 2);
    }
  }
  Touched();
}

void UIMove(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t dtop, int16_t dleft) {
  int down = dtop - top, across = dleft - left;
  // Only the cells whose source and destination both lie on the screen are copied.
  int first_row = std::max({static_cast<int>(top), 1, 1 - down});
  int last_row = std::min({static_cast<int>(bottom), Frame::Rows, Frame::Rows - down});
  int first_column = std::max({static_cast<int>(left), 1, 1 - across});
  int last_column = std::min({static_cast<int>(right), Frame::Columns, Frame::Columns - across});
  if (first_row > last_row || first_column > last_column) return;
  size_t bytes = static_cast<size_t>(last_column - first_column + 1) * 2;
  // A destination after the source in screen order is copied from the bottom row up, so
  // overlapping rows are read before they are overwritten; memmove does the same inside
  // a row.
  bool backwards = Frame::Offset(dtop, dleft) > Frame::Offset(top, left);
  for (int i = 0; i <= last_row - first_row; ++i) {
    int row = backwards ? last_row - i : first_row + i;
    std::memmove(Cell(row + down, first_column + across), Cell(row, first_column), bytes);
  }
  Touched();
}

void UIOutStr(int16_t row, int16_t column, const char *text) {
  int offset = Frame::Offset(row, column);
  if (row < 1 || column < 1 || column > Frame::Columns) return;
  for (; *text && offset < Frame::Bytes; ++text, offset += 2) {
    screen.video[offset] = static_cast<uint8_t>(*text);
  }
  Touched();
}

void UICenter(int16_t row, int16_t column, const char *text) {
  UIOutStr(row, static_cast<int16_t>(column - static_cast<int>(std::strlen(text)) / 2), text);
}

void UIPutc(int16_t character) {
  int row = screen.cursor_row, column = screen.cursor_column;
  switch (character) {
    case 8:
      if (column != 1) {
        --column;
      } else if (row != 1) {
        --row;
        column = Frame::Columns;
      }
      break;
    case 10:
      if (row == 23) {
        UIMove(2, 1, 23, Frame::Columns, 1, 1);
        UIFill(23, 1, 23, Frame::Columns, ' ', 7);
      } else if (row < Frame::Rows) {
        ++row;
      }
      break;
    case 13:
      column = 1;
      break;
    default: {
      uint8_t *cell = Cell(row, column);
      cell[0] = static_cast<uint8_t>(character);
      cell[1] = static_cast<uint8_t>(UIBack * 16 + UIFore);
      if (column == Frame::Columns) {
        UICursorMove(static_cast<int16_t>(row), 1);
        UIPutc(10);
        return;
      }
      ++column;
      break;
    }
  }
  UICursorMove(static_cast<int16_t>(row), static_cast<int16_t>(column));
}

int16_t UIKeyPressed() { return kept_count > 0 || Console().KeyWaiting() ? 1 : 0; }

int16_t UIGetKey() {
  FlushLocalScreen();
  if (kept_count > 0) {
    int16_t key = kept[0];
    std::copy(kept + 1, kept + kept_count, kept);
    --kept_count;
    return key;
  }
  while (!Console().KeyWaiting()) Clock().WaitForInput(kKeyPollMs);
  return static_cast<int16_t>(Console().ReadKey());
}

int16_t TakeConsoleKey() { return Console().KeyWaiting() ? static_cast<int16_t>(Console().ReadKey()) : 0; }

void KeepConsoleKey(int16_t key) {
  if (kept_count < kKeptKeys) kept[kept_count++] = key;
}

void UICursorMove(int16_t row, int16_t column) {
  screen.cursor_row = std::clamp<int16_t>(row, 1, Frame::Rows);
  screen.cursor_column = std::clamp<int16_t>(column, 1, Frame::Columns);
  Touched();
}

int16_t UICursorRow() { return screen.cursor_row; }
int16_t UICursorColumn() { return screen.cursor_column; }

void UICursorOff() {
  SaveShapeOnce();
  SetShape(0x20, 0x00);
  Touched();
}

void UICursorOn() {
  SaveShapeOnce();
  SetShape(SavedCursorStart, SavedCursorEnd);
  Touched();
}

void UICursorSet(int16_t start, int16_t end) {
  SavedCursorStart = start;
  SavedCursorEnd = end;
  UICursorOn();
}

int16_t UIIsCursorOn() { return shape_start < 0x20 ? 1 : 0; }

int16_t UIIsColor() { return video_mode == 0 || video_mode == 2 || video_mode == 7 ? 0 : 1; }

void FlushLocalScreen() { Console().Present(screen); }

LocalTextBatch::LocalTextBatch() { ++text_batches; }

LocalTextBatch::~LocalTextBatch() {
  if (--text_batches > 0 || !touched_in_batch) return;
  touched_in_batch = false;
  Console().PresentSoon(screen);
}
