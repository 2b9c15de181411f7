// The editor's field display (see editor_fields.h): each form through its widget.
#include "app/editor_fields.h"

#include "app/config.h"
#include "app/operator.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "app/widgets.h"
#include "bbsdata/users.h"

namespace {
const char *Bytes(const UserField &field) { return reinterpret_cast<const char *>(&TBUsers_Dat.Data) + field.offset; }

// The password as stored (the sysop reads it to a user who forgot it), unless the sysop
// hides passwords or the operator is a co-sysop whom this user is above.
const char *ShownPassword(const UserField &field) {
  bool hidden = HidePasswords || Editing.read_only;
  return hidden && Bytes(field)[0] != '\0' ? "********" : Bytes(field);
}
}  // namespace

void ShowField(const UserField &field) {
  const FieldPlace &p = field.place;
  const USERSDATA &user = TBUsers_Dat.Data;
  switch (p.form) {
    case FieldForm::None:
      return;
    case FieldForm::UserNumber:
      return ShowIntField(p.column, p.row, p.key, p.label, p.width, CurrentUser);
    case FieldForm::Text:
      return ShowStringField(p.column, p.row, p.key, p.label, p.width, Bytes(field));
    case FieldForm::Password:
      return ShowStringField(p.column, p.row, p.key, p.label, p.width, ShownPassword(field));
    case FieldForm::Long:
      return ShowLongField(p.column, p.row, p.key, p.label, p.width, FieldNumber(field, user));
    case FieldForm::CountKbytes:
      return ShowCountKbytesField(p.column, p.row, p.key, p.label, p.width, FieldNumber(field, user),
                                  FieldNumber(KbytesOf(field), user));
    default:
      break;
  }
  // The forms of a 16-bit value.
  using Widget = void (*)(int column, int row, int key, const char *label, int width, int16_t value);
  static constexpr struct {
    FieldForm form;
    Widget show;
  } kSixteenBit[] = {
      {FieldForm::Int, ShowIntField},
      {FieldForm::Char, [](int c, int r, int k, const char *l, int w, int16_t v) { ShowCharField(c, r, k, l, w, v); }},
      {FieldForm::YesNo, ShowYesNoField},
      {FieldForm::NoYes, ShowNoYesField},
      {FieldForm::Editor, ShowEditorField},
      {FieldForm::Expert, ShowExpertField},
  };
  for (const auto &form : kSixteenBit) {
    if (form.form == p.form)
      form.show(p.column, p.row, p.key, p.label, p.width, static_cast<int16_t>(FieldNumber(field, user)));
  }
}
