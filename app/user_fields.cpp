// The user record's field table (see user_fields.h) and the checks that keep it whole:
// every record byte a field's, carried through or reserved, exactly once; each editing
// key's fields side by side; a count's kilobytes right after it.
#include "app/user_fields.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

// A row of the table, built as it reads: what the value is, then where the editor shows
// it, then how the editor asks it. The export's name is the member's unless given.
struct Row : UserField {
  // Returns a changed copy, so the calls can be chained in a constant expression. A form of None
  // asks ShownAs for the usual one, which leaves None in the table to mark a field with no place
  // of its own. A key of 0 shows the field without a marker.
  constexpr Row Show(int key, const char *label, int width, int row, int column,
                     FieldForm form = FieldForm::None) const {
    Row r = *this;
    r.place = {key, label, width, form == FieldForm::None ? ShownAs() : form, row, column};
    return r;
  }
  // Asked by the key of its marker, or by the key given for a field without one.
  constexpr Row Ask(const char *label, int line_size = 0, PromptKind kind = PromptKind::None) const {
    // Takes the key from the place, so Show has to come before Ask in a row; after Show(0, ...)
    // use AskBy.
    return AskBy(place.key, label, line_size, kind);
  }
  constexpr Row AskBy(int key, const char *label, int line_size = 0, PromptKind kind = PromptKind::None) const {
    Row r = *this;
    // A kind of None is derived from the value; a line_size of 0 is for prompts whose row gives no
    // length, such as numbers.
    r.prompt = {key, kind == PromptKind::None ? AskedAs() : kind, label, line_size};
    return r;
  }

 private:
  constexpr FieldForm ShownAs() const {
    switch (value) {
      case FieldValue::UserNumber:
        return FieldForm::UserNumber;
      case FieldValue::Text:
        return FieldForm::Text;
      case FieldValue::Secret:
        return FieldForm::Password;
      case FieldValue::Number:
        return size == sizeof(int16_t) ? FieldForm::Int : FieldForm::Long;
      case FieldValue::Char:
        return FieldForm::Char;
      case FieldValue::YesNo:
        return inverted ? FieldForm::NoYes : FieldForm::YesNo;
    }
    return FieldForm::None;
  }
  constexpr PromptKind AskedAs() const {
    switch (value) {
      case FieldValue::Text:
        // A mask turns a text prompt into a masked one: PhoneNumber with "999-999-9999" is asked
        // as Masked, Name as Text.
        return mask != nullptr ? PromptKind::Masked : PromptKind::Text;
      case FieldValue::Secret:
        return PromptKind::Password;
      case FieldValue::Number:
        return size == sizeof(int16_t) ? PromptKind::Int : PromptKind::Long;
      case FieldValue::Char:
        return PromptKind::Protocol;
      case FieldValue::YesNo:
        return PromptKind::YesNo;
      case FieldValue::UserNumber:
        // The user number has no prompt, so it leaves the switch and gets None.
        break;
    }
    return PromptKind::None;
  }
};

constexpr Row Member(FieldValue value, const char *member, size_t offset, size_t size, const char *name) {
  Row r{};
  r.name = name != nullptr ? name : member;
  r.member = member;
  r.offset = offset;
  r.size = size;
  r.value = value;
  return r;
}
// The member's name, offset and size.
#define MEMBER(m) #m, offsetof(USERSDATA, m), sizeof USERSDATA::m

