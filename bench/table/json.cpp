// The JSON reader (see json.h): recursive descent over the text, one value at a time.
// \u escapes are kept as UTF-8; benchmark names and counters never need more.
#include "bench/table/json.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns JSON text into a tree of JsonValue. ParseJson makes one Reader and calls Value, which
// chooses a branch by the first character and calls itself for members and items. All methods
// share the cursor at, which moves forward past what has been consumed. A failure returns false
// through every level and leaves its message in problem. The text is held by reference, so it must
// outlive the Reader.
struct Reader {
  explicit Reader(const std::string &json) : text(json) {}
  const std::string &text;
  size_t at = 0;
  std::string problem;

  // May stop at the end of the text, so callers test at again before they index.
  void Blanks() {
    while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) ++at;
  }
  // Returns false so that callers can write return Fail(...). Only the first message is kept, with
  // the cursor's position at that moment.
  bool Fail(const char *what) {
    if (problem.empty()) problem = std::string(what) + " at byte " + std::to_string(at);
    return false;
  }
  // compare stops at the end of the text, so a cut-off "tru" is merely unequal. What follows the
  // word is left to the caller: "truex" passes here and fails on the x.
  bool Literal(const char *word) {
    size_t n = std::strlen(word);
    if (text.compare(at, n, word) != 0) return Fail("unknown word");
    at += n;
    return true;
  }
  // The code comes from four hex digits, so three bytes are enough: 0xE9 becomes C3 A9, and 0x20AC
  // becomes E2 82 AC.
  static void AppendUtf8(std::string &out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Starts on the opening quote and ends just past the closing one. It appends to out without
  // clearing it, so callers pass an empty string.
  bool String(std::string &out) {
    if (at >= text.size() || text[at] != '"') return Fail("expected a string");
    ++at;
    while (at < text.size() && text[at] != '"') {
      char c = text[at++];
      if (c != '\\') {
        out += c;
        continue;
      }
      // This leaves the loop when a backslash is the last byte; the check after the loop then
      // reports the string as unterminated.
      if (at >= text.size()) break;
      char e = text[at++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at + 4 > text.size()) return Fail("short \\u escape");
          char hex[5] = {text[at], text[at + 1], text[at + 2], text[at + 3], '\0'};
          char *end = nullptr;
          unsigned code = static_cast<unsigned>(std::strtoul(hex, &end, 16));
          // strtoul stops at the first character that is not a hex digit, so "00g1" ends after two
          // and is refused.
          if (end != hex + 4) return Fail("bad \\u escape");
          AppendUtf8(out, code);
          at += 4;
          break;
        }
        default:
          out += e;
          break;  // \" \\ \/
      }
    }
    if (at >= text.size()) return Fail("unterminated string");
    ++at;
    return true;
  }
  // Also the fallback for any character that starts no other kind of value: strtod then consumes
  // nothing, and the message is "expected a value".
  bool Number(double &out) {
    const char *start = text.c_str() + at;
    char *end = nullptr;
    out = std::strtod(start, &end);
    if (end == start) return Fail("expected a value");
    at += static_cast<size_t>(end - start);
    return true;
  }
  // Expects a fresh value, since members and items are appended. The outermost value has depth 0,
  // and the limit keeps deeply nested input from exhausting the stack.
  bool Value(JsonValue &value, int depth) {
    if (depth > 64) return Fail("nested too deeply");
    Blanks();
    if (at >= text.size()) return Fail("unexpected end");
    char c = text[at];
    if (c == '{') {
      value.kind = JsonValue::Object;
      ++at;
      Blanks();
      // The empty object is settled here because the loop insists on a member; {"a":1,} therefore
      // fails with "expected a string".
      if (at < text.size() && text[at] == '}') return ++at, true;
      for (;;) {
        Blanks();
        std::pair<std::string, JsonValue> member;
        if (!String(member.first)) return false;
        Blanks();
        if (at >= text.size() || text[at] != ':') return Fail("expected ':'");
        ++at;
        if (!Value(member.second, depth + 1)) return false;
        value.members.push_back(std::move(member));
        Blanks();
        if (at < text.size() && text[at] == ',') {
          ++at;
          continue;
        }
        if (at < text.size() && text[at] == '}') return ++at, true;
        return Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      value.kind = JsonValue::Array;
      ++at;
      Blanks();
      if (at < text.size() && text[at] == ']') return ++at, true;
      for (;;) {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        value.items.push_back(std::move(item));
        Blanks();
        if (at < text.size() && text[at] == ',') {
          ++at;
          continue;
        }
        if (at < text.size() && text[at] == ']') return ++at, true;
        return Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      value.kind = JsonValue::String;
      return String(value.text);
    }
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::Bool;
      value.boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value.kind = JsonValue::Null;
      return Literal("null");
    }
    value.kind = JsonValue::Number;
    return Number(value.number);
  }
};

}  // namespace

// With duplicate keys the first wins. The pointer refers into members and lasts only while that
// vector is unchanged.
const JsonValue *JsonValue::Find(const std::string &key) const {
  for (const auto &member : members)
    if (member.first == key) return &member.second;
  return nullptr;
}

bool ParseJson(const std::string &text, JsonValue &value, std::string &problem) {
  Reader reader(text);
  value = JsonValue{};
  bool ok = reader.Value(value, 0);
  // Without this check "{} x" would be accepted; it fails at byte 3. After a failure value may be
  // partly filled.
  if (ok) {
    reader.Blanks();
    if (reader.at != text.size()) ok = reader.Fail("text after the value");
  }
  problem = reader.problem;
  return ok;
}
