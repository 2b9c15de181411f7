// What the door shows: every byte goes to the caller through the serial driver
// (door/serial.h) and, through the local ANSI interpreter, to the sysop's window, rows
// 1-23 of the local screen (door/ui.h). Colours are PC attributes sent as SGR sequences.
// The status line on rows 24-25 is door/input.h's.
#pragma once
#include <cstdint>

void TDPutch(int16_t character);
void TDPuts(const char *text);
// Formats into a 1024-byte buffer (at most 1023 characters are sent); returns the count
// the formatter reported.
int TDPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Colour and cursor for caller and local screen; both do nothing when TDAnsiColor is 0.
void TDSetColor(int16_t foreground, int16_t background);
void TDGotoXY(int16_t column, int16_t row);
int16_t TDGetForeground();
int16_t TDGetBackground();
// Clears the caller's screen and the local window, then redraws the status line.
void TDClrScr();
void TDBeepRemote();  // the bell to the caller only

// The SGR sequence for the attribute's low 8 bits, NUL-terminated into out (at least 15
// bytes); returns out.
char *ibmtoansi(int16_t attribute, char *out);
// The attribute after one SGR parameter: 0, 1, 5, 30-37, 40-47; others change nothing.
int16_t SetTextAttribute(int16_t attribute, int16_t parameter);
// A screen cell's character as a repaint sends it: a byte that the caller's terminal and
// the local interpreter take as a control (escape, line and page moves, bell, tab,
// erase) becomes a space, since sent as it is it would move the cursor or start a
// sequence mid-repaint.
uint8_t RepaintableCharacter(uint8_t character);
// Appends the character's low byte and a new NUL (a NUL character changes nothing).
char *StrChar(char *text, int16_t character);
int16_t bindigit(int16_t character);  // 1 for '0'-'9' (the whole 16-bit value), else 0

// The local ANSI interpreter: plain text through UIPutc, ESC [ sequences for cursor,
// clear, save/restore and colour; cursor moves kept inside the window.
void LocalAnsiPutch(int16_t character);
void LocalAnsiPuts(const char *text);
void LocalSetColor(int16_t foreground, int16_t background);

// The interpreter's state: the position saved by ESC [ s, and the number of bytes of
// the escape sequence collected so far (0: plain text; at most 255, final byte included).
extern int16_t LocalAnsiSavedRow, LocalAnsiSavedColumn;
extern int16_t LocalAnsiHeld;
