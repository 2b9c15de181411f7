// Reading the start-up's files (see startfile.h).
#include "door/startfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "door/globals.h"
#include "door/hostcaller.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stdout.h"

void StartupError(const char *format, ...) {
  char text[512];
  text[0] = '\xFE';
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text + 1, sizeof text - 1, format, args);
  va_end(args);
  size_t length = 1;
  if (n > 0) length += static_cast<size_t>(n) < sizeof text - 1 ? static_cast<size_t>(n) : sizeof text - 2;
  StdOut(text, length);
  TellCallerDoorCannotStart();
  std::exit(1);
}

void CopyToField(char *field, size_t size, const char *text) {
  if (size == 0) return;
  size_t length = strnlen(text, size - 1);
  memcpy(field, text, length);
  field[length] = '\0';
}

bool ReadTextLine(FILE *file, char *line, size_t size) {
  size_t used = 0, read = 0;
  bool any = false;
  for (;;) {
    // A line longer than any start-up file has is not read to its end (a file that is
    // still growing may have none): it is a reading error.
    if (++read > kLongestLine) {
      if (size > 0) line[0] = '\0';
      return false;
    }
    int c = getc(file);
    if (c == EOF || c == 0x1A) {
      // Ctrl-Z stays unread, so every later read ends there too.
      if (c == 0x1A) ungetc(c, file);
      if (!any) {
        if (size > 0) line[0] = '\0';
        return false;
      }
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      int next = getc(file);
      if (next == '\n') break;
      if (next != EOF) ungetc(next, file);
    }
    if (used + 1 < size) line[used++] = static_cast<char>(c);
  }
  if (size > 0) line[used] = '\0';
  return true;
}

const char *ShownFileName() {
  static char shown[kDoorLineSize];
  CopyToField(shown, sizeof shown, PlatformShownPath(gfilename).c_str());
  return shown;
}

bool StartupFileExists() { return PlatformFileExists(gfilename); }

FILE *OpenStartupFile() {
  // A directory, a FIFO or a device is no file: one would fail every read, one block the
  // open, one never end a line.
  return PlatformOpenRegularFile(gfilename);
}

FILE *OpenDropFile(const char *name) {
  snprintf(gfilename, sizeof gfilename, "%s%s", doorfilepath, name);
  if (!StartupFileExists()) {
    if (errno == ENOTUNIQ) {
      const char *shown = ShownFileName();  // before the names: it finds them again
      StartupError(" ERROR: %s matches %s, which differ only in case!\a\a\n", shown, PlatformAmbiguousNames());
    }
    StartupError(" ERROR: %s not found!\a\a\n", ShownFileName());
  }
  FILE *file = OpenStartupFile();
  if (!file) StartupError(" ERROR opening file: %s!\a\a\n", ShownFileName());
  return file;
}
