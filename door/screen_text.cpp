// CopyForScreen (see screen_text.h).
#include "door/screen_text.h"

#include <cstring>

// Looks for the terminator within text_size bytes only, then cuts the length to size - 1; a zero
// size returns first, before that subtraction could wrap.
char *CopyForScreen(char *destination, size_t size, const char *text, size_t text_size) {
  if (size == 0) return destination;
  size_t n = strnlen(text, text_size);
  if (n > size - 1) n = size - 1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    destination[i] = c < 0x20 || c == 0x7F ? '?' : text[i];
  }
  destination[n] = '\0';
  return destination;
}
