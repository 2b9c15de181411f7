// Taking the audit trail's lines apart (see trail.h). The writer quotes every text and
// escapes a quote, a backslash and control bytes in it, so a line reads from left to
// right without guessing: a value is a quoted text or a token up to " -> " or ", ".
#include "tools/admin/trail.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbsdata/fileio.h"
#include "tools/admin/dataset.h"

namespace {

struct Reader {
  const std::string &s;
  size_t at = 0;
  bool Take(const char *literal) {
    size_t n = std::strlen(literal);
    if (s.compare(at, n, literal) != 0) return false;
    at += n;
    return true;
  }
  bool End() const { return at >= s.size(); }
  // A quoted text, unescaped.
  bool Quoted(std::string &text) {
    if (!Take("\"")) return false;
    text.clear();
    while (at < s.size() && s[at] != '"') {
      char c = s[at++];
      if (c != '\\') {
        text += c;
      } else if (at < s.size() && s[at] == 'x' && at + 2 < s.size()) {
        text += static_cast<char>(std::strtol(s.substr(at + 1, 2).c_str(), nullptr, 16));
        at += 3;
      } else if (at < s.size()) {
        text += s[at++];
      }
    }
    return Take("\"");
  }
  // Characters up to the first of the stops (or the end).
  std::string Token(std::initializer_list<const char *> stops) {
    size_t end = s.size();
    for (const char *stop : stops) end = std::min(end, s.find(stop, at));
    std::string token = s.substr(at, end - at);
    at = end;
    return token;
  }
  bool Decimal(long &value) {
    const char *start = s.c_str() + at;
    char *end = nullptr;
    value = std::strtol(start, &end, 10);
    if (end == start) return false;
    at += static_cast<size_t>(end - start);
    return true;
  }
};

bool Value(Reader &r, TrailValue &v) {
  size_t start = r.at;
  if (r.s.compare(r.at, 1, "\"") == 0) {
    v.kind = TrailValue::Text;
    if (!r.Quoted(v.text)) return false;
  } else {
    v.text = r.Token({" -> ", ", "});
    if (v.text == "yes" || v.text == "no") {
      v.kind = TrailValue::YesNo;
      v.yes = v.text == "yes";
    } else {
      char *end = nullptr;
      v.kind = TrailValue::Number;
      v.number = std::strtoll(v.text.c_str(), &end, 10);
      if (v.text.empty() || *end != '\0') return false;
    }
  }
  v.written = r.s.substr(start, r.at - start);
  return true;
}

// "NAME OLD -> NEW" or "NAME changed", joined by ", ".
bool Changes(Reader &r, std::vector<TrailChange> &changes) {
  do {
    TrailChange c;
    c.field = r.Token({" "});
    if (c.field.empty() || !r.Take(" ")) return false;
    if (!r.Take("changed")) {
      if (!Value(r, c.before) || !r.Take(" -> ") || !Value(r, c.after)) return false;
    }
    changes.push_back(c);
  } while (r.Take(", "));
  return r.End();
}

void What(Reader &r, TrailLine &out) {
  size_t start = r.at;
  long n = 0, m = 0;
  if (r.Take("saved ")) {
    out.action = "saved";
    if (r.Take("nothing changed") && r.End()) return;
    if (Changes(r, out.changes)) return;
  } else if (r.Take("conference ") && r.Decimal(n) && r.Take(" ")) {
    out.action = "conference";
    out.conference = static_cast<int32_t>(n);
    if (r.Take("unchanged") && r.End()) return;
    if (Changes(r, out.changes)) return;
  } else if (r.Take("file area ") && r.Decimal(n) && r.Take(" ")) {
    out.action = "file area";
    out.area = static_cast<int32_t>(n);
    if (Changes(r, out.changes)) return;
  } else if (r.Take("validated, message ") && r.Decimal(m) && r.Take(" posted in conference ") && r.Decimal(n) &&
             r.End()) {
    out.action = "validated";
    out.message = static_cast<int32_t>(m);
    out.conference = static_cast<int32_t>(n);
    return;
  } else if (r.Take("usergram sent") && r.End()) {
    out.action = "usergram sent";
    return;
  }
  // A line of a kind this reader does not know keeps its words as they are.
  out.action = r.s.substr(start);
  out.changes.clear();
  out.conference = out.area = out.message = 0;
}

std::string Json(const TrailValue &v) {
  switch (v.kind) {
    case TrailValue::Text:
      return JsonString(v.text);
    case TrailValue::Number:
      return std::to_string(v.number);
    case TrailValue::YesNo:
      return v.yes ? "true" : "false";
    case TrailValue::Changed:
      break;
  }
  return "null";
}

}  // namespace

