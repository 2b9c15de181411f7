// Each editing key: its prompt, the value stored in the user buffer (and noted for the
// save), the changed flag, and the field shown again. An unanswered prompt changes
// nothing.
#include "app/edit_keys.h"

#include <cstddef>
#include <cstring>

#include "app/access_edit.h"
#include "app/config.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/usergram.h"
#include "app/validate.h"
#include "bbsdata/fileio.h"
#include "bbsdata/users.h"
#include "door/input.h"
#include "door/output.h"

namespace {
#define USER TBUsers_Dat.Data

constexpr EditorAction kPrompt{EditorAction::Prompt, 0};
constexpr EditorAction kRedraw{EditorAction::Redraw, 0};

// Where a text field of the user buffer lies in the record.
size_t OffsetOf(const char *field) {
  return static_cast<size_t>(field - reinterpret_cast<const char *>(&USER));
}

// A text field typed on the line prompt (which stores no control bytes), cleaned up as
// names are; false when no line was typed. A password is echoed as typed unless the
// sysop hides passwords.
template <size_t N>
bool TypeText(const char *label, int size, char (&field)[N], int row, bool secret = false) {
  bool hidden = secret && HidePasswords;
  if (!(hidden ? PromptHidden(label, size, WorkBuffer) : PromptString(label, size, WorkBuffer))) return false;
  EditorChanged = true;
  TBInitialCaps(TBStripSpaces(WorkBuffer));
  CopyBounded(field, WorkBuffer, N);
  NoteUserChange(OffsetOf(field), N);
  ShowUserField(row, 1);
  return true;
}

template <size_t N>
void TypeMasked(const char *label, const char *mask, char (&field)[N], int row, int column) {
  char typed[sizeof "999-999-9999"];
  static_assert(N >= sizeof "99/99/99");
  if (!PromptMasked(label, mask, typed)) return;
  EditorChanged = true;
  CopyBounded(field, typed, N);
  NoteUserChange(OffsetOf(field), N);
  ShowUserField(row, column);
}

// Numbers are named by their offset in the packed record (see app/user_edit.h).
template <typename T>
void Store(size_t offset, T value, int row, int column) {
  EditorChanged = true;
  SetUserNumber<T>(offset, value);
  ShowUserField(row, column);
}

void StoreInt(const char *label, size_t offset, int row, int column) {
  int16_t value;
  if (PromptInt(label, value)) Store<int16_t>(offset, value, row, column);
}

void StoreLong(const char *label, size_t offset, int row, int column) {
  int32_t value;
  if (PromptLong(label, value)) Store<int32_t>(offset, value, row, column);
}

void StoreFlag(int bit, bool on, int row, int column) {
  EditorChanged = true;
  TBSetBit(USER.Flags, bit, on);
  NoteUserFlagChange(bit);
  ShowUserField(row, column);
}

EditorAction Name() {
  TypeText("Name", 60, USER.Name, 2);
  return kPrompt;
}
EditorAction Alias() {
  TypeText("Alias", 60, USER.Alias, 3);
  return kPrompt;
}
EditorAction Password() {
  TypeText("Password", 15, USER.Password, 4, true);
  return kPrompt;
}
EditorAction Address() {
  TypeText("Address 1", 40, USER.Address1, 5);
  TypeText("Address 2", 40, USER.Address2, 6);
  TypeText("City", 30, USER.City, 7);
  TypeText("State", 30, USER.State, 8);
  TypeText("Country", 30, USER.Country, 9);
  TypeText("Zip", 10, USER.ZipCode, 10);
  return kPrompt;
}
EditorAction Phone() {
  TypeMasked("Phone Number", "999-999-9999", USER.PhoneNumber, 11, 1);
  return kPrompt;
}
EditorAction Birthday() {
  TypeMasked("Birthdate", "99/99/99", USER.Birthday, 12, 1);
  return kPrompt;
}
EditorAction Expire() {
  TypeMasked("Subscription Exiration Date", "99/99/99", USER.ExpireDate, 15, 51);
  return kPrompt;
}
EditorAction Level() {
  StoreInt("Security Level", offsetof(USERSDATA, SecurityLevel), 13, 1);
  return kPrompt;
}
EditorAction Logons() {
  StoreInt("Number of Logons", offsetof(USERSDATA, Logons), 7, 51);
  return kPrompt;
}
EditorAction TimeLeft() {
  StoreInt("Time Left Today", offsetof(USERSDATA, TimeLeftToday), 14, 51);
  return kPrompt;
}
EditorAction Messages() {
  StoreLong("Number of Messages", offsetof(USERSDATA, MessagesPosted), 8, 51);
  return kPrompt;
}
EditorAction Uploads() {
  StoreLong("Number of Files Uploaded", offsetof(USERSDATA, UploadedFiles), 9, 51);
  StoreLong("Number of Kbytes Uploaded", offsetof(USERSDATA, UploadedKbytes), 9, 51);
  return kPrompt;
}
EditorAction Downloads() {
  StoreLong("Number of Files Downloaded", offsetof(USERSDATA, DownloadedFiles), 10, 51);
  StoreLong("Number of Kbytes Downloaded", offsetof(USERSDATA, DownloadedKbytes), 10, 51);
  return kPrompt;
}
EditorAction Expert() {
  int16_t mode;
  if (PromptExpertLevel("Expert (Menu) Mode", mode)) Store<int16_t>(offsetof(USERSDATA, ExpertMode), mode, 14, 1);
  return kPrompt;
}
EditorAction DefaultEditor() {
  int16_t code;
  if (PromptEditor("Default Editor", code)) Store<int16_t>(offsetof(USERSDATA, Editor), code, 15, 1);
  return kPrompt;
}
EditorAction Protocol() {
  int16_t letter;
  if (PromptProtocol("Default Protocol", letter)) Store<int16_t>(offsetof(USERSDATA, Protocol), letter, 16, 1);
  return kPrompt;
}
EditorAction Delete() {
  uint8_t yes;
  if (PromptYesNo("Delete User", yes)) StoreFlag(USERS_DeleteUser, yes != 0, 17, 1);
  return kPrompt;
}
EditorAction LockedOut() {
  uint8_t yes;
  if (PromptYesNo("Locked Out", yes)) StoreFlag(USERS_LockedOut, yes != 0, 18, 1);
  return kPrompt;
}
EditorAction InitialChat() {
  uint8_t yes;
  if (PromptYesNo("Initial Chat Availability", yes)) Store<int16_t>(offsetof(USERSDATA, InitialChatOff), yes ? 0 : 1, 16, 51);
  return kPrompt;
}
EditorAction WaitingCheck() {
  uint8_t yes;
  if (PromptYesNo("Check for Waiting Messages", yes)) StoreFlag(USERS_NoWaitingCheck, yes == 0, 17, 51);
  return kPrompt;
}
EditorAction Zap() {
  EditorChanged = true;
  ZapUserDay();
  ShowUserField(11, 51);
  ShowUserField(12, 51);
  ShowUserField(13, 51);
  ShowUserField(14, 51);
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
    {'N', Name},        {'A', Alias},      {'P', Password},   {'@', Address},      {'#', Phone},
    {'B', Birthday},    {'X', Expire},     {'S', Level},      {'L', Logons},       {'T', TimeLeft},
    {'M', Messages},    {'U', Uploads},    {'D', Downloads},  {'?', Expert},       {'E', DefaultEditor},
    {'Y', Protocol},    {'K', Delete},     {'0', LockedOut},  {'I', InitialChat},  {'W', WaitingCheck},
    {'Z', Zap},         {'!', Usergram},   {'F', FileAreas},  {'C', Conferences},  {'V', Validate},
};
}  // namespace

constinit const std::span<const EditorKey> EditingKeys{Keys};
