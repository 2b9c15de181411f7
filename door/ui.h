// The local screen: the 80 x 25 model of cells (platform/frame.h) with its hardware
// cursor, block operations, string and teletype output, the local keyboard, and framed
// windows that restore what they covered. The console (platform/console.h) shows the
// model; the ANSI echo of the caller's output lives in door/output.h, the status line in
// door/input.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/frame.h"

// Write discipline, display segment and page offset of the text screen. The model is
// always a colour adapter of the EGA/VGA class on display page 0, so these keep their
// initial values (1, 0xB800, 0); they stay for code that reads them.
extern int16_t UIDirect;
extern uint16_t UIDisplaySeg;  // 0xB800 colour, 0xB000 monochrome
extern uint16_t UIDisplayOff;
// Cursor shape saved by the first UICursorOff/UICursorOn; -1 while not yet saved.
extern int16_t SavedCursorStart, SavedCursorEnd;
// The current local colours: each new teletype character gets UIBack * 16 + UIFore.
extern int16_t UIFore;  // 0-15
extern int16_t UIBack;  // 0-15; bit 3 is the attribute's blink bit

// The screen model itself, for the console and for tests.
Frame &LocalScreen();

void UIInitialize();
// Rectangles are inclusive, (top, left, bottom, right), rows 1-25 and columns 1-80. Cells
// outside the screen are never touched.
void UIFill(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t character, int16_t attribute);
void UIFillOne(int16_t row, int16_t column, int16_t character, int16_t attribute);
// Buffers hold 2-byte cells (character, attribute), row after row with no gaps.
void UISave(int16_t top, int16_t left, int16_t bottom, int16_t right, void *buffer);
void UIRestore(int16_t top, int16_t left, int16_t bottom, int16_t right, const void *buffer);
// Copies the rectangle so that its top-left cell lands on (dtop, dleft); overlap is safe.
void UIMove(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t dtop, int16_t dleft);
// Characters from (row, column) on, attributes kept; runs on into the next row, and stops
// at the screen's last cell.
void UIOutStr(int16_t row, int16_t column, const char *text);
void UICenter(int16_t row, int16_t column, const char *text);
// Teletype output in the window rows 1-23: 8 back, 10 down (scrolling at row 23),
// 13 to column 1, anything else written with the current colours.
void UIPutc(int16_t character);

int16_t UIKeyPressed();  // 1 if a local key is waiting; consumes nothing
int16_t UIGetKey();      // waits for a key: its character, or 256 + scan code
// Keys read while the door could not act on them: TakeConsoleKey reads one from the
// console itself (0: none there), KeepConsoleKey keeps one (up to 16) for UIKeyPressed and
// UIGetKey to give first, in order.
int16_t TakeConsoleKey();
void KeepConsoleKey(int16_t key);

void UICursorMove(int16_t row, int16_t column);
int16_t UICursorRow();
int16_t UICursorColumn();
void UICursorOff();
void UICursorOn();
void UICursorSet(int16_t start, int16_t end);
int16_t UIIsCursorOn();
int16_t UIIsColor();

// A frame on the rectangle's border: single lines when single is not 0, else double.
void UIDrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t single, int16_t attribute);
// Fills with spaces in the attribute; frames it unless style & 3 is 2.
void UIWinDraw(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute, int16_t style);

struct UIWindow {
  int16_t top, left, bottom, right;
  int16_t attribute;  // 0: the window is not drawn
  int16_t style;      // set only when attribute is not 0
  uint8_t *cells;     // what the window covers
  int16_t cursor_row, cursor_column;
  int16_t cursor_visible;
};

// The style is read only when attribute is not 0. Out of memory ends the program (1).
UIWindow *UIWinOpen(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute, int16_t style = 0);
// Restores and releases the window (null does nothing); returns null.
UIWindow *UIWinClose(UIWindow *window);

// Shows the model on the console now. The input side calls it before every wait for a
// key and before every sleep; changes in between are shown every few milliseconds.
void FlushLocalScreen();
// While one lives, the cell operations only mark the model changed; the console is asked
// to show it once, when the outermost ends. A text written a character at a time then
// reads the clock once (to tell whether a few milliseconds have passed), not for each.
struct LocalTextBatch {
  LocalTextBatch();
  ~LocalTextBatch();
  LocalTextBatch(const LocalTextBatch &) = delete;
  LocalTextBatch &operator=(const LocalTextBatch &) = delete;
};

// Console output after the screen is set up, as the PC's teletype wrote it: at the
// cursor over all 25 rows, attributes kept, bell rung, scrolling the whole screen at
// row 25. UIInitialize makes it the sink of standard output (platform/stdout.h). With the
// screen on no terminal the text goes to standard error too.
void ConsoleWrite(const char *text, size_t length);
