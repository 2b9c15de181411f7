// The operator's role and limits (see operator.h).
#include "app/operator.h"

#include <cstdio>
#include <cstring>

Operator &TheOperator() {
  static Operator the_operator;
  return the_operator;
}

// Settled values are copied, so the later questions need no access to the configuration. With a
// sysop level of 100, a remote caller at 90 becomes a co-sysop and one at 100 a sysop; at the
// console, or with the level left at 0, nobody does.
void Operator::Settle(const OperatorSettings &settings, int16_t level, bool at_console) {
  settings_ = settings;
  level_ = level;
  at_console_ = at_console;
  co_sysop_ = !at_console && settings.sysop_level > 0 && level < settings.sysop_level;
}

bool Operator::ReportPath(const char *typed, char *path, size_t size, const char *&refusal,
                          bool &own_files_only) const {
  // Cleared before the first return, so only a path built inside the report directory sets it.
  own_files_only = false;
  const char *directory = settings_.report_directory;
  if (at_console_ || (!co_sysop_ && directory[0] == '\0')) {
    std::snprintf(path, size, "%s", typed);
    return true;
  }
  if (directory[0] == '\0') {
    refusal = "A co-sysop's reports need REPORTDIR= in the configuration";
    return false;
  }
  // A bare name: no directory, no drive, nothing that climbs out.
  bool bare = typed[0] != '\0' && std::strpbrk(typed, "/\\:") == nullptr && std::strcmp(typed, ".") != 0 &&
              std::strcmp(typed, "..") != 0;
  if (!bare) {
    refusal = "Give a bare file name: reports go into the report directory";
    return false;
  }
  // The empty directory was turned away above, so length is at least 1 and the last character can
  // be read.
  size_t length = std::strlen(directory);
  bool separated = directory[length - 1] == '/' || directory[length - 1] == '\\';
  // snprintf returns the length the whole path needs, so a result of size or more means it was
  // cut, and a cut name would be another file.
  int written = std::snprintf(path, size, "%s%s%s", directory, separated ? "" : "/", typed);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    refusal = "That file name is too long for the report directory";
    return false;
  }
  own_files_only = true;
  return true;
}
