// The editing keys: each field's prompt from the field table, the value stored in the
// user buffer (and noted for the save), the changed flag, and the field shown again from
// the field table; then Z, !, F, C and V. An unanswered prompt changes nothing.
#include "app/edit_keys.h"

#include <cstddef>
#include <cstring>

#include "app/access_edit.h"
#include "app/config.h"
#include "app/editor_fields.h"
#include "app/operator.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/usergram.h"
#include "app/validate.h"
#include "bbsdata/fileio.h"
#include "bbsdata/index.h"
#include "bbsdata/users.h"

namespace {
constexpr EditorAction kPrompt{EditorAction::Prompt, 0};
constexpr EditorAction kRedraw{EditorAction::Redraw, 0};

using enum PromptKind;

char *Bytes(const UserField &field) { return reinterpret_cast<char *>(&TBUsers_Dat.Data) + field.offset; }

// The index a name field is a key of; null for the other fields.
USERS_IDX *IndexOf(const UserField &field) {
  if (field.value != FieldValue::Text) return nullptr;
  if (field.offset == offsetof(USERSDATA, Name)) return &TBUsers_Idx;
  if (field.offset == offsetof(USERSDATA, Alias)) return &TBAlias_Idx;
  return nullptr;
}

// A name the index gives to another user would make one of the two unfindable by it: it
// is refused on the prompt row, and the field keeps its value. The save looks again under
// its locks.
bool NameTaken(const UserField &field, const char *name) {
  USERS_IDX *index = IndexOf(field);
  int32_t owner = index ? index->OtherUserNamed(name, CurrentUser) : 0;
  if (owner != 0) TellOnPromptRow("That name belongs to user %d", owner);
  return owner != 0;
}

// A text typed on the line prompt (which stores no control bytes), cleaned up as names
// are. A password is echoed as typed unless the sysop hides passwords.
bool TypeText(const UserField &field) {
  bool hidden = field.prompt.kind == Password && HidePasswords;
  char typed[LongestFieldLine + 1];
  if (!(hidden ? PromptHidden : PromptString)(field.prompt.label, field.prompt.size, typed)) return false;
  TBInitialCaps(TBStripSpaces(typed));
  if (NameTaken(field, typed)) return false;
  CopyBounded(Bytes(field), typed, field.size);
  NoteUserChange(field.offset, field.size);
  return true;
}

bool TypeMasked(const UserField &field) {
  char typed[LongestFieldMask + 1];
  if (!PromptMasked(field.prompt.label, field.mask, typed)) return false;
  CopyBounded(Bytes(field), typed, field.size);
  NoteUserChange(field.offset, field.size);
  return true;
}

// A 16-bit number, or the field's Flags bit.
void StoreNumber(const UserField &field, int16_t value) {
  if (field.bit >= 0) {
    SetBit(TBUsers_Dat.Data.Flags, field.bit, value != 0);
    NoteUserFlagChange(field.bit);
  } else {
    SetUserNumber<int16_t>(field.offset, value);
  }
}

// A co-sysop gives a level up to their own (the save checks it again).
bool LevelAllowed(const UserField &field, int16_t level) {
  if (field.offset != offsetof(USERSDATA, SecurityLevel) || TheOperator().MaySetLevel(level)) return true;
  TellOnPromptRow("You may give a level up to your own, %d", TheOperator().Level());
  return false;
}

// The prompt of one field; true when it was answered and the buffer holds the value.
bool Ask(const UserField &field) {
  const char *label = field.prompt.label;
  int16_t number = 0;
  switch (field.prompt.kind) {
    case None:
      return false;
    case Text:
    case Password:
      return TypeText(field);
    case Masked:
      return TypeMasked(field);
    case Int:
      if (!PromptInt(label, number) || !LevelAllowed(field, number)) return false;
      StoreNumber(field, number);
      return true;
    case Long: {
      int32_t value;
      if (!PromptLong(label, value)) return false;
      SetUserNumber<int32_t>(field.offset, value);
      return true;
    }
    case YesNo: {
      uint8_t yes;
      if (!PromptYesNo(label, yes)) return false;
      // A No-Yes field holds the opposite of the answer (chat off, no waiting check).
      StoreNumber(field, static_cast<int16_t>(field.inverted ? yes == 0 : yes != 0));
      return true;
    }
    case Expert:
      if (!PromptExpertLevel(label, number)) return false;
      StoreNumber(field, number);
      return true;
    case Editor:
      if (!PromptEditor(label, number)) return false;
      StoreNumber(field, number);
      return true;
    case Protocol:
      if (!PromptProtocol(label, number)) return false;
      StoreNumber(field, number);
      return true;
  }
  return false;
}

// The command keys that change the user: refused, with the reason, for a read-only one.
bool Refused() {
  if (!Editing.read_only) return false;
  TellOnPromptRow("%s", kReadOnlyUser);
  return true;
}

EditorAction Zap() {
  if (Refused()) return kPrompt;
  Editing.changed = true;
  ZapUserDay();
  for (const char *name : {"LastCall", "FilesToday", "CallsToday", "TimeLeftToday"}) ShowField(*FindUserField(name));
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
  Editing.changed = ValidateUser(Editing.changed);
  return kRedraw;
}

constexpr EditorKey Keys[] = {
    {'Z', Zap}, {'!', Usergram}, {'F', FileAreas}, {'C', Conferences}, {'V', Validate},
};
}  // namespace

constinit const std::span<const EditorKey> EditorCommandKeys{Keys};

bool EditFields(int key) {
  bool found = false;
  for (const UserField &field : UserFields) {
    if (field.prompt.key != key) continue;
    if (Refused()) return true;
    found = true;
    if (!Ask(field)) continue;
    Editing.changed = true;
    ShowField(ShownBy(field));
  }
  return found;
}