// Holds no bytes of the record, hence the null member; EveryByteOnce leaves it out of the count.
constexpr Row UserNumber() {
  Row r{};
  r.name = "Number";
  r.member = nullptr;
  r.value = FieldValue::UserNumber;
  return r;
}
constexpr Row Text(const char *member, size_t offset, size_t size, const char *mask = nullptr) {
  Row r = Member(FieldValue::Text, member, offset, size, nullptr);
  r.mask = mask;
  return r;
}
constexpr Row Secret(const char *member, size_t offset, size_t size, const char *name) {
  return Member(FieldValue::Secret, member, offset, size, name);
}
// A number, by default within its type's range.
constexpr Row Number(const char *member, size_t offset, size_t size, int32_t low, int32_t high = 0) {
  Row r = Member(FieldValue::Number, member, offset, size, nullptr);
  r.low = low;
  // A high of 0 stands for the type's maximum, so a range cannot be made to end at 0. With kCount
  // alone a two-byte field gets 0 to 32767 and a four-byte one 0 to 2147483647; ExpertMode keeps
  // its 0 to 2.
  r.high = high != 0                 ? high
           : size == sizeof(int16_t) ? std::numeric_limits<int16_t>::max()
                                     : std::numeric_limits<int32_t>::max();
  return r;
}
constexpr Row Number(const char *member, size_t offset, size_t size) {
  return Number(member, offset, size,
                size == sizeof(int16_t) ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min());
}
constexpr Row Char(const char *member, size_t offset, size_t size) {
  return Member(FieldValue::Char, member, offset, size, nullptr);
}
constexpr Row YesNo(const char *member, size_t offset, size_t size, const char *name, bool inverted) {
  Row r = Member(FieldValue::YesNo, member, offset, size, name);
  // Inverted means the stored value says the opposite of the label: InitialChatOff is shown as
  // Initial Chat, in the NoYes form.
  r.inverted = inverted;
  return r;
}
// A Flags bit, named as its USERS_ constant is.
constexpr Row Flag(const char *member, int bit, const char *name = nullptr, bool inverted = false) {
  Row r = YesNo(member, offsetof(USERSDATA, Flags), sizeof USERSDATA::Flags, name, inverted);
  // Offset and size above are those of the whole Flags array; the bit alone tells the flags apart.
  r.bit = bit;
  return r;
}

constexpr int16_t kCount = 0;  // the low end of a count's range

