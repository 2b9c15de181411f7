// PostMessage: the checks with their messages, the text built from the file, then the
// data layer's adding of the message.
#include "app/post_message.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/config.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/message.h"

namespace {
constexpr int16_t kLineSize = 255;  // at most 254 characters per read
}

int32_t BuildMessageText(FSFILE *file, char *buffer) {
  int32_t total = 1;
  int16_t lines = 0;
  buffer[0] = '\0';
  char line[kLineSize];
  bool piece_ended = true;  // the last read ended with its line end
  while (!fseof(file)) {
    if (fsgets(line, kLineSize, file) == nullptr) break;
    size_t length = std::strlen(line);
    bool ends_line = length > 0 && line[length - 1] == '\n';
    // A line of exactly 254 characters leaves its line end for the next read; that end
    // alone is no empty line of the text.
    bool only_the_end = !piece_ended && std::strcmp(line, "\n") == 0;
    piece_ended = ends_line;
    if (only_the_end) continue;
    TBStripNewline(line);
    if (line[0] == '\0') std::strcpy(line, " ");
    length = std::strlen(line);
    if (total + static_cast<int32_t>(length) + 1 >= MessageBufferSize) break;
    std::memcpy(buffer + total - 1, line, length);
    buffer[total - 1 + length] = '\r';
    total += static_cast<int32_t>(length) + 1;
    buffer[total - 1] = '\0';
    if (++lines == MessageMaxLines) break;
  }
  return total;
}

int32_t PostMessage(const char *path, const char *to, const char *from, const char *subject, int16_t conference) {
  if (conference < 1 || conference > TBNumberOfMessageAreas) {
    ReportConfigProblem("\nMessage conference %d is invalid.\n", conference);
    return 0;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[MessageBufferSize]);
  if (!buffer) {
    ReportConfigProblem("\nUnable to allocate message buffer.\n");
    return 0;
  }
  buffer[0] = '\0';
  FSFILE *file = fsopen(path, "rt", SH_DENYNO);
  if (file == nullptr) {
    ReportConfigProblem("\nUnable to open: %s\n", path);
    return 0;
  }
  int32_t total = BuildMessageText(file, buffer.get());
  fsclose(file);
  return AddMessage(conference, from, to, subject, buffer.get(), total);
}
