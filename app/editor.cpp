// EditUser: entry, the full redraw and the key prompt (see editor.h). The keys
// themselves are in app/editor_keys.cpp.
#include "app/editor.h"

#include "app/config.h"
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

char LoadedName[61];
char LoadedAlias[61];
bool EditorChanged = false;

namespace {
#define USER TBUsers_Dat.Data

void ShowLegendKey(int key, const char *text) {
  ShowKey(key);
  TDSetColor(3, 0);
  TDPuts(text);
}

int16_t FlagBit(int bit) { return TBGetBit(USER.Flags, bit); }

void ShowPrompt() {
  ClearPromptRow();
  TDSetColor(10, 0);
  TDPuts("Press a key, Esc to abandon, or Enter to save: ");
}

const EditorKey *FindKey(int key) {
  for (int t = 0; t < EditorKeyTableCount; ++t) {
    for (const EditorKey &entry : EditorKeyTables[t]) {
      if (entry.key == key) return &entry;
    }
  }
  return nullptr;
}

// Every field of the layout, where it stands and how it shows; DrawEditor shows them all,
// ShowUserField one of them again after it changed.
struct EditorField {
  int row, column;
  void (*show)();
};

// The password as stored (the sysop reads it to a user who forgot it), unless the sysop
// hides passwords.
const char *ShownPassword() { return HidePasswords && USER.Password[0] != '\0' ? "********" : USER.Password; }

constexpr EditorField EditorFields[] = {
    {1, 60, [] { ShowIntField(60, 1, 0, "Number", 6, CurrentUser); }},
    {2, 1, [] { ShowStringField(1, 2, 'N', "Name", 60, USER.Name); }},
    {3, 1, [] { ShowStringField(1, 3, 'A', "Alias", 60, USER.Alias); }},
    {4, 1, [] { ShowStringField(1, 4, 'P', "Password", 15, ShownPassword()); }},
    {5, 1, [] { ShowStringField(1, 5, '@', "Address 1", 40, USER.Address1); }},
    {6, 1, [] { ShowStringField(1, 6, 0, "Address 2", 40, USER.Address2); }},
    {7, 1, [] { ShowStringField(1, 7, 0, "City", 30, USER.City); }},
    {8, 1, [] { ShowStringField(1, 8, 0, "State", 30, USER.State); }},
    {9, 1, [] { ShowStringField(1, 9, 0, "Country", 30, USER.Country); }},
    {10, 1, [] { ShowStringField(1, 10, 0, "Zip", 10, USER.ZipCode); }},
    {11, 1, [] { ShowStringField(1, 11, '#', "Phone", 30, USER.PhoneNumber); }},
    {12, 1, [] { ShowStringField(1, 12, 'B', "Birthday", 8, USER.Birthday); }},
    {13, 1, [] { ShowIntField(1, 13, 'S', "Security Level", 6, USER.SecurityLevel); }},
    {14, 1, [] { ShowExpertField(1, 14, '?', "Expert Mode", 12, USER.ExpertMode); }},
    {15, 1, [] { ShowEditorField(1, 15, 'E', "Editor", 11, USER.Editor); }},
    {16, 1, [] { ShowCharField(1, 16, 'Y', "Protocol", 1, USER.Protocol); }},
    {17, 1, [] { ShowYesNoField(1, 17, 'K', "Delete User", 3, FlagBit(USERS_DeleteUser)); }},
    {18, 1, [] { ShowYesNoField(1, 18, '0', "Locked Out", 3, FlagBit(USERS_LockedOut)); }},
    {4, 51, [] { ShowStringField(51, 4, 0, "1st Call", 8, USER.FirstCallDate); }},
    {7, 51, [] { ShowIntField(51, 7, 'L', "Logons", 6, USER.Logons); }},
    {8, 51, [] { ShowLongField(51, 8, 'M', "Messages", 15, USER.MessagesPosted); }},
    {9, 51, [] { ShowCountKbytesField(51, 9, 'U', "Uploads", 16, USER.UploadedFiles, USER.UploadedKbytes); }},
    {10, 51,
     [] { ShowCountKbytesField(51, 10, 'D', "Downloads", 14, USER.DownloadedFiles, USER.DownloadedKbytes); }},
    {11, 51, [] { ShowStringField(51, 11, 0, "Last Call", 14, USER.LastCall); }},
    {12, 51, [] { ShowCountKbytesField(51, 12, 0, "Xfer Today", 13, USER.FilesToday, USER.KbytesToday); }},
    {13, 51, [] { ShowIntField(51, 13, 0, "Calls Today", 6, USER.CallsToday); }},
    {14, 51, [] { ShowIntField(51, 14, 'T', "Time Left Today", 6, USER.TimeLeftToday); }},
    {15, 51, [] { ShowStringField(51, 15, 'X', "Expire Date", 8, USER.ExpireDate); }},
    {16, 51, [] { ShowNoYesField(51, 16, 'I', "Initial Chat", 3, USER.InitialChatOff); }},
    {17, 51, [] { ShowNoYesField(51, 17, 'W', "Waiting Chk", 3, FlagBit(USERS_NoWaitingCheck)); }},
};
}  // namespace

void ShowUserField(int row, int column) {
  for (const EditorField &field : EditorFields) {
    if (field.row == row && field.column == column) field.show();
  }
}

void DrawEditor() {
  ShowTitle();
  for (const EditorField &field : EditorFields) field.show();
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

uint8_t EditUser() {
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  CopyField(LoadedName, sizeof LoadedName, USER.Name, sizeof USER.Name);
  CopyField(LoadedAlias, sizeof LoadedAlias, USER.Alias, sizeof USER.Alias);
  EditorChanged = false;
  ForgetUserChanges();
  DrawEditor();
  for (;;) {
    ShowPrompt();
    int key = UpperCaseAscii(TDGetch());
    const EditorKey *entry = FindKey(key);
    if (entry == nullptr) continue;
    EditorAction action = entry->act();
    if (action.kind == EditorAction::Leave) return action.next_screen;
    if (action.kind == EditorAction::Redraw) DrawEditor();
  }
}