// Each Row is cut down to its UserField here, which loses no data because Row adds only functions.
// The order carries meaning: KeysTogether and PairsInOrder check it, and ShownBy and KbytesOf step
// to a neighbour. UploadedKbytes, for example, has no Show, so its form stays None, and it stands
// right after UploadedFiles, which shows both under the key U.
constexpr UserField kFields[] = {
    UserNumber().Show(0, "Number", 6, 1, 60),
    Text(MEMBER(Name)).Show('N', "Name", 60, 2, 1).Ask("Name", 60),
    Text(MEMBER(Alias)).Show('A', "Alias", 60, 3, 1).Ask("Alias", 60),
    Secret(MEMBER(Password), "PasswordSet").Show('P', "Password", 15, 4, 1).Ask("Password", 15),
    Text(MEMBER(Address1)).Show('@', "Address 1", 40, 5, 1).Ask("Address 1", 40),
    Text(MEMBER(Address2)).Show(0, "Address 2", 40, 6, 1).AskBy('@', "Address 2", 40),
    Text(MEMBER(City)).Show(0, "City", 30, 7, 1).AskBy('@', "City", 30),
    Text(MEMBER(State)).Show(0, "State", 30, 8, 1).AskBy('@', "State", 30),
    Text(MEMBER(Country)).Show(0, "Country", 30, 9, 1).AskBy('@', "Country", 30),
    Text(MEMBER(ZipCode)).Show(0, "Zip", 10, 10, 1).AskBy('@', "Zip", 10),
    Text(MEMBER(PhoneNumber), "999-999-9999").Show('#', "Phone", 30, 11, 1).Ask("Phone Number"),
    Text(MEMBER(Birthday), "99/99/99").Show('B', "Birthday", 8, 12, 1).Ask("Birthdate"),
    Number(MEMBER(SecurityLevel)).Show('S', "Security Level", 6, 13, 1).Ask("Security Level"),
    Number(MEMBER(ExpertMode), 0, 2)
        .Show('?', "Expert Mode", 12, 14, 1, FieldForm::Expert)
        .Ask("Expert (Menu) Mode", 0, PromptKind::Expert),
    Number(MEMBER(Editor), 0, 2)
        .Show('E', "Editor", 11, 15, 1, FieldForm::Editor)
        .Ask("Default Editor", 0, PromptKind::Editor),
    Char(MEMBER(Protocol)).Show('Y', "Protocol", 1, 16, 1).Ask("Default Protocol"),
    Flag("DeleteUser", USERS_DeleteUser).Show('K', "Delete User", 3, 17, 1).Ask("Delete User"),
    Flag("LockedOut", USERS_LockedOut).Show('0', "Locked Out", 3, 18, 1).Ask("Locked Out"),
    Text(MEMBER(FirstCallDate)).Show(0, "1st Call", 8, 4, 51),
    Number(MEMBER(Logons), kCount).Show('L', "Logons", 6, 7, 51).Ask("Number of Logons"),
    Number(MEMBER(MessagesPosted), kCount).Show('M', "Messages", 15, 8, 51).Ask("Number of Messages"),
    Number(MEMBER(UploadedFiles), kCount)
        .Show('U', "Uploads", 16, 9, 51, FieldForm::CountKbytes)
        .Ask("Number of Files Uploaded"),
    Number(MEMBER(UploadedKbytes), kCount).AskBy('U', "Number of Kbytes Uploaded"),
    Number(MEMBER(DownloadedFiles), kCount)
        .Show('D', "Downloads", 14, 10, 51, FieldForm::CountKbytes)
        .Ask("Number of Files Downloaded"),
    Number(MEMBER(DownloadedKbytes), kCount).AskBy('D', "Number of Kbytes Downloaded"),
    Text(MEMBER(LastCall)).Show(0, "Last Call", 14, 11, 51),
    Number(MEMBER(FilesToday), kCount).Show(0, "Xfer Today", 13, 12, 51, FieldForm::CountKbytes),
    Number(MEMBER(KbytesToday), kCount),
    Number(MEMBER(CallsToday), kCount).Show(0, "Calls Today", 6, 13, 51),
    Number(MEMBER(TimeLeftToday), kCount).Show('T', "Time Left Today", 6, 14, 51).Ask("Time Left Today"),
    Text(MEMBER(ExpireDate), "99/99/99").Show('X', "Expire Date", 8, 15, 51).Ask("Subscription Exiration Date"),
    YesNo(MEMBER(InitialChatOff), "InitialChat", true)
        .Show('I', "Initial Chat", 3, 16, 51)
        .Ask("Initial Chat Availability"),
    Flag("NoWaitingCheck", USERS_NoWaitingCheck, "WaitingCheck", true)
        .Show('W', "Waiting Chk", 3, 17, 51)
        .Ask("Check for Waiting Messages"),
};
#undef MEMBER

// Each byte of the record once: a field's, Flags (whose bits are checked below), carried
// through or reserved. A field carved from a reserved area would be zeroed by every save.
constexpr bool EveryByteOnce() {
  // Counts the owners of each byte: 0 is a gap, 2 an overlap, and either one stops the build.
  int owners[sizeof(USERSDATA)] = {};
  auto own = [&](size_t offset, size_t size) {
    for (size_t i = offset; i < offset + size && i < sizeof owners / sizeof owners[0]; ++i) ++owners[i];
  };
  for (const UserField &f : kFields) {
    // Flag rows are skipped, as each would claim the whole Flags array; it is counted once below.
    if (f.value != FieldValue::UserNumber && f.bit < 0) own(f.offset, f.size);
  }
  own(offsetof(USERSDATA, Flags), sizeof USERSDATA::Flags);
  for (const UsersByteSpan &b : UsersCarriedBytes) own(b.offset, b.size);
  for (const UsersByteSpan &b : UsersReservedBytes) own(b.offset, b.size);
  for (int n : owners) {
    if (n != 1) return false;
  }
  return true;
}
static_assert(EveryByteOnce(), "each record byte is a field's, carried through or reserved, once");

