// The prompts on row 22: a line, numbers, a security level with its comparison, single
// key choices and input shaped by a picture mask. Each returns true when a value was
// given; Enter on an empty input (nothing typed, or blanks only) cancels and leaves the
// caller's value as it was, and so does a number prompt's answer that is not a number. The conference and file-area
// pickers are in app/pickers.h.
#pragma once
#include <cstdint>

// Cursor to (1, 22), blanks in the colour set, cursor back: the row ready for a prompt.
void ClearPromptRow(int blanks = 80);
// The prompts' own start: cyan, then ClearPromptRow.
void BeginPrompt(int blanks = 80);
// A message on the prompt row in red, the row cleared first, then one key.
void TellOnPromptRow(const char *format, ...) __attribute__((format(printf, 1, 2)));
// True when text is a number: blanks around an optional sign and decimal digits. Anything
// else is a typo, not 0: "Not a number" is told on the prompt row and the result is false.
bool NumberTyped(const char *text);

// "Enter label: ", then a line of at most size - 1 characters into buffer.
bool PromptString(const char *label, int size, char *buffer);
// PromptString with every typed character echoed as '*'.
bool PromptHidden(const char *label, int size, char *buffer);
bool PromptInt(const char *label, int16_t &value);  // low 16 bits of the number
bool PromptLong(const char *label, int32_t &value);
// "xx" gives (xx, 0), ">xx" or "+xx" (xx, +1), "<xx" or "-xx" (xx, -1).
bool PromptLevel(const char *label, int16_t &level, int16_t &compare);
bool PromptYesNo(const char *label, uint8_t &flag);
bool PromptEditor(const char *label, int16_t &code);
bool PromptExpertLevel(const char *label, int16_t &mode);
// 0 for S (select at transfer time), else the printable key upper-cased.
bool PromptProtocol(const char *label, int16_t &letter);
// Masks: 0 or 9 a digit, A a letter stored upper-case, a a letter, ? any printable
// character; anything else a literal, written and stored by itself. buffer must hold
// the mask's length plus one.
bool PromptMasked(const char *label, const char *mask, char *buffer);
