// The editing keys: each field's prompt as a row of one table, the value stored in the
// user buffer (and noted for the save), the changed flag, and the field shown again from
// the field table; then Z, !, F, C and V. An unanswered prompt changes nothing.
#include "app/edit_keys.h"

#include <cstddef>
#include <cstring>

#include "app/access_edit.h"
#include "app/config.h"
#include "app/editor_fields.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/usergram.h"
#include "app/validate.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"
#include "door/input.h"
#include "door/output.h"

namespace {
#define USER TBUsers_Dat.Data

constexpr EditorAction kPrompt{EditorAction::Prompt, 0};
constexpr EditorAction kRedraw{EditorAction::Redraw, 0};

using enum PromptKind;
constexpr FieldEdit kEdits[] = {
    {'N', Text, "Name", 60, kFieldName},
    {'A', Text, "Alias", 60, kFieldAlias},
    {'P', Password, "Password", 15, kFieldPassword},
    {'@', Text, "Address 1", 40, kFieldAddress1},
    {'@', Text, "Address 2", 40, kFieldAddress2},
    {'@', Text, "City", 30, kFieldCity},
    {'@', Text, "State", 30, kFieldState},
    {'@', Text, "Country", 30, kFieldCountry},
    {'@', Text, "Zip", 10, kFieldZip},
    {'#', Masked, "Phone Number", 0, kFieldPhone, "999-999-9999"},
    {'B', Masked, "Birthdate", 0, kFieldBirthday, "99/99/99"},
    {'X', Masked, "Subscription Exiration Date", 0, kFieldExpire, "99/99/99"},
    {'S', Int, "Security Level", 0, kFieldLevel},
    {'L', Int, "Number of Logons", 0, kFieldLogons},
    {'T', Int, "Time Left Today", 0, kFieldTimeLeft},
    {'M', Long, "Number of Messages", 0, kFieldMessages},
    {'U', Long, "Number of Files Uploaded", 0, kFieldUploads},
    {'U', Long, "Number of Kbytes Uploaded", 0, kFieldUploads, nullptr, true},
    {'D', Long, "Number of Files Downloaded", 0, kFieldDownloads},
    {'D', Long, "Number of Kbytes Downloaded", 0, kFieldDownloads, nullptr, true},
    {'?', Expert, "Expert (Menu) Mode", 0, kFieldExpert},
    {'E', Editor, "Default Editor", 0, kFieldEditor},
    {'Y', Protocol, "Default Protocol", 0, kFieldProtocol},
    {'K', YesNo, "Delete User", 0, kFieldDelete},
    {'0', YesNo, "Locked Out", 0, kFieldLockedOut},
    {'I', YesNo, "Initial Chat Availability", 0, kFieldInitialChat},
    {'W', YesNo, "Check for Waiting Messages", 0, kFieldWaitingCheck},
};

char *Bytes(const EditorField &field) { return reinterpret_cast<char *>(&USER) + field.offset; }

// The index a name field is a key of; null for the other fields.
USERS_IDX *IndexOf(const EditorField &field) {
  if (field.id == kFieldName) return &TBUsers_Idx;
  if (field.id == kFieldAlias) return &TBAlias_Idx;
  return nullptr;
}

// A name the index gives to another user would make one of the two unfindable by it: it
// is refused in red on the prompt row (one key), and the field keeps its value. The save
// looks again under its locks.
bool NameTaken(const EditorField &field, const char *name) {
  USERS_IDX *index = IndexOf(field);
  int32_t owner = index ? index->OtherUserNamed(name, CurrentUser) : 0;
  if (owner == 0) return false;
  TDSetColor(4, 0);
  ClearPromptRow();
  TDPrintf("That name belongs to user %d", owner);
  TDGetch();
  return true;
}

// A text typed on the line prompt (which stores no control bytes), cleaned up as names
// are. A password is echoed as typed unless the sysop hides passwords.
bool TypeText(const FieldEdit &edit, const EditorField &field) {
  bool hidden = edit.kind == Password && HidePasswords;
  if (!(hidden ? PromptHidden : PromptString)(edit.label, edit.size, WorkBuffer)) return false;
  TBInitialCaps(TBStripSpaces(WorkBuffer));
  if (NameTaken(field, WorkBuffer)) return false;
  CopyBounded(Bytes(field), WorkBuffer, field.size);
  NoteUserChange(field.offset, field.size);
  return true;
}

bool TypeMasked(const FieldEdit &edit, const EditorField &field) {
  char typed[sizeof "999-999-9999"];
  if (!PromptMasked(edit.label, edit.mask, typed)) return false;
  CopyBounded(Bytes(field), typed, field.size);
  NoteUserChange(field.offset, field.size);
  return true;
}

// A 16-bit number, or the field's Flags bit.
void StoreNumber(const EditorField &field, int16_t value) {
  if (field.bit >= 0) {
    SetBit(USER.Flags, field.bit, value != 0);
    NoteUserFlagChange(field.bit);
  } else {
    SetUserNumber<int16_t>(field.offset, value);
  }
}

// The prompt of one row; true when it was answered and the buffer holds the value.
bool Ask(const FieldEdit &edit, const EditorField &field) {
  int16_t number = 0;
  switch (edit.kind) {
    case Text:
    case Password:
      return TypeText(edit, field);
    case Masked:
      return TypeMasked(edit, field);
    case Int:
      if (!PromptInt(edit.label, number)) return false;
      StoreNumber(field, number);
      return true;
    case Long: {
      int32_t value;
      if (!PromptLong(edit.label, value)) return false;
      SetUserNumber<int32_t>(edit.second ? field.second : field.offset, value);
      return true;
    }
    case YesNo: {
      uint8_t yes;
      if (!PromptYesNo(edit.label, yes)) return false;
      // A No-Yes field holds the opposite of the answer (chat off, no waiting check).
      StoreNumber(field, static_cast<int16_t>(field.form == FieldForm::NoYes ? yes == 0 : yes != 0));
      return true;
    }
    case Expert:
      if (!PromptExpertLevel(edit.label, number)) return false;
      StoreNumber(field, number);
      return true;
    case Editor:
      if (!PromptEditor(edit.label, number)) return false;
      StoreNumber(field, number);
      return true;
    case Protocol:
      if (!PromptProtocol(edit.label, number)) return false;
      StoreNumber(field, number);
      return true;
  }
  return false;
}

EditorAction Zap() {
  EditorChanged = true;
  ZapUserDay();
  for (FieldId id : {kFieldLastCall, kFieldTransferToday, kFieldCallsToday, kFieldTimeLeft}) ShowField(Field(id));
  return kPrompt;
}
EditorAction Usergram() {
  SendUsergram();
  return kRedraw;
}
EditorAction FileAreas() {
  EditFileAreaAccess();
  return kRedraw;
}
EditorAction Conferences() {
  EditConferenceAccess();
  return kRedraw;
}
EditorAction Validate() {
  EditorChanged = ValidateUser(EditorChanged);
  return kRedraw;
}

constexpr EditorKey Keys[] = {
    {'Z', Zap}, {'!', Usergram}, {'F', FileAreas}, {'C', Conferences}, {'V', Validate},
};
}  // namespace

constinit const std::span<const FieldEdit> FieldEdits{kEdits};
constinit const std::span<const EditorKey> EditorCommandKeys{Keys};

bool EditFields(int key) {
  bool found = false;
  for (const FieldEdit &edit : FieldEdits) {
    if (edit.key != key) continue;
    found = true;
    const EditorField &field = Field(edit.field);
    if (!Ask(edit, field)) continue;
    EditorChanged = true;
    ShowField(field);
  }
  return found;
}
