// CopyBounded and UpperCaseInPlace (see text.h).
#include "app/text.h"

#include <cstring>

#include "platform/ascii.h"

// Copies text into fixed buffers so that the result is terminated, and writes nothing at size 0.
char *CopyBounded(char *destination, const char *source, size_t size) {
  if (size == 0) return destination;
  strncpy(destination, source, size - 1);
  destination[size - 1] = '\0';
  return destination;
}

char *UpperCaseInPlace(char *text) { return UpperCaseAsciiInPlace(text); }

char *CopyField(char *destination, size_t size, const char *field, size_t field_size) {
  if (size == 0) return destination;
  // strnlen stops at field_size, so a full 8-byte field without a terminator measures 8.
  size_t n = strnlen(field, field_size);
  if (n > size - 1) n = size - 1;
  memcpy(destination, field, n);
  destination[n] = '\0';
  return destination;
}
