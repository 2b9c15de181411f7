// A user field's value read and stored as text (see user_fields.h): the export's form,
// and its way back for the bulk commands, each value checked against the field's kind,
// range and mask before anything is stored.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/text.h"
#include "app/user_fields.h"
#include "platform/ascii.h"

namespace {

const char *At(const UserField &field, const USERSDATA &record) {
  return reinterpret_cast<const char *>(&record) + field.offset;
}

void StoreNumber(const UserField &field, USERSDATA &record, int32_t value) {
  char *at = reinterpret_cast<char *>(&record) + field.offset;
  if (field.bit >= 0) {
    SetBit(record.Flags, field.bit, value != 0);
  } else if (field.size == sizeof(int16_t)) {
    auto narrow = static_cast<int16_t>(value);
    std::memcpy(at, &narrow, sizeof narrow);
  } else {
    std::memcpy(at, &value, sizeof value);
  }
}

bool Printable(const std::string &text) {
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

// The picture masks of the masked prompt: 0 or 9 a digit, A an upper-case letter, a a
// letter, ? any printable character, anything else itself.
bool KeepsToMask(const std::string &text, const char *mask) {
  if (text.size() != std::strlen(mask)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool letter = UpperCaseAscii(c) >= 'A' && UpperCaseAscii(c) <= 'Z';
    switch (mask[i]) {
      case '0':
      case '9':
        if (c < '0' || c > '9') return false;
        break;
      case 'A':
        if (!letter || UpperCaseAscii(c) != c) return false;
        break;
      case 'a':
        if (!letter) return false;
        break;
      case '?':
        break;
      default:
        if (c != mask[i]) return false;
    }
  }
  return true;
}

bool YesOrNo(const std::string &text, bool &yes) {
  std::string upper = UpperCasedAscii(text);
  yes = upper == "YES";
  return yes || upper == "NO";
}

bool Decimal(const std::string &text, int32_t low, int32_t high, int32_t &value) {
  char *end = nullptr;
  errno = 0;
  long number = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || number < low || number > high) return false;
  value = static_cast<int32_t>(number);
  return true;
}

}  // namespace

int32_t FieldNumber(const UserField &field, const USERSDATA &record) {
  if (field.bit >= 0) return GetBit(record.Flags, field.bit);
  if (field.size == sizeof(int16_t)) {
    int16_t value;
    std::memcpy(&value, At(field, record), sizeof value);
    return value;
  }
  int32_t value;
  std::memcpy(&value, At(field, record), sizeof value);
  return value;
}

std::string FieldText(const UserField &field, int32_t user, const USERSDATA &record) {
  switch (field.value) {
    case FieldValue::UserNumber:
      return std::to_string(user);
    case FieldValue::Text:
      return std::string(At(field, record), strnlen(At(field, record), field.size));
    case FieldValue::Secret:
      return At(field, record)[0] != '\0' ? "yes" : "no";
    case FieldValue::Number:
      return std::to_string(FieldNumber(field, record));
    case FieldValue::Char: {
      int32_t code = FieldNumber(field, record);
      return code > 0 && code < 256 ? std::string(1, static_cast<char>(code)) : std::string();
    }
    case FieldValue::YesNo:
      return (FieldNumber(field, record) != 0) != field.inverted ? "yes" : "no";
  }
  return {};
}

bool SetFieldText(const UserField &field, USERSDATA &record, const std::string &text, std::string &why) {
  switch (field.value) {
    case FieldValue::UserNumber:
    case FieldValue::Secret:
      why = "is not set from a text";
      return false;
    case FieldValue::Text:
      if (field.mask != nullptr && !text.empty() && !KeepsToMask(text, field.mask)) {
        why = std::string("takes a text shaped ") + field.mask + " (9 a digit), or nothing";
        return false;
      }
      if (text.size() >= field.size || !Printable(text)) {
        why = "takes a text of at most " + std::to_string(field.size - 1) + " characters, no control characters";
        return false;
      }
      CopyBounded(reinterpret_cast<char *>(&record) + field.offset, text.c_str(), field.size);
      return true;
    case FieldValue::Number: {
      int32_t value = 0;
      if (!Decimal(text, field.low, field.high, value)) {
        why = "takes a number from " + std::to_string(field.low) + " to " + std::to_string(field.high);
        return false;
      }
      StoreNumber(field, record, value);
      return true;
    }
    case FieldValue::Char:
      if (text.size() > 1 || (text.size() == 1 && (text[0] < ' ' || text[0] > '~'))) {
        why = "takes one printable character, or nothing for none";
        return false;
      }
      StoreNumber(field, record, text.empty() ? 0 : UpperCaseAscii(text[0]));
      return true;
    case FieldValue::YesNo: {
      bool yes = false;
      if (!YesOrNo(text, yes)) {
        why = "takes yes or no";
        return false;
      }
      StoreNumber(field, record, yes != field.inverted ? 1 : 0);
      return true;
    }
  }
  return false;
}