constexpr bool FlagBitsOnceBelowReserved() {
  for (size_t i = 0; i < std::size(kFields); ++i) {
    if (kFields[i].bit < 0) continue;
    if (kFields[i].bit >= UsersFirstReservedFlag) return false;
    for (size_t j = i + 1; j < std::size(kFields); ++j) {
      if (kFields[j].bit == kFields[i].bit) return false;
    }
  }
  return true;
}
static_assert(FlagBitsOnceBelowReserved(), "a Flags bit is one field's, below the reserved bits");

// A marked field is asked by its marker's key, and the fields a key asks stand together,
// so that a key given to two unrelated fields by mistake does not compile.
constexpr bool KeysTogether() {
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const UserField &f = kFields[i];
    // A row with a marker has to be asked by that same key; a row without one, such as City, may
    // be asked by another row's key.
    if (f.place.key != 0 && f.prompt.key != f.place.key) return false;
    if (f.prompt.key == 0) continue;
    // Set once a later row has another prompt key; the same key after that means its group was
    // split. U, U, D passes, while U, D, U fails at the third row.
    bool left = false;
    for (size_t j = i + 1; j < std::size(kFields); ++j) {
      if (kFields[j].prompt.key != f.prompt.key) left = true;
      else if (left) return false;
    }
  }
  return true;
}
static_assert(KeysTogether(), "each editing key's fields side by side, a marker's field asked by it");

// A count's kilobytes follow it, and only they are shown by the field before.
constexpr bool PairsInOrder() {
  for (size_t i = 0; i < std::size(kFields); ++i) {
    bool kbytes = i > 0 && kFields[i - 1].place.form == FieldForm::CountKbytes;
    // The two must agree both ways: a row without a form needs a count just before it, and a row
    // after a count must have no form. For the first row kbytes is false, so it must be shown,
    // which keeps the step back in ShownBy inside the table.
    if (kbytes != (kFields[i].place.form == FieldForm::None)) return false;
    if (kbytes && (kFields[i].value != FieldValue::Number || kFields[i].size != sizeof(int32_t))) return false;
  }
  // The last row may not be such a count, so the step forward in KbytesOf stays inside the table.
  return kFields[std::size(kFields) - 1].place.form != FieldForm::CountKbytes;
}
static_assert(PairsInOrder(), "a count's 32-bit kilobytes right after it");

constexpr bool NamesOnce() {
  for (size_t i = 0; i < std::size(kFields); ++i) {
    for (size_t j = i + 1; j < std::size(kFields); ++j) {
      // string_view compares the characters, not the pointers. Two equal names would hide the
      // second from FindUserField, which returns the first match.
      if (std::string_view(kFields[i].name) == kFields[j].name) return false;
    }
  }
  return true;
}
static_assert(NamesOnce(), "each field's name once");

constexpr bool MasksFit() {
  for (const UserField &f : kFields) {
    if (f.mask != nullptr && std::string_view(f.mask).size() > LongestFieldMask) return false;
    if (f.prompt.size > LongestFieldLine) return false;
  }
  return true;
}
static_assert(MasksFit(), "a mask and a line fit the prompts' buffers");

}  // namespace

// constinit has the span set at compile time, so code that runs during another file's static
// initialisation can already use it.
constinit const std::span<const UserField> UserFields{kFields};

// An exact, case-sensitive search from the top; an unknown name gives nullptr. The pointer leads
// into the table and stays valid for the whole run.
const UserField *FindUserField(const std::string &name) {
  for (const UserField &f : UserFields) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

// The argument must be an element of UserFields, not a copy, because the row before is reached
// from its address: UploadedKbytes gives UploadedFiles. A field with its own form gives itself.
const UserField &ShownBy(const UserField &field) { return field.place.form == FieldForm::None ? (&field)[-1] : field; }

// Call it only with a table element whose form is CountKbytes: UploadedFiles gives UploadedKbytes.
// The form is not checked here.
const UserField &KbytesOf(const UserField &field) { return (&field)[1]; }
