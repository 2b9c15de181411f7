// The local screen as pure data: 25 rows of 80 cells, each the character (code page 437)
// then the attribute byte, laid out as PC text video memory; plus the hardware cursor.
// The door's screen routines change a frame; the console presenter shows one.
#pragma once
#include <cstdint>
#include <string>

struct Frame {
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;
  static constexpr int Bytes = Columns * Rows * 2;

  uint8_t video[Bytes] = {};  // cell (row, column), from 1: (row-1)*160 + (column-1)*2
  int16_t cursor_row = 1;     // 1 .. 25
  int16_t cursor_column = 1;  // 1 .. 80
  bool cursor_visible = true;

  uint8_t Character(int row, int column) const { return video[Offset(row, column)]; }
  uint8_t Attribute(int row, int column) const { return video[Offset(row, column) + 1]; }
  static int Offset(int row, int column) { return (row - 1) * Columns * 2 + (column - 1) * 2; }

  bool operator==(const Frame &other) const = default;

  // One line per row of characters (code page 437 bytes, NUL shown as a space), for tests.
  std::string Text() const;
  // Row text from column first to last (1-based, inclusive), for tests.
  std::string RowText(int row, int first = 1, int last = Columns) const;
};
