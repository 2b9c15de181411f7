// The default fatal-error routine (see error.h).
#include "bbsdata/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/stdout.h"

ErrorRoutineType TBErrorRoutine = DefaultErrorRoutine;

void DefaultErrorRoutine(const char *format, ...) {
  constexpr size_t kSize = 1024;
  std::unique_ptr<char[]> buffer(new char[kSize]);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer.get(), kSize, format, args);
  va_end(args);
  // vsnprintf returns the full length, not the stored one: a 1500-character message is written as
  // its first 1023.
  if (n > 0) StdOut(buffer.get(), static_cast<size_t>(n) < kSize ? static_cast<size_t>(n) : kSize - 1);
  // Freed by hand because exit() does not run the destructors of locals.
  buffer.reset();
  exit(1);
}
