// The editor's field table and how each form shows (see editor_fields.h).
#include "app/editor_fields.h"

#include <cstring>
#include <iterator>

#include "app/config.h"
#include "app/state.h"
#include "app/widgets.h"
#include "bbsdata/users.h"

namespace {
// Expands to the live shared buffer, so each draw shows whatever record and edits are in it at
// that moment; nothing here keeps a copy.
#define USER TBUsers_Dat.Data
// Fills two neighbouring initializers, offset and size, from one member name, so the two cannot
// drift apart when the record layout changes.
#define AT(member) offsetof(USERSDATA, member), sizeof USERSDATA::member

// Rows starting at column 1 form the left half of the screen, those at 51 the right half. The
// number row has offset and size 0 because its value comes from CurrentUser. Where AT(Flags) is
// followed by 0 and a bit name, the 0 only fills second so that the name lands in bit; dropping it
// would store the bit number as a kilobyte offset.
constexpr EditorField kFields[] = {
    {kFieldNumber, 0, "Number", 6, FieldForm::UserNumber, 1, 60, 0, 0},
    {kFieldName, 'N', "Name", 60, FieldForm::Text, 2, 1, AT(Name)},
    {kFieldAlias, 'A', "Alias", 60, FieldForm::Text, 3, 1, AT(Alias)},
    {kFieldPassword, 'P', "Password", 15, FieldForm::Password, 4, 1, AT(Password)},
    {kFieldAddress1, '@', "Address 1", 40, FieldForm::Text, 5, 1, AT(Address1)},
    {kFieldAddress2, 0, "Address 2", 40, FieldForm::Text, 6, 1, AT(Address2)},
    {kFieldCity, 0, "City", 30, FieldForm::Text, 7, 1, AT(City)},
    {kFieldState, 0, "State", 30, FieldForm::Text, 8, 1, AT(State)},
    {kFieldCountry, 0, "Country", 30, FieldForm::Text, 9, 1, AT(Country)},
    {kFieldZip, 0, "Zip", 10, FieldForm::Text, 10, 1, AT(ZipCode)},
    {kFieldPhone, '#', "Phone", 30, FieldForm::Text, 11, 1, AT(PhoneNumber)},
    {kFieldBirthday, 'B', "Birthday", 8, FieldForm::Text, 12, 1, AT(Birthday)},
    {kFieldLevel, 'S', "Security Level", 6, FieldForm::Int, 13, 1, AT(SecurityLevel)},
    {kFieldExpert, '?', "Expert Mode", 12, FieldForm::Expert, 14, 1, AT(ExpertMode)},
    {kFieldEditor, 'E', "Editor", 11, FieldForm::Editor, 15, 1, AT(Editor)},
    {kFieldProtocol, 'Y', "Protocol", 1, FieldForm::Char, 16, 1, AT(Protocol)},
    {kFieldDelete, 'K', "Delete User", 3, FieldForm::YesNo, 17, 1, AT(Flags), 0, USERS_DeleteUser},
    {kFieldLockedOut, '0', "Locked Out", 3, FieldForm::YesNo, 18, 1, AT(Flags), 0, USERS_LockedOut},
    {kFieldFirstCall, 0, "1st Call", 8, FieldForm::Text, 4, 51, AT(FirstCallDate)},
    {kFieldLogons, 'L', "Logons", 6, FieldForm::Int, 7, 51, AT(Logons)},
    {kFieldMessages, 'M', "Messages", 15, FieldForm::Long, 8, 51, AT(MessagesPosted)},
    {kFieldUploads, 'U', "Uploads", 16, FieldForm::CountKbytes, 9, 51, AT(UploadedFiles),
     offsetof(USERSDATA, UploadedKbytes)},
    {kFieldDownloads, 'D', "Downloads", 14, FieldForm::CountKbytes, 10, 51, AT(DownloadedFiles),
     offsetof(USERSDATA, DownloadedKbytes)},
    {kFieldLastCall, 0, "Last Call", 14, FieldForm::Text, 11, 51, AT(LastCall)},
    {kFieldTransferToday, 0, "Xfer Today", 13, FieldForm::CountKbytes, 12, 51, AT(FilesToday),
     offsetof(USERSDATA, KbytesToday)},
    {kFieldCallsToday, 0, "Calls Today", 6, FieldForm::Int, 13, 51, AT(CallsToday)},
    {kFieldTimeLeft, 'T', "Time Left Today", 6, FieldForm::Int, 14, 51, AT(TimeLeftToday)},
    {kFieldExpire, 'X', "Expire Date", 8, FieldForm::Text, 15, 51, AT(ExpireDate)},
    {kFieldInitialChat, 'I', "Initial Chat", 3, FieldForm::NoYes, 16, 51, AT(InitialChatOff)},
    {kFieldWaitingCheck, 'W', "Waiting Chk", 3, FieldForm::NoYes, 17, 51, AT(Flags), 0, USERS_NoWaitingCheck},
};

// Field() indexes the table by FieldId without searching, so entry i must carry id i. The length
// test also catches an id added to the enum without a row here.
constexpr bool InTableOrder() {
  for (size_t i = 0; i < std::size(kFields); ++i) {
    if (kFields[i].id != i) return false;
  }
  return std::size(kFields) == kFieldCount;
}
static_assert(InTableOrder(), "every field once, at its FieldId");

// Points into the buffer itself, so the text changes with the next record read.
const char *Bytes(const EditorField &field) { return reinterpret_cast<const char *>(&USER) + field.offset; }

// Copies bytes rather than casting the pointer, since a member of the packed record may sit at an
// unaligned address. Size 2 is sign-extended (bytes FF FF give -1); every other size is read as
// four bytes, so a one-byte member must not come through here.
int32_t Number(size_t offset, size_t size) {
  const char *at = reinterpret_cast<const char *>(&USER) + offset;
  if (size == sizeof(int16_t)) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The password as stored (the sysop reads it to a user who forgot it), unless the sysop
// hides passwords.
const char *ShownPassword(const EditorField &field) {
  // An empty password stays visibly empty even when hidden, and the mask has a fixed eight
  // characters, so it does not give away the length.
  return HidePasswords && Bytes(field)[0] != '\0' ? "********" : Bytes(field);
}
}  // namespace

// Initialized at compile time, so start-up code in other files can use it whatever the
// initialization order.
constinit const std::span<const EditorField> EditorFields{kFields};

int32_t FieldNumber(const EditorField &field) {
  // Bit 0 is a valid flag, hence the test against -1 by sign. For a bit, offset and size play no
  // part.
  if (field.bit >= 0) return GetBit(USER.Flags, field.bit);
  return Number(field.offset, field.size);
}

void ShowField(const EditorField &f) {
  switch (f.form) {
    case FieldForm::UserNumber:
      return ShowIntField(f.column, f.row, f.key, f.label, f.width, CurrentUser);
    case FieldForm::Text:
      return ShowStringField(f.column, f.row, f.key, f.label, f.width, Bytes(f));
    case FieldForm::Password:
      return ShowStringField(f.column, f.row, f.key, f.label, f.width, ShownPassword(f));
    case FieldForm::Long:
      return ShowLongField(f.column, f.row, f.key, f.label, f.width, FieldNumber(f));
    case FieldForm::CountKbytes:
      // The count follows the field's own size, but the kilobytes are always read as 32 bits.
      return ShowCountKbytesField(f.column, f.row, f.key, f.label, f.width, FieldNumber(f),
                                  Number(f.second, sizeof(int32_t)));
    // The remaining forms share one widget signature and are looked up below.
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
    // Two-byte numbers and flags survive the cast; a four-byte one would lose its upper half,
    // 70000 showing as 4464. A form missing from both the switch and this table draws nothing.
    if (form.form == f.form) form.show(f.column, f.row, f.key, f.label, f.width, static_cast<int16_t>(FieldNumber(f)));
  }
}
