// The local ANSI interpreter (see output.h): it draws the bytes the caller is sent into
// the window, rows 1-23, through the teletype of ui.h. Also the SGR helpers shared with
// the caller's side (ibmtoansi, SetTextAttribute). TDPutch and friends are output.cpp's.
#include <cstring>

#include "door/input.h"
#include "door/output.h"
#include "door/ui.h"
#include "platform/stdout.h"

int16_t LocalAnsiSavedRow = 1, LocalAnsiSavedColumn = 1;
int16_t LocalAnsiHeld = 0;

namespace {

constexpr int kBufferSize = 255;
char buffer[kBufferSize];  // ESC, '[', parameter bytes, final byte

constexpr int kWindowRows = 23;
constexpr int Columns = 80;
// Larger parameters read as this: far beyond any screen, and never an overflow.
constexpr int32_t kParameterLimit = 32767;

// PC colour index (0-7) to ANSI colour digit, and ANSI 30-37 / 40-47 back to PC bits.
constexpr char kAnsiDigit[] = "04261537";
constexpr uint8_t kForegroundBits[] = {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07};
constexpr uint8_t kBackgroundBits[] = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};

// Every move of the interpreter stays inside the window.
void MoveTo(int32_t row, int32_t column) {
  if (row < 1) row = 1;
  if (row > kWindowRows) row = kWindowRows;
  if (column < 1) column = 1;
  if (column > Columns) column = Columns;
  UICursorMove(static_cast<int16_t>(row), static_cast<int16_t>(column));
}

void MoveBy(int32_t rows, int32_t columns) { MoveTo(UICursorRow() + rows, UICursorColumn() + columns); }

void ClearWindow() {
  UIFill(1, 1, kWindowRows, Columns, ' ', 7);
  UICursorMove(1, 1);
}

// Something else (standard output) wrote below the window: scroll the window one line,
// repaint the status rows, and carry on at the start of the window's last row.
void RecoverFromStatusRows() {
  UIMove(2, 1, kWindowRows, Columns, 1, 1);
  UIFill(kWindowRows, 1, kWindowRows, Columns, ' ', 7);
  UIFill(24, 1, 25, Columns, ' ', 0x70);
  UICursorMove(kWindowRows, 1);
  DrawStatusLine();
}

// Reads the run of digits at buffer[*at] (an empty run is 0), saturating.
int32_t Parameter(int *at, int end) {
  int32_t value = 0;
  while (*at < end && bindigit(static_cast<uint8_t>(buffer[*at]))) {
    value = value * 10 + (buffer[*at] - '0');
    if (value > kParameterLimit) value = kParameterLimit;
    ++*at;
  }
  return value;
}

void SetColours(int end) {
  int16_t attribute = static_cast<int16_t>(UIBack * 16 + UIFore);
  int at = 2;
  for (;;) {
    attribute = SetTextAttribute(attribute, static_cast<int16_t>(Parameter(&at, end)));
    if (at >= end) break;
    ++at;  // the ';'
  }
  UIBack = static_cast<int16_t>((attribute >> 4) & 15);
  UIFore = static_cast<int16_t>(attribute & 15);
}

// A complete ESC [ parameters final sequence: buffer[2 .. end - 1] are digits and ';'.
void Execute(int16_t command, int end) {
  int at = 2;
  int32_t first = Parameter(&at, end);
  switch (command) {
    case 'A':
      MoveBy(-first, 0);
      break;
    case 'B':
      MoveBy(first, 0);
      break;
    case 'C':
      MoveBy(0, first);
      break;
    case 'D':
      MoveBy(0, -first);
      break;
    case 'F':
    case 'H': {
      int32_t column = 1;
      if (at < end && buffer[at] == ';') {
        ++at;
        if (at >= end || !bindigit(static_cast<uint8_t>(buffer[at]))) break;  // dropped
        column = Parameter(&at, end);
      }
      MoveTo(first, column);
      break;
    }
    case 'J':
      if (first == 2) ClearWindow();
      break;
    case 'm':
      SetColours(end);
      break;
    case 'n':
      if (first == 6) MoveTo(LocalAnsiSavedRow, LocalAnsiSavedColumn);
      break;
    default:
      break;
  }
}

