// The test error routine (see error_capture.h).
#include "tests/support/error_capture.h"

#include <cstdarg>
#include <cstdio>

#include "bbsdata/error.h"

namespace {
// Single slots shared with the plain function below, which has no object to reach: one capture at
// a time.
ErrorCapture *current = nullptr;
ErrorRoutineType previous = nullptr;

void Record(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut; the terminator takes the last byte.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (current) current->messages.push_back(text);
}
}  // namespace

ErrorCapture::ErrorCapture() {
  // Must be saved before the assignment below overwrites it.
  previous = TBErrorRoutine;
  current = this;
  TBErrorRoutine = Record;
}

ErrorCapture::~ErrorCapture() {
  TBErrorRoutine = previous;
  current = nullptr;
}
