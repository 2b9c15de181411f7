// Plain-ASCII rules that every layer shares: a key or character upper-cased (a to z only;
// the locale's toupper could change the PC character set's 8-bit bytes), and a decimal
// number read as the C library's atol reads it, wrapping in 32 bits as on the PC (or
// held within a field's range), and two texts compared with a to z taken as A to Z.
#pragma once
#include <cstdint>
#include <string>

constexpr int UpperCaseAscii(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr char UpperCaseAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char *UpperCaseAsciiInPlace(char *text) {
  for (char *p = text; *p; ++p) *p = UpperCaseAscii(*p);
  return text;
}
inline std::string UpperCasedAscii(std::string text) {
  for (char &c : text) c = UpperCaseAscii(c);
  return text;
}

// Leading white space, an optional sign, decimal digits up to the first other byte; no
// digits give 0. Callers keep the low bits they need.
int32_t DecimalValue(const char *text);
// The same reading, but a number beyond low .. high (however many digits it has) gives
// the nearer of the two instead of wrapping.
int32_t ClampedDecimal(const char *text, int32_t low, int32_t high);

// a and b the same once a to z are upper-cased.
bool SameIgnoringCase(const char *a, const char *b);