void PlainText(int16_t c) {
  switch (c) {
    case 27:
      buffer[0] = 27;
      LocalAnsiHeld = 1;
      break;
    case 7:
      StdOut("\a", 1);
      break;
    case 8:
    case 127:
      UIPutc(8);
      break;
    case 9:
      do {
        UIPutc(' ');
      } while ((UICursorColumn() - 1) % 8 != 0);
      break;
    case 10:
      UIPutc(10);
      UIPutc(13);
      break;
    case 13:
      UIPutc(13);
      break;
    case 12:
      ClearWindow();
      break;
    default:
      UIPutc(c);
      break;
  }
}

// ESC [ seen, nothing after it yet.
void FirstAfterBracket(int16_t c) {
  LocalAnsiHeld = 0;
  switch (c) {
    case 'A':
      MoveBy(-1, 0);
      break;
    case 'B':
      MoveBy(1, 0);
      break;
    case 'C':
      MoveBy(0, 1);
      break;
    case 'D':
      MoveBy(0, -1);
      break;
    case 'F':
    case 'H':
      MoveTo(1, 1);
      break;
    case 'K':
      UIFill(UICursorRow(), UICursorColumn(), UICursorRow(), Columns, ' ', 7);
      break;
    case 's':
      LocalAnsiSavedRow = UICursorRow();
      LocalAnsiSavedColumn = UICursorColumn();
      break;
    case 'u':
      MoveTo(LocalAnsiSavedRow, LocalAnsiSavedColumn);
      break;
    default:
      if (bindigit(c)) {
        buffer[2] = static_cast<char>(c);
        LocalAnsiHeld = 3;
      }
      break;
  }
}

void Parameters(int16_t c) {
  if (bindigit(c) || c == ';') {
    // The final byte must still fit: a sequence that would not is abandoned here.
    if (LocalAnsiHeld + 1 >= kBufferSize) {
      LocalAnsiHeld = 0;
      return;
    }
    buffer[LocalAnsiHeld++] = static_cast<char>(c);
    return;
  }
  int end = LocalAnsiHeld;
  buffer[LocalAnsiHeld] = static_cast<char>(c);
  LocalAnsiHeld = 0;
  Execute(c, end);
}

}  // namespace

void LocalAnsiPutch(int16_t c) {
  if (UICursorRow() >= 24) RecoverFromStatusRows();
  switch (LocalAnsiHeld) {
    case 0:
      PlainText(c);
      break;
    case 1:
      if (c == '[') {
        buffer[1] = '[';
        LocalAnsiHeld = 2;
        break;
      }
      UIPutc(27);
      if (c != 27) {
        UIPutc(c);
        LocalAnsiHeld = 0;
      }
      break;
    case 2:
      FirstAfterBracket(c);
      break;
    default:
      Parameters(c);
      break;
  }
}

void LocalAnsiPuts(const char *text) {
  LocalTextBatch batch;
  for (; *text; ++text) LocalAnsiPutch(static_cast<uint8_t>(*text));
}

void LocalSetColor(int16_t foreground, int16_t background) {
  char sequence[16];
  LocalAnsiPuts(ibmtoansi(static_cast<int16_t>(foreground + 16 * background), sequence));
}

char *ibmtoansi(int16_t attribute, char *out) {
  char *p = out;
  *p++ = 27;
  *p++ = '[';
  *p++ = '0';
  if (attribute & 0x80) {
    *p++ = ';';
    *p++ = '5';
  }
  if (attribute & 0x08) {
    *p++ = ';';
    *p++ = '1';
  }
  *p++ = ';';
  *p++ = '3';
  *p++ = kAnsiDigit[attribute & 7];
  *p++ = ';';
  *p++ = '4';
  *p++ = kAnsiDigit[(attribute >> 4) & 7];
  *p++ = 'm';
  *p = '\0';
  return out;
}

int16_t SetTextAttribute(int16_t attribute, int16_t parameter) {
  if (parameter == 0) return 7;
  if (parameter == 1) return static_cast<int16_t>(attribute | 0x08);
  if (parameter == 5) return static_cast<int16_t>(attribute | 0x80);
  if (parameter >= 30 && parameter <= 37)
    return static_cast<int16_t>((attribute & 0xF8) | kForegroundBits[parameter - 30]);
  if (parameter >= 40 && parameter <= 47)
    return static_cast<int16_t>((attribute & 0x8F) | kBackgroundBits[parameter - 40]);
  return attribute;
}

char *StrChar(char *text, int16_t character) {
  char c = static_cast<char>(character & 0xFF);
  if (c == '\0') return text;
  size_t length = std::strlen(text);
  text[length] = c;
  text[length + 1] = '\0';
  return text;
}

int16_t bindigit(int16_t character) { return character >= '0' && character <= '9' ? 1 : 0; }
