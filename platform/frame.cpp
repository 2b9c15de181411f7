// Text dumps of a frame for tests and diagnostics.
#include "platform/frame.h"

std::string Frame::RowText(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) {
    uint8_t c = Character(row, column);
    text.push_back(c == 0 ? ' ' : static_cast<char>(c));
  }
  return text;
}

std::string Frame::Text() const {
  std::string text;
  for (int row = 1; row <= Rows; ++row) text += RowText(row) + "\n";
  return text;
}