bool ParseTrailLine(const std::string &line, int64_t offset, TrailLine &out) {
  out = TrailLine{};
  Reader r{line};
  if (line.size() < 19 || line[4] != '-' || line[10] != ' ' || line[13] != ':') return false;
  out.time = line.substr(0, 19);
  r.at = 19;
  long id = offset;
  if (r.Take(" #") && !r.Decimal(id)) return false;
  out.id = id;
  if (!r.Take(" node ")) return false;
  out.node = r.Token({" "});
  if (!r.Take(" operator ") || !r.Quoted(out.operator_name)) return false;
  if (r.Take(" level ") && !r.Decimal(out.operator_level)) return false;
  if (!r.Take(" user ") || !r.Decimal(out.user) || !r.Take(": ")) return false;
  What(r, out);
  return true;
}

bool ReadTrail(const std::string &path, const std::function<void(int64_t offset, const std::string &line)> &each,
               std::string &why) {
  TBCheckForShareExe();  // each block read under a lock, so that no line is read half-written
  FSFILE *file = fsopen(path.c_str(), "rb", SH_DENYNO);
  if (file == nullptr) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // The bytes as they lie, not as DOS text: a Ctrl-Z a DOS editor left is no end of the
  // trail, a NUL (a block a crash left zeroed) is a byte of its line, and a line's offset
  // is where it starts in the file, past 2 GiB too. A CR before a line's end is an
  // editor's (the writer escapes every CR).
  std::string line;
  int64_t offset = 0;
  char block[4096];
  for (int16_t got; (got = fsread(block, 1, sizeof block, file)) > 0;) {
    for (int16_t i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        line += block[i];
        continue;
      }
      int64_t length = static_cast<int64_t>(line.size()) + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      each(offset, line);
      offset += length;
      line.clear();
    }
  }
  if (!line.empty()) each(offset, line);  // a last line without its end
  fsclose(file);
  return true;
}

std::string TrailLineWithId(const std::string &line, const TrailLine &parsed) {
  if (line.compare(19, 2, " #") == 0) return line;
  return line.substr(0, 19) + " #" + std::to_string(parsed.id) + line.substr(19);
}

std::string TrailJson(const TrailLine &line) {
  bool numbered = !line.node.empty() && line.node.find_first_not_of("0123456789") == std::string::npos;
  std::string json = "{\"id\":" + std::to_string(line.id) + ",\"time\":" + JsonString(line.time) +
                     ",\"node\":" + (numbered ? line.node : JsonString(line.node)) +
                     ",\"operator\":" + JsonString(line.operator_name) +
                     (line.operator_level >= 0 ? ",\"operator_level\":" + std::to_string(line.operator_level) : "") +
                     ",\"user\":" + std::to_string(line.user) + ",\"action\":" + JsonString(line.action);
  if (line.conference != 0) json += ",\"conference\":" + std::to_string(line.conference);
  if (line.area != 0) json += ",\"area\":" + std::to_string(line.area);
  if (line.message != 0) json += ",\"message\":" + std::to_string(line.message);
  json += ",\"fields\":[";
  for (size_t i = 0; i < line.changes.size(); ++i) {
    const TrailChange &c = line.changes[i];
    json += std::string(i == 0 ? "" : ",") + "{\"name\":" + JsonString(c.field);
    if (c.after.kind == TrailValue::Changed) json += ",\"changed\":true}";
    else json += ",\"old\":" + Json(c.before) + ",\"new\":" + Json(c.after) + "}";
  }
  return json + "]}";
}
