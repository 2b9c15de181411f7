// TDPutch and the calls built on it (see output.h): each byte is drawn locally through
// the interpreter of local_ansi.cpp, then sent to the caller through door/serial.h.
#include "door/output.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "door/globals.h"
#include "door/input.h"
#include "door/serial.h"
#include "door/ui.h"

void TDPutch(int16_t character) {
  LocalAnsiPutch(character);
  if (TDBaudRate == 0 || !TDCommIsCarrier()) return;
  if (character == '\n') {
    TDCommPutch(0x0A);
    TDCommPutch(0x0D);
  } else {
    TDCommPutch(character & 0xFF);
  }
}

void TDPuts(const char *text) {
  LocalTextBatch batch;
  for (; *text; ++text) TDPutch(static_cast<uint8_t>(*text));
}

int TDPrintf(const char *format, ...) {
  constexpr size_t kSize = 1024;
  // The work buffer lives for the call only. Without it nothing can be formatted, and
  // nothing is shown.
  std::unique_ptr<char[]> text(new (std::nothrow) char[kSize]);
  if (!text) return 0;
  va_list args;
  va_start(args, format);
  int count = vsnprintf(text.get(), kSize, format, args);
  va_end(args);
  // Every byte formatted goes out, a NUL from %c included; longer output is cut.
  int length = count < static_cast<int>(kSize) ? count : static_cast<int>(kSize) - 1;
  LocalTextBatch batch;
  for (int i = 0; i < length; ++i) TDPutch(static_cast<uint8_t>(text[i]));
  return count;
}

void TDSetColor(int16_t foreground, int16_t background) {
  if (TDAnsiColor == 0) return;
  char sequence[16];
  ibmtoansi(static_cast<int16_t>(foreground | background << 4), sequence);
  LocalAnsiPuts(sequence);  // what LocalSetColor feeds, the very bytes the caller gets
  if (TDBaudRate != 0) TDCommPuts(sequence);
}

int16_t TDGetForeground() { return UIFore; }
int16_t TDGetBackground() { return UIBack; }

void TDClrScr() {
  if (TDAnsiColor) {
    TDPrintf("\033[2J");
  } else {
    TDPutch(12);
  }
  DrawStatusLine();
}

void TDGotoXY(int16_t column, int16_t row) {
  if (TDAnsiColor) TDPrintf("\033[%d;%dH", row, column);
}

uint8_t RepaintableCharacter(uint8_t character) {
  switch (character) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 27:
    case 127:
      return ' ';
    default:
      return character;
  }
}

void TDBeepRemote() {
  if (TDBaudRate != 0) TDCommPutch(7);
}
