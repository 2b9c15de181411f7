// The string routines of fileio.h: the name hash and the in-place clean-ups of names.
#include <cstring>

#include "bbsdata/fileio.h"
#include "platform/ascii.h"

namespace {
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
}  // namespace

int32_t TBHashIt(const char *s) {
  int32_t h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
    // The bytes enter as the BBS's signed characters did for this one value only.
    int32_t u = *p == 0xFF ? -1 : UpperCaseAscii(static_cast<int>(*p));
    h = (h * 256 + u) % 65521;
  }
  return h;
}

char *TBStripNewline(char *s) {
  size_t n = strlen(s);
  if (n > 0 && s[n - 1] == '\n') s[n - 1] = '\0';
  return s;
}

char *TBStripSpaces(char *s) {
  size_t n = strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
  size_t lead = 0;
  while (s[lead] == ' ') ++lead;
  if (lead > 0) memmove(s, s + lead, n - lead + 1);
  return s;
}

char *TBInitialCaps(char *s) {
  bool in_word = false;
  for (char *p = s; *p; ++p) {
    if (*p == ' ') {
      in_word = false;
    } else if (!in_word) {
      *p = UpperCaseAscii(*p);
      in_word = true;
    } else if (IsUpper(*p)) {
      *p = static_cast<char>(*p - 'A' + 'a');
    }
  }
  return s;
}
