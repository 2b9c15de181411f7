// The editor's editing keys: a table of the fields' prompts (a key with several rows asks
// them in order), and the zap, usergram, access editing and validation. The key loop
// (app/editor.cpp) asks EditFields first, then searches EditorCommandKeys after the browsing
// keys of app/editor_keys.cpp.
#pragma once
#include <span>

#include "app/editor.h"
#include "app/editor_fields.h"

// How a row asks: the line prompt (a password's echo hidden when the sysop says so), the
// masked one, a 16- or 32-bit number, or a single-key choice.
enum class PromptKind : uint8_t { Text, Password, Masked, Int, Long, YesNo, Expert, Editor, Protocol };

struct FieldEdit {
  int key;  // upper case
  PromptKind kind;
  const char *label;
  int size;  // Text, Password: the prompt's size
  FieldId field;
  const char *mask = nullptr;  // Masked
  bool second = false;         // Long: the field's kilobytes rather than its count
};

extern const std::span<const FieldEdit> FieldEdits;
// Runs the prompts of every row with this key; false when the key has none.
bool EditFields(int key);

extern const std::span<const EditorKey> EditorCommandKeys;
