// Boxes and windows on the local screen (see ui.h): a window remembers the cells it
// covers and the cursor, and gives both back when it closes. Cells and cursor are in
// ui.cpp.
#include <cstdlib>
#include <new>

#include "door/ui.h"
#include "platform/stdout.h"

namespace {

[[noreturn]] void OutOfMemory() {
  StdOut("Not enough memory to open window\n");
  std::exit(1);
}

}  // namespace

void UIDrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t single, int16_t attribute) {
  // Code page 437 line-drawing characters.
  const uint8_t top_left = single ? 218 : 201, horizontal = single ? 196 : 205, top_right = single ? 191 : 187,
                vertical = single ? 179 : 186, bottom_left = single ? 192 : 200, bottom_right = single ? 217 : 188;
  UIFillOne(top, left, top_left, attribute);
  // The edges stop one cell short of the corners. In a box two columns wide, left + 1 exceeds
  // right - 1 and UIFill draws nothing here.
  UIFill(top, left + 1, top, right - 1, horizontal, attribute);
  UIFillOne(top, right, top_right, attribute);
  UIFill(top + 1, left, bottom - 1, left, vertical, attribute);
  UIFill(top + 1, right, bottom - 1, right, vertical, attribute);
  UIFillOne(bottom, left, bottom_left, attribute);
  UIFill(bottom, left + 1, bottom, right - 1, horizontal, attribute);
  UIFillOne(bottom, right, bottom_right, attribute);
}

void UIWinDraw(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute, int16_t style) {
  UIFill(top, left, bottom, right, ' ', attribute);
  // The low two bits choose the frame: 0 double, 1 or 3 single, 2 none. A style of 5 gives 1, so
  // single lines.
  if ((style & 3) != 2) UIDrawBox(top, left, bottom, right, style & 3, attribute);
}

UIWindow *UIWinOpen(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute, int16_t style) {
  auto *window = new (std::nothrow) UIWindow{};
  if (!window) OutOfMemory();
  window->top = top;
  window->left = left;
  window->bottom = bottom;
  window->right = right;
  window->attribute = attribute;
  if (attribute != 0) window->style = style;
  // An inverted rectangle counts as empty, matching UISave and UIRestore, whose loops then never
  // run.
  size_t rows = bottom >= top ? static_cast<size_t>(bottom - top + 1) : 0;
  size_t columns = right >= left ? static_cast<size_t>(right - left + 1) : 0;
  // Rows 5-7 by columns 10-29 take 3 * 20 * 2 = 120 bytes. Cells off the screen count too, because
  // UISave steps over their place in the buffer.
  size_t bytes = rows * columns * 2;
  window->cells = new (std::nothrow) uint8_t[bytes];
  if (!window->cells) OutOfMemory();
  // Must come before UIWinDraw, which overwrites these cells.
  UISave(top, left, bottom, right, window->cells);
  if (attribute != 0) UIWinDraw(top, left, bottom, right, attribute, style);
  // The cursor's place and visibility are read before the lines below change them.
  window->cursor_row = UICursorRow();
  window->cursor_column = UICursorColumn();
  window->cursor_visible = UIIsCursorOn();
  if (window->cursor_visible) UICursorOff();
  UICursorMove(top, left);
  return window;
}

UIWindow *UIWinClose(UIWindow *window) {
  if (!window) return nullptr;
  // Puts back the cells as they were at opening, so overlapping windows must close in reverse
  // order.
  UIRestore(window->top, window->left, window->bottom, window->right, window->cells);
  UICursorMove(window->cursor_row, window->cursor_column);
  // A cursor already hidden at opening, as under an outer window, stays hidden.
  if (window->cursor_visible) UICursorOn();
  delete[] window->cells;
  delete window;
  return nullptr;
}
