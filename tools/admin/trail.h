// The audit trail read back (app/audit.h writes it): each line taken apart into its
// identifier, time, node, operator, user and changes, for the audit command's filters
// and JSON and for undo. A line's identifier is its byte offset in the file; a line
// written before identifiers were is given the offset it is found at.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A value as the trail writes it: a quoted text (here unquoted, UTF-8), a number, yes or
// no, or only "changed" (a password).
struct TrailValue {
  enum Kind { Text, Number, YesNo, Changed } kind = Changed;
  std::string text;  // Text: the text; Number, YesNo: the token as written
  int64_t number = 0;
  bool yes = false;
  std::string written;  // the value exactly as the line has it
};

struct TrailChange {
  std::string field;
  TrailValue before, after;  // Changed: neither
};

struct TrailLine {
  int64_t id = -1;
  std::string time;  // YYYY-MM-DD HH:MM:SS
  std::string node;  // a number, or "admin"
  std::string operator_name;
  long operator_level = -1;  // the operator's security level, where roles are in use
  long user = -1;
  // What was done: "saved", "conference", "file area", "validated", "usergram sent"; or
  // the text after the user when it is none of these.
  std::string action;
  int32_t conference = 0, area = 0, message = 0;
  std::vector<TrailChange> changes;
};

// Parses one line found at offset; false when it is not a line of the trail.
bool ParseTrailLine(const std::string &line, int64_t offset, TrailLine &out);
// Every line of the trail at path, whole, under the file's locks, with its offset; false
// with why set when it cannot be read.
bool ReadTrail(const std::string &path, const std::function<void(int64_t offset, const std::string &line)> &each,
               std::string &why);
// The line as the audit prints it: with its identifier after the time when the file's
// line has none.
std::string TrailLineWithId(const std::string &line, const TrailLine &parsed);
// The change as one JSON object.
std::string TrailJson(const TrailLine &line);
