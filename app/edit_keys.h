// The editor's editing keys: the field table's prompts (app/user_fields.h; a key with
// several fields asks them in order), and the zap, usergram, access editing and
// validation. The key loop (app/editor.cpp) asks EditFields first, then searches
// EditorCommandKeys after the browsing keys of app/editor_keys.cpp.
#pragma once
#include <span>

#include "app/editor.h"

// Runs the prompts of every field with this key; false when the key has none.
bool EditFields(int key);

extern const std::span<const EditorKey> EditorCommandKeys;
