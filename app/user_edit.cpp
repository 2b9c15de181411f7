// Which fields of the edited user record changed: a mask over the record's bytes (whole
// bytes for fields, single bits for the flags) and the amounts added to counters.
#include "app/user_edit.h"

#include <cstring>

namespace {

uint8_t changed_bits[sizeof(USERSDATA)];

// A counter the validation added to, with the total added since the load or last save.
struct Addition {
  size_t offset;
  int32_t amount;
};
constexpr int kMaxAdditions = 8;
Addition additions[kMaxAdditions];
int addition_count = 0;

bool AnyBitSet(size_t offset, size_t size) {
  for (size_t i = offset; i < offset + size; ++i) {
    if (changed_bits[i] != 0) return true;
  }
  return false;
}

void DropAdditionAt(size_t offset) {
  for (int i = 0; i < addition_count; ++i) {
    if (additions[i].offset == offset) {
      additions[i] = additions[--addition_count];
      return;
    }
  }
}

}  // namespace

void ForgetUserChanges() {
  std::memset(changed_bits, 0, sizeof changed_bits);
  addition_count = 0;
}

void NoteUserChange(size_t offset, size_t size) {
  if (offset >= sizeof(USERSDATA) || size > sizeof(USERSDATA) - offset) return;
  std::memset(changed_bits + offset, 0xFF, size);
  // A value set by the operator replaces whatever was added to it.
  for (size_t i = offset; i < offset + size; ++i) DropAdditionAt(i);
}

void NoteUserFlagChange(int bit) {
  size_t offset = offsetof(USERSDATA, Flags) + static_cast<size_t>(bit) / 8;
  changed_bits[offset] |= static_cast<uint8_t>(1u << (bit % 8));
}

void AddToUserCounter(size_t offset, int32_t amount) {
  uint8_t *at = reinterpret_cast<uint8_t *>(&TBUsers_Dat.Data) + offset;
  int32_t counter;
  std::memcpy(&counter, at, sizeof counter);
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount));
  std::memcpy(at, &counter, sizeof counter);
  // A counter the operator set is written as it stands in the buffer.
  if (AnyBitSet(offset, sizeof counter)) return;
  for (int i = 0; i < addition_count; ++i) {
    if (additions[i].offset == offset) {
      additions[i].amount =
          static_cast<int32_t>(static_cast<uint32_t>(additions[i].amount) + static_cast<uint32_t>(amount));
      return;
    }
  }
  if (addition_count < kMaxAdditions) {
    additions[addition_count++] = {offset, amount};
  } else {
    // Never reached by the editor's few counters; setting the value keeps the change.
    std::memset(changed_bits + offset, 0xFF, sizeof counter);
  }
}

bool UserChangesEmpty() { return addition_count == 0 && !AnyBitSet(0, sizeof changed_bits); }

void ApplyUserChanges(USERSDATA &fresh, const USERSDATA &edited) {
  uint8_t *to = reinterpret_cast<uint8_t *>(&fresh);
  const uint8_t *from = reinterpret_cast<const uint8_t *>(&edited);
  for (size_t i = 0; i < sizeof(USERSDATA); ++i) {
    to[i] = static_cast<uint8_t>((to[i] & ~changed_bits[i]) | (from[i] & changed_bits[i]));
  }
  for (int i = 0; i < addition_count; ++i) {
    int32_t value;
    std::memcpy(&value, to + additions[i].offset, sizeof value);
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(additions[i].amount));
    std::memcpy(to + additions[i].offset, &value, sizeof value);
  }
}
