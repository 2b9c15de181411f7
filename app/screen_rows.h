// Rows of the door's window as the sysop's screen holds them, saved before a message is
// shown over them and painted back on both screens after: under a host without a console
// the caller's screen is the only one anybody sees.
#pragma once
#include <cstdint>

class SavedRows {
 public:
  static constexpr int16_t MaxRows = 4;
  // Rows first to last (at most MaxRows, within the window), the cursor and the colour.
  void Save(int16_t first, int16_t last);
  // Both screens as they were, cursor and colour too. Without ANSI only the sysop's: a
  // plain caller's screen is a teletype that cannot be painted back.
  void Restore() const;

 private:
  int16_t first_ = 1, last_ = 0, column_ = 1, row_ = 1, foreground_ = 7, background_ = 0;
  uint8_t cells_[2 * 80 * MaxRows] = {};
};
