// Which fields of the edited user record changed: a mask over the record's bytes (whole
// bytes for fields, single bits for the flags) and the amounts added to counters.
#include "app/user_edit.h"

#include <cstring>

EditorState Editing;

namespace {
UserChanges &Marks() { return Editing.changes; }

bool AnyBitSet(size_t offset, size_t size) {
  for (size_t i = offset; i < offset + size; ++i) {
    if (Marks().bits[i] != 0) return true;
  }
  return false;
}

void DropAdditionAt(size_t offset) {
  UserChanges &marks = Marks();
  for (int i = 0; i < marks.addition_count; ++i) {
    if (marks.additions[i].offset == offset) {
      marks.additions[i] = marks.additions[--marks.addition_count];
      return;
    }
  }
}

}  // namespace

void ForgetUserChanges() { Editing.changes = UserChanges{}; }

void NoteUserChange(size_t offset, size_t size) {
  if (offset >= sizeof(USERSDATA) || size > sizeof(USERSDATA) - offset) return;
  std::memset(Marks().bits + offset, 0xFF, size);
  // A value set by the operator replaces whatever was added to it.
  for (size_t i = offset; i < offset + size; ++i) DropAdditionAt(i);
}

void NoteUserFlagChange(int bit) {
  size_t offset = offsetof(USERSDATA, Flags) + static_cast<size_t>(bit) / 8;
  Marks().bits[offset] |= static_cast<uint8_t>(1u << (bit % 8));
}

void AddToUserCounter(size_t offset, int32_t amount) {
  uint8_t *at = reinterpret_cast<uint8_t *>(&TBUsers_Dat.Data) + offset;
  int32_t counter;
  std::memcpy(&counter, at, sizeof counter);
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount));
  std::memcpy(at, &counter, sizeof counter);
  // A counter the operator set is written as it stands in the buffer.
  if (AnyBitSet(offset, sizeof counter)) return;
  UserChanges &marks = Marks();
  for (int i = 0; i < marks.addition_count; ++i) {
    UserChanges::Addition &addition = marks.additions[i];
    if (addition.offset == offset) {
      addition.amount = static_cast<int32_t>(static_cast<uint32_t>(addition.amount) + static_cast<uint32_t>(amount));
      return;
    }
  }
  if (marks.addition_count < UserChanges::kMaxAdditions) {
    marks.additions[marks.addition_count++] = {offset, amount};
  } else {
    // Never reached by the editor's few counters; setting the value keeps the change.
    std::memset(marks.bits + offset, 0xFF, sizeof counter);
  }
}

bool UserChangesEmpty() { return Marks().addition_count == 0 && !AnyBitSet(0, sizeof Marks().bits); }

void ApplyUserChanges(USERSDATA &fresh, const USERSDATA &edited) {
  uint8_t *to = reinterpret_cast<uint8_t *>(&fresh);
  const uint8_t *from = reinterpret_cast<const uint8_t *>(&edited);
  const UserChanges &marks = Marks();
  for (size_t i = 0; i < sizeof(USERSDATA); ++i) {
    to[i] = static_cast<uint8_t>((to[i] & ~marks.bits[i]) | (from[i] & marks.bits[i]));
  }
  for (int i = 0; i < marks.addition_count; ++i) {
    const UserChanges::Addition &addition = marks.additions[i];
    int32_t value;
    std::memcpy(&value, to + addition.offset, sizeof value);
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(addition.amount));
    std::memcpy(to + addition.offset, &value, sizeof value);
  }
}
