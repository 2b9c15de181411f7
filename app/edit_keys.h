// The editor's editing keys: every field of the record, the zap, usergram, access
// editing and validation. The key loop (app/editor.cpp) searches this table after the
// browsing keys of app/editor_keys.cpp.
#pragma once
#include <span>

#include "app/editor.h"

extern const std::span<const EditorKey> EditingKeys;
