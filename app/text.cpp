// CopyBounded and UpperCaseInPlace (see text.h).
#include "app/text.h"

#include <cstring>

char *CopyBounded(char *destination, const char *source, size_t size) {
  if (size == 0) return destination;
  strncpy(destination, source, size - 1);
  destination[size - 1] = '\0';
  return destination;
}

char *UpperCaseInPlace(char *text) {
  // Only a to z: the locale's toupper could change 8-bit bytes of the PC character set.
  for (char *p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}

int32_t DecimalValue(const char *text) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

char *CopyField(char *destination, size_t size, const char *field, size_t field_size) {
  if (size == 0) return destination;
  size_t n = strnlen(field, field_size);
  if (n > size - 1) n = size - 1;
  memcpy(destination, field, n);
  destination[n] = '\0';
  return destination;
}
