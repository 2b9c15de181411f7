// Diff rendering of frames (see presenter.h). The terminal's pen is taken as unknown at
// the start of every render, so nothing written between renders (a bell) can mislead it.
#include "platform/presenter.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace {

// PC colour index (blue is bit 0, red bit 2) to the ANSI colour number (red is bit 0).
const char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

void MoveTo(int row, int column, std::string &out) {
  char text[24];
  int n = snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out.append(text, static_cast<size_t>(n));
}

bool CellChanged(const Frame *shown, const Frame &next, int offset) {
  return !shown || shown->video[offset] != next.video[offset] || shown->video[offset + 1] != next.video[offset + 1];
}

}  // namespace

std::string AttributeSgr(uint8_t attribute) {
  std::string sgr = "\x1b[0;";
  sgr += (attribute & 0x08) ? '9' : '3';
  sgr += kAnsiDigit[attribute & 7];
  sgr += ";4";
  sgr += kAnsiDigit[(attribute >> 4) & 7];
  if (attribute & 0x80) sgr += ";5";
  sgr += 'm';
  return sgr;
}

void RenderFrame(const Frame *shown, const Frame &next, int rows, int columns, std::string &out) {
  rows = std::clamp(rows, 1, static_cast<int>(Frame::Rows));
  columns = std::clamp(columns, 1, static_cast<int>(Frame::Columns));
  size_t start = out.size();
  if (!shown) out += "\x1b[?25l\x1b[0m\x1b[2J";
  int pen_attribute = -1;
  int pen_row = 0, pen_column = 0;  // 0: where the terminal's cursor is, is unknown
  bool hidden = !shown;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      int offset = Frame::Offset(row, column);
      if (!CellChanged(shown, next, offset)) continue;
      if (!hidden) {
        out += "\x1b[?25l";  // no cursor flickering across the screen while drawing
        hidden = true;
      }
      uint8_t attribute = next.video[offset + 1];
      if (pen_row != row || pen_column != column) {
        // A short run of unchanged cells in the pen's colour costs less than a move.
        bool bridged = false;
        if (pen_row == row && column > pen_column && column - pen_column <= 3) {
          bridged = true;
          for (int c = pen_column; c < column && bridged; ++c)
            bridged = next.Attribute(row, c) == pen_attribute && next.Character(row, c) < 0x80;
          if (bridged)
            for (int c = pen_column; c < column; ++c) out += Cp437Utf8(next.Character(row, c));
        }
        if (!bridged) MoveTo(row, column, out);
      }
      if (attribute != pen_attribute) {
        out += AttributeSgr(attribute);
        pen_attribute = attribute;
      }
      out += Cp437Utf8(next.video[offset]);
      pen_row = row;
      // With autowrap off the cursor stays on the last column; a later cell there needs a move.
      pen_column = column < columns ? column + 1 : 0;
    }
  }
  bool cursor_moved = !shown || shown->cursor_row != next.cursor_row || shown->cursor_column != next.cursor_column;
  bool drew = out.size() != start && hidden;
  if (drew || cursor_moved) {
    int row = std::clamp(static_cast<int>(next.cursor_row), 1, rows);
    int column = std::clamp(static_cast<int>(next.cursor_column), 1, columns);
    if (pen_row != row || pen_column != column) MoveTo(row, column, out);
  }
  if (next.cursor_visible && (hidden || !shown->cursor_visible)) out += "\x1b[?25h";
  if (!next.cursor_visible && !hidden && shown->cursor_visible) out += "\x1b[?25l";
}
