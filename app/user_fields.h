// A user record's fields as one table: each value of USERSDATA (and the user's number)
// once, with its name, its value's kind and range, where and how the editor shows and
// asks it, so that the editor, the audit, fernwick-admin's export and its bulk commands
// read the same list. Which bytes no field names is bbsdata/users.h's layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bbsdata/users.h"

// What a field holds, for the audit, the export and the values given as text.
enum class FieldValue : uint8_t {
  UserNumber,  // the record's number, not a record value
  Text,        // a text, or with a mask a text shaped by it
  Secret,      // the password: only whether there is one goes out
  Number,      // a signed number of the member's size
  Char,        // a 16-bit character code, 0 for none
  YesNo,       // a Flags bit or a 16-bit number, yes when set (or when clear, inverted)
};

// How the editor shows a field (app/widgets.h). None: the value is shown by the field
// before it, the kilobytes of a count.
enum class FieldForm : uint8_t {
  None,
  UserNumber,
  Text,
  Password,     // asterisks when the sysop hides passwords
  Int,          // a signed 16-bit number
  Long,         // a signed 32-bit number
  CountKbytes,  // this count and the next field's kilobytes
  Char,
  YesNo,
  NoYes,  // a YesNo shown inverted
  Editor,
  Expert,
};

// How the editor asks a field on row 22 (app/prompts.h): the line prompt (a password's
// echo hidden when the sysop says so), the masked one, a 16- or 32-bit number, or a
// single-key choice.
enum class PromptKind : uint8_t { None, Text, Password, Masked, Int, Long, YesNo, Expert, Editor, Protocol };

struct FieldPlace {
  int key = 0;  // the key marker, 0 for none
  const char *label = nullptr;
  int width = 0;
  FieldForm form = FieldForm::None;
  int row = 0, column = 0;
};

struct FieldPrompt {
  int key = 0;  // the editor's key that asks it, 0 when the editor does not
  PromptKind kind = PromptKind::None;
  const char *label = nullptr;
  int size = 0;  // Text, Password: the line prompt's size
};

struct UserField {
  const char *name;    // the export's column, the bulk commands' field name
  const char *member;  // the audit's name: the USERSDATA member, or the Flags bit's name
  size_t offset = 0, size = 0;
  int bit = -1;  // a Flags bit, or -1 for the member at offset
  FieldValue value = FieldValue::Text;
  bool inverted = false;       // YesNo: yes when the bit or number is clear
  int32_t low = 0, high = 0;   // Number: the range a value given as text must keep to
  const char *mask = nullptr;  // Text: the picture its values have (app/prompts.h masks)
  FieldPlace place;
  FieldPrompt prompt;
};

// The longest mask and line prompt a field has (checked where the table is), for the
// prompts' buffers.
inline constexpr size_t LongestFieldMask = 15;
inline constexpr int LongestFieldLine = 60;

// In the editor's order down each column; a key that asks several fields asks them in
// this order.
extern const std::span<const UserField> UserFields;

// The field of that name (its export column), or nullptr.
const UserField *FindUserField(const std::string &name);
// The field the editor shows field's value in: itself, or the count before its kilobytes.
const UserField &ShownBy(const UserField &field);
// The next field's bytes: a CountKbytes field's kilobytes.
const UserField &KbytesOf(const UserField &field);

// A field's number (Number, Char or YesNo as stored, not inverted), sign-extended.
int32_t FieldNumber(const UserField &field, const USERSDATA &record);
// The value as text, as the export writes it before any change of character set: texts
// as stored (CP437), numbers in decimal, YesNo and Secret "yes" or "no", a Char as its
// character or empty.
std::string FieldText(const UserField &field, int32_t user, const USERSDATA &record);
// Stores a value given as text in the form FieldText gives: a number within the field's
// range, "yes" or "no", a text that fits (CP437, no control characters) and keeps to the
// mask (or is empty), one printable character or empty. On a value that does not fit,
// record stays as it was and why says what the field takes. The number and the password
// are not set so.
bool SetFieldText(const UserField &field, USERSDATA &record, const std::string &text, std::string &why);
