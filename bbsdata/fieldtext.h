// Filling a fixed-width text field of a record: at most width - 1 characters and always a
// terminator, whatever the length of the text given.
#pragma once
#include <cstddef>
#include <cstring>

template <size_t N>
void SetField(char (&field)[N], const char *text) {
  size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}
