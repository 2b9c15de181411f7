// The user record editor: the record of CurrentUser in the user buffer, every field in
// its place, the key legend and the key prompt. Keys are looked up in EditorKeyTables
// (app/editor_keys.cpp); the browsing keys, which leave the editor or write the user to
// the output file, are there, and further tables of keys join that list.
#pragma once
#include <cstdint>
#include <span>

// What a key asks of the editor's loop.
struct EditorAction {
  enum Kind : uint8_t { Prompt, Redraw, Leave } kind;
  uint8_t next_screen;  // for Leave
};

struct EditorKey {
  int key;  // compared after upper-casing
  EditorAction (*act)();
};

// The tables the key loop searches, in order.
extern const std::span<const EditorKey> EditorKeyTables[];
extern const int EditorKeyTableCount;

// The editor's entry: record CurrentUser read into the user buffer, its name and alias
// noted as loaded, nothing changed; false when the read failed (told). fernwick-admin's
// bulk commands load each user so.
bool LoadEditedUser();
// The same for the record the buffer already holds, as just read.
void StartEditingUser();
// Whether the user on show is read only for the operator, asked of the record in USERS.DAT
// for a co-sysop: a level another node gave meanwhile counts, from then on. The buffer
// keeps the editor's record, unsaved edits included. Actions that write at once ask it.
bool ReadOnlyByNow();
// Returns ScreenSearchMenu, ScreenSearchBackward or ScreenSearchForward.
uint8_t EditUser();
// The whole screen: title, number, every field, legend.
void DrawEditor();
