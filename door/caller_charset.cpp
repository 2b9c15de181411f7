// The caller's character sets (see caller_charset.h).
#include "door/caller_charset.h"

// A value without a row gets the first row, the default, so the reference returned is valid for
// any argument.
const CallerCharsetRow &CallerCharsetOf(CallerCharset charset) {
  for (const CallerCharsetRow &row : kCallerCharsets) {
    if (row.charset == charset) return row;
  }
  return kCallerCharsets[0];
}

std::string CallerCharsetSwitchWords(const char *default_note) {
  constexpr size_t kCount = sizeof kCallerCharsets / sizeof kCallerCharsets[0];
  std::string text;
  for (size_t i = 0; i < kCount; ++i) {
    if (i > 0) text += i + 1 == kCount ? " or " : ", ";
    for (const char *c = kCallerCharsets[i].word; *c; ++c) {
      // Only A to Z change, so the digit in UTF8 passes through and the word reads utf8.
      text += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    if (i == 0) text += default_note;
  }
  return text;
}
