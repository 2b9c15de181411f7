// The user field table: its editing keys against the editor's command keys, and each
// field's value as text, read as the export writes it and stored back with its checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/editor.h"
#include "app/user_fields.h"
#include "platform/ascii.h"

namespace {
// A name passed here must be in the UserFields table, because the lookup's result is dereferenced
// for the returned reference.
const UserField &Named(const char *name) {
  const UserField *field = FindUserField(name);
  EXPECT_NE(field, nullptr) << name;
  return *field;
}
}  // namespace

TEST(UserFields, NoFieldKeyIsAlsoACommandKey) {
  for (int t = 0; t < EditorKeyTableCount; ++t) {
    for (const EditorKey &command : EditorKeyTables[t]) {
      for (const UserField &field : UserFields) {
        // The command key is upper-cased before the comparison, so a command listed as a
        // lower-case letter still collides with a field whose key is the capital.
        EXPECT_NE(field.prompt.key, UpperCaseAscii(command.key)) << field.name << " and a command share a key";
      }
    }
  }
}

TEST(UserFields, TextsGoOutAsTheExportWritesThem) {
  USERSDATA user{};
  std::strcpy(user.Name, "Ann Smith");
  // The copy fills the whole field and leaves no NUL, so the text read back has to end at the
  // field's size instead of running into the member after it.
  std::memcpy(user.ZipCode, "12345678901", sizeof user.ZipCode);  // no terminator
  user.SecurityLevel = -5;
  user.UploadedKbytes = 70000;
  user.Protocol = 'Z';
  // InitialChat and WaitingCheck are stored as their opposites, so a set flag here reads as "no"
  // in the table below, while LockedOut is stored directly and reads as "yes".
  user.InitialChatOff = 1;
  SetBit(user.Flags, USERS_NoWaitingCheck, true);
  SetBit(user.Flags, USERS_LockedOut, true);
  struct {
    const char *field;
    std::string text;
  } cases[] = {
      {"Number", "42"},        {"Name", "Ann Smith"},       {"ZipCode", "12345678901"}, {"PasswordSet", "no"},
      {"SecurityLevel", "-5"}, {"UploadedKbytes", "70000"}, {"Protocol", "Z"},          {"Editor", "0"},
      {"InitialChat", "no"},   {"WaitingCheck", "no"},      {"LockedOut", "yes"},       {"DeleteUser", "no"},
  };
  // The 42 is the record number handed in by the caller, and the Number field's text comes from
  // it, since nothing in the zeroed record holds that value.
  for (const auto &c : cases) EXPECT_EQ(FieldText(Named(c.field), 42, user), c.text) << c.field;
}

// SetFieldText either stores the value and leaves the reason empty, or returns false with a reason
// and leaves the record untouched. The limits are tried from both sides: 2147483647 is stored in
// MessagesPosted and 2147483648 refused, and a Name of 60 characters is stored where 61 are
// refused.
TEST(UserFields, AValueIsStoredOnlyWhenItFitsItsField) {
  struct Case {
    const char *field;
    std::string text;
    bool stored;
    std::string back;  // FieldText afterwards: the value, or what was there before
  } cases[] = {
      {"SecurityLevel", "-32768", true, "-32768"},
      {"SecurityLevel", "32768", false, "0"},
      {"SecurityLevel", "12x", false, "0"},
      {"SecurityLevel", "", false, "0"},
      {"Logons", "-1", false, "0"},
      {"ExpertMode", "2", true, "2"},
      {"ExpertMode", "3", false, "0"},
      {"MessagesPosted", "2147483647", true, "2147483647"},
      {"MessagesPosted", "2147483648", false, "0"},
      {"Birthday", "12/31/99", true, "12/31/99"},
      {"Birthday", "12-31-99", false, ""},
      {"Birthday", "1/31/99", false, ""},
      {"Birthday", "", true, ""},
      {"PhoneNumber", "555-123-4567", true, "555-123-4567"},
      {"Name", std::string(60, 'x'), true, std::string(60, 'x')},
      {"Name", std::string(61, 'x'), false, ""},
      {"Name", "tab\there", false, ""},
      {"Name", "Caf\x82", true, "Caf\x82"},  // CP437 as stored
      {"DeleteUser", "YES", true, "yes"},
      {"DeleteUser", "y", false, "no"},
      {"InitialChat", "no", true, "no"},
      {"WaitingCheck", "no", true, "no"},
      {"Protocol", "z", true, "Z"},
      {"Protocol", "", true, ""},
      {"Protocol", "ZM", false, ""},
      {"PasswordSet", "no", false, "no"},
      {"Number", "7", false, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.text);
    // Each case starts from a zeroed record, so a refused value reads back as "0", "no" or an
    // empty text. Number reads back as "1" because that is the record number passed to FieldText.
    USERSDATA user{}, before{};
    std::string why;
    EXPECT_EQ(SetFieldText(Named(c.field), user, c.text, why), c.stored);
    EXPECT_EQ(why.empty(), c.stored) << why;
    EXPECT_EQ(FieldText(Named(c.field), 1, user), c.back);
    if (!c.stored) {
      // Comparing the whole record also catches a refused value that was partly stored or that
      // spilled into a neighbouring field.
      EXPECT_EQ(std::memcmp(&user, &before, sizeof user), 0) << "a refused value changed the record";
    }
  }
}

// The raw storage is checked here because a setter and a getter that both forgot the inversion
// would still agree with each other in a round trip.
TEST(UserFields, AnInvertedFieldStoresTheOppositeOfItsAnswer) {
  USERSDATA user{};
  std::string why;
  ASSERT_TRUE(SetFieldText(Named("InitialChat"), user, "no", why));
  EXPECT_EQ(user.InitialChatOff, 1);
  ASSERT_TRUE(SetFieldText(Named("WaitingCheck"), user, "no", why));
  EXPECT_TRUE(GetBit(user.Flags, USERS_NoWaitingCheck));
  // This answer has to follow the "no" above: the bit is set by now, so the check proves that
  // "yes" clears it, which a zeroed record could not show.
  ASSERT_TRUE(SetFieldText(Named("WaitingCheck"), user, "yes", why));
  EXPECT_FALSE(GetBit(user.Flags, USERS_NoWaitingCheck));
}
