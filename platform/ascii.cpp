// DecimalValue, ClampedDecimal and SameIgnoringCase (see ascii.h).
#include "platform/ascii.h"

// Both number readers skip white space, take one sign, then digits; they differ on overflow, one
// wrapping, the other clamping.
int32_t DecimalValue(const char *text) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t value = 0;
  // Unsigned, because signed overflow would be undefined; "4294967297" wraps to 1.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t ClampedDecimal(const char *text, int32_t low, int32_t high) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t value = 0;
  constexpr int64_t kBeyondAny = int64_t{1} << 40;  // past every 32-bit bound; no overflow
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Further digits are passed over once value reaches 2^40, so a long number cannot overflow
    // before the clamp.
    if (value < kBeyondAny) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int32_t>(value);
}

bool SameIgnoringCase(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (UpperCaseAscii(*a) != UpperCaseAscii(*b)) return false;
    // The characters matched, so both texts end here; a shorter one already differed at its NUL.
    if (*a == '\0') return true;
  }
}
