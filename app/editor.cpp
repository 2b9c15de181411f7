// EditUser: entry, the full redraw and the key prompt (see editor.h). The fields are
// app/editor_fields.h, the keys app/editor_keys.cpp and app/edit_keys.cpp.
#include "app/editor.h"

#include <cstring>

#include "app/edit_keys.h"
#include "app/editor_fields.h"
#include "app/operator.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/title.h"
#include "app/user_edit.h"
#include "app/widgets.h"
#include "bbsdata/users.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/ascii.h"

namespace {
void ShowLegendKey(int key, const char *text) {
  ShowKey(key);
  TDSetColor(3, 0);
  TDPuts(text);
}

void ShowPrompt() {
  ClearPromptRow();
  TDSetColor(10, 0);
  if (Editing.read_only) {
    TDPrintf("%s; Esc to leave: ", kReadOnlyUser);
  } else {
    TDPuts("Press a key, Esc to abandon, or Enter to save: ");
  }
}

// Tables are searched in order and the first match wins, so a key in an earlier table hides the
// same key in a later one.
const EditorKey *FindKey(int key) {
  for (int t = 0; t < EditorKeyTableCount; ++t) {
    for (const EditorKey &entry : EditorKeyTables[t]) {
      if (entry.key == key) return &entry;
    }
  }
  return nullptr;
}

}  // namespace

void DrawEditor() {
  ShowTitle();
  for (const UserField &field : UserFields) ShowField(field);
  TDGotoXY(1, 19);
  ShowLegendKey('!', "Usergram, ");
  ShowLegendKey('F', "Private File Areas, ");
  ShowLegendKey('C', "Conferences Info, ");
  ShowLegendKey('O', "Output");
  TDGotoXY(1, 20);
  ShowLegendKey('V', "Validate, ");
  ShowLegendKey('Z', "Zap Today, ");
  ShowLegendKey('<', "Prev, ");
  ShowLegendKey('>', "Next, ");
  ShowLegendKey('Q', "Quit");
}

void StartEditingUser() {
  Editing = EditorState{};
  Editing.read_only = !TheOperator().MayChange(TBUsers_Dat.Data);
}

bool ReadOnlyByNow() {
  if (Editing.read_only || !TheOperator().CoSysop()) return Editing.read_only;
  USERSDATA edited;
  std::memcpy(&edited, &TBUsers_Dat.Data, sizeof edited);
  if (TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser)))
    Editing.read_only = !TheOperator().MayChange(TBUsers_Dat.Data);
  std::memcpy(&TBUsers_Dat.Data, &edited, sizeof edited);
  return Editing.read_only;
}

bool LoadEditedUser() {
  bool read = TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  StartEditingUser();
  return read;
}

uint8_t EditUser() {
  LoadEditedUser();
  DrawEditor();
  for (;;) {
    ShowPrompt();
    int key = UpperCaseAscii(ReadKey());
    if (EditFields(key)) continue;
    const EditorKey *entry = FindKey(key);
    if (entry == nullptr) continue;
    EditorAction action = entry->act();
    if (action.kind == EditorAction::Leave) return action.next_screen;
    if (action.kind == EditorAction::Redraw) DrawEditor();
  }
}
