// A small reader of the JSON that the benchmark programs write (--benchmark_format=json):
// objects, arrays, strings, numbers, true, false and null. The table reads its figures
// from it; running the programs is in runner.h.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;                            // Array
  std::vector<std::pair<std::string, JsonValue>> members;  // Object, in their order

  // The member named key of an object; null when there is none.
  const JsonValue *Find(const std::string &key) const;
};

// The whole of text as one value; false (and problem told) when it is not JSON.
bool ParseJson(const std::string &text, JsonValue &value, std::string &problem);
