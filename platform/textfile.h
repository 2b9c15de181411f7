// Reading a text file the way DOS text mode ("rt") delivers it: CR LF becomes one "\n",
// a Ctrl-Z ends the text, a lone CR passes through. The door's file display reads through
// this; the data layer has its own shared, locked reader (bbsdata/fileio.h).
#pragma once
#include <cstdint>

struct PlatformTextFile {
  int fd = -1;
  int64_t offset = 0;  // where the next block is read from
  uint8_t block[4096];
  int32_t next = 0;    // index of the next byte of block to deliver
  int32_t left = 0;    // bytes of block not yet delivered
  bool ended = false;  // end of file, Ctrl-Z or a read error: nothing more is delivered
};

// Opens name, a DOS path (platform/paths.h), for reading; false when it cannot be opened
// (missing, a directory, no permission ...).
bool TextFileOpen(PlatformTextFile &file, const char *name);
// The next character 0-255, or -1 at the end of the text (for ever after).
int TextFileGetc(PlatformTextFile &file);
void TextFileClose(PlatformTextFile &file);
