// The display widgets every screen is built from: key markers, labels and labelled
// values at fixed places, in the scanner's colours (brackets white, key light magenta,
// label cyan, value yellow). The prompts on row 22 are in app/prompts.h, the title in
// app/title.h.
#pragma once
#include <cstdint>

// "[" white, the key light magenta, "] " white; leaves colour 15 on 0.
void ShowKey(int key);
// With a key: the marker at (column, row); without one the label starts at column + 4.
// Then the label in cyan and ": ", and colour 14 for the value.
void ShowLabel(int column, int row, int key, const char *label);
// ShowLabel, then width blanks and width backspaces.
void ClearField(int column, int row, int key, const char *label, int width);
// One printable ASCII character (0x20-0x7E) or a blank.
void ShowCharField(int column, int row, int key, const char *label, int width, int value);
// The text cut and padded to exactly width columns. text must be terminated within
// width bytes or hold at least width bytes.
void ShowStringField(int column, int row, int key, const char *label, int width, const char *text);
void ShowIntField(int column, int row, int key, const char *label, int width, int16_t value);
void ShowLongField(int column, int row, int key, const char *label, int width, int32_t value);
// The field blanked, then "count/kilobytesK", not cut.
void ShowCountKbytesField(int column, int row, int key, const char *label, int width, int32_t count, int32_t kbytes);
void ShowYesNoField(int column, int row, int key, const char *label, int width, int16_t flag);
void ShowNoYesField(int column, int row, int key, const char *label, int width, int16_t flag);
void ShowEditorField(int column, int row, int key, const char *label, int width, int16_t code);
void ShowExpertField(int column, int row, int key, const char *label, int width, int16_t mode);
