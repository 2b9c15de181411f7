// The editor's screen as one table: every field with its key marker, label, width, form,
// place and the record bytes it shows. The full redraw, each editing key's redisplay and
// the tests go through it, so that a field's place is written once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// How a field's value shows (app/widgets.h).
enum class FieldForm : uint8_t {
  UserNumber,  // CurrentUser, not a record field
  Text,        // a text field of the record
  Password,    // a text field, asterisks when the sysop hides passwords
  Int,         // a signed number of size bytes
  Long,
  CountKbytes,  // a count of size bytes and the 32-bit kilobytes at second
  Char,         // a 16-bit character code
  YesNo,        // a Flags bit, or a 16-bit number, shown Yes when set
  NoYes,        // the same shown No when set
  Editor,       // a 16-bit editor code
  Expert,       // a 16-bit expert mode
};

// The fields in the order of the table.
enum FieldId : uint8_t {
  kFieldNumber,
  kFieldName,
  kFieldAlias,
  kFieldPassword,
  kFieldAddress1,
  kFieldAddress2,
  kFieldCity,
  kFieldState,
  kFieldCountry,
  kFieldZip,
  kFieldPhone,
  kFieldBirthday,
  kFieldLevel,
  kFieldExpert,
  kFieldEditor,
  kFieldProtocol,
  kFieldDelete,
  kFieldLockedOut,
  kFieldFirstCall,
  kFieldLogons,
  kFieldMessages,
  kFieldUploads,
  kFieldDownloads,
  kFieldLastCall,
  kFieldTransferToday,
  kFieldCallsToday,
  kFieldTimeLeft,
  kFieldExpire,
  kFieldInitialChat,
  kFieldWaitingCheck,
  kFieldCount
};

struct EditorField {
  FieldId id;
  int key;  // the key marker, 0 for none
  const char *label;
  int width;
  FieldForm form;
  int row, column;
  size_t offset;      // where its bytes start in the packed record
  size_t size;        // the text field's or the number's size in bytes
  size_t second = 0;  // CountKbytes: the kilobytes' offset
  int bit = -1;       // YesNo, NoYes: the Flags bit, or -1 for the number at offset
};

extern const std::span<const EditorField> EditorFields;
inline const EditorField &Field(FieldId id) { return EditorFields[id]; }

// The field drawn with its value from the user buffer (TBUsers_Dat.Data).
void ShowField(const EditorField &field);
// Its number (Int, Long, a count, a 16-bit code or flag), sign-extended.
int32_t FieldNumber(const EditorField &field);
