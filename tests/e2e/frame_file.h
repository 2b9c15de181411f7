// A frame saved to a file by a program under test (the 4000 screen bytes, then the cursor
// row and column), so an end-to-end test can compare the terminal with the model. Written
// to a temporary name and renamed, so a reader never sees half of one.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/frame.h"

inline void WriteFrameFile(const std::string &path, const Frame &frame) {
  std::string part = path + ".part";
  FILE *out = fopen(part.c_str(), "wb");
  if (!out) return;
  fwrite(frame.video, 1, sizeof frame.video, out);
  fwrite(&frame.cursor_row, sizeof frame.cursor_row, 1, out);
  fwrite(&frame.cursor_column, sizeof frame.cursor_column, 1, out);
  fclose(out);
  rename(part.c_str(), path.c_str());
}

// False when there is no whole frame in the file.
inline bool ReadFrameFile(const std::string &path, Frame &frame) {
  FILE *in = fopen(path.c_str(), "rb");
  if (!in) return false;
  bool whole = fread(frame.video, 1, sizeof frame.video, in) == sizeof frame.video &&
               fread(&frame.cursor_row, sizeof frame.cursor_row, 1, in) == 1 &&
               fread(&frame.cursor_column, sizeof frame.cursor_column, 1, in) == 1;
  fclose(in);
  return whole;
}
