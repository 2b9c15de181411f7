// fernwick-admin export: the users that satisfy the search menu's criteria (any number
// of them, all to hold) as CSV, JSON or the door's report lines, with every field of the
// editor's screen.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tools/admin/dataset.h"

enum class ExportFormat { None, Csv, Json, Report };
struct ExportStyle {
  ExportFormat format = ExportFormat::None;
  bool cp437 = false;  // --charset cp437: the texts as stored, not as UTF-8
  bool raw = false;    // --raw: control bytes and formula starts left as they are
};
// An export's output to out: Begin, a Row for each user picked, End. (The benchmark's
// floor writes the same rows from one read of USERS.DAT of its own.)
struct ExportWriter {
  FILE *out;
  ExportStyle style;
  int64_t rows = 0;
  void Begin();
  void Row(int32_t user, const USERSDATA &record);
  void End();
};

// The exit status, or -1 for a usage error (told on standard error).
int ExportUsers(const AdminConfig &config, const std::vector<std::string> &options);
