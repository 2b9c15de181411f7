// The display widgets (see widgets.h). A value outside a widget's table shows as its
// number in angle brackets, so a record written by another program cannot make the
// screen read outside the table; control bytes in a text show as '?'.
#include "app/widgets.h"

#include <cstdio>

#include "door/output.h"
#include "door/screen_text.h"
#include "platform/frame.h"

namespace {
// The text for a value, or "<value>" in scratch when the table has no entry for it.
const char *TableText(const char *const *table, int entries, int16_t value, char (&scratch)[16]) {
  // The range is checked before the table is indexed: with two entries, 1 gives the second text
  // and 2 gives "<2>". The longest result, "<-32768>", fits scratch, which belongs to the caller
  // because the returned pointer may point into it.
  if (value >= 0 && value < entries) return table[value];
  snprintf(scratch, sizeof scratch, "<%d>", value);
  return scratch;
}
}  // namespace

void ShowKey(int key) {
  TDSetColor(15, 0);
  TDPutch('[');
  TDSetColor(13, 0);
  TDPutch(static_cast<int16_t>(key));
  TDSetColor(15, 0);
  TDPuts("] ");
}

void ShowLabel(int column, int row, int key, const char *label) {
  if (key != 0) {
    TDGotoXY(column, row);
    ShowKey(key);
  } else {
    // The marker "[K] " takes four columns, so labels with and without a key line up.
    TDGotoXY(column + 4, row);
  }
  // A null label puts the value straight after the marker position, still in colour 14.
  if (label != nullptr) {
    TDSetColor(3, 0);
    TDPuts(label);
    TDPuts(": ");
  }
  TDSetColor(14, 0);
}

void ClearField(int column, int row, int key, const char *label, int width) {
  ShowLabel(column, row, key, label);
  TDPrintf("%*s", width, "");
  // The blanks leave the cursor past the field; the backspaces bring it back to the first column,
  // where the caller prints the value.
  for (int i = 0; i < width; ++i) TDPutch('\b');
}

void ShowCharField(int column, int row, int key, const char *label, int width, int value) {
  ClearField(column, row, key, label, width);
  // Control bytes, 0 and values above 0x7E become a blank, so a record's raw byte cannot move the
  // cursor.
  TDPutch(value >= 0x20 && value <= 0x7E ? static_cast<int16_t>(value) : ' ');
}

void ShowStringField(int column, int row, int key, const char *label, int width, const char *text) {
  ShowLabel(column, row, key, label);
  char shown[Frame::Columns + 1];
  CopyForScreen(shown, sizeof shown, text, static_cast<size_t>(width));
  // The precision cuts and the width pads: "abc" in width 5 is followed by two blanks, which wipe
  // a longer text shown before.
  TDPrintf("%-*.*s", width, width, shown);
}

void ShowIntField(int column, int row, int key, const char *label, int width, int16_t value) {
  ShowLabel(column, row, key, label);
  // The width is a minimum: 7 in width 4 gets three blanks after it, while 12345 in width 3 still
  // prints all five digits.
  TDPrintf("%-*d", width, value);
}

void ShowLongField(int column, int row, int key, const char *label, int width, int32_t value) {
  ShowLabel(column, row, key, label);
  TDPrintf("%-*ld", width, static_cast<long>(value));
}

void ShowCountKbytesField(int column, int row, int key, const char *label, int width, int32_t count, int32_t kbytes) {
  // Two numbers share the field, so it is blanked first instead of padded: 12 and 340 show as
  // "12/340K".
  ClearField(column, row, key, label, width);
  TDPrintf("%ld/%ldK", static_cast<long>(count), static_cast<long>(kbytes));
}

void ShowYesNoField(int column, int row, int key, const char *label, int width, int16_t flag) {
  static const char *const texts[] = {"No", "Yes"};
  char scratch[16];
  ShowStringField(column, row, key, label, width, TableText(texts, 2, flag, scratch));
}

void ShowNoYesField(int column, int row, int key, const char *label, int width, int16_t flag) {
  // The table is reversed for flags stored in the negative sense: 0 shows "Yes", 1 shows "No".
  static const char *const texts[] = {"Yes", "No"};
  char scratch[16];
  ShowStringField(column, row, key, label, width, TableText(texts, 2, flag, scratch));
}

void ShowEditorField(int column, int row, int key, const char *label, int width, int16_t code) {
  // Every code other than 1 and 2 reads "No Default", so no bracketed number appears here.
  const char *text = code == 1 ? "Line Editor" : code == 2 ? "Full Screen" : "No Default";
  ShowStringField(column, row, key, label, width, text);
}

void ShowExpertField(int column, int row, int key, const char *label, int width, int16_t mode) {
  static const char *const texts[] = {"Novice", "Expert", "Super Expert"};
  char scratch[16];
  ShowStringField(column, row, key, label, width, TableText(texts, 3, mode, scratch));
}
