// Sysop chat in its two forms (see chat.h). The split screen keeps each typist's row and
// column itself, because the caller's terminal and the local window are driven only by
// cursor moves sent on a change of typist; the line chat follows the local cursor.
#include "door/chat.h"

#include <cstdlib>
#include <cstring>

#include "door/globals.h"
#include "door/hostcaller.h"
#include "door/input.h"
#include "door/multitask.h"
#include "door/output.h"
#include "door/serial.h"
#include "door/ui.h"
#include "platform/clock.h"
#include "platform/keys.h"

namespace {
// The whole local screen (rows 1-25, character and attribute per cell) saved on entry.
uint8_t chatbuffer[4000];
// Four screen rows while a half scrolls, or the one row being word-wrapped.
uint8_t scrollbuffer[640];
constexpr int16_t kSysopColour = 15;   // white
constexpr int16_t kCallerColour = 11;  // light cyan
constexpr int16_t kDividerRow = 11;
constexpr int16_t kLastRepaintColumn = 78;  // on row 23, so the repaint never scrolls

struct Typist {
  int16_t colour;
  int16_t column, row;
  int16_t last_row;    // the half's bottom row (10 or 21)
  int16_t scroll_row;  // where typing goes on after the half has scrolled (5 or 16)
};

struct SplitScreen {
  Typist sysop{kSysopColour, 1, 1, 10, 5};
  Typist caller{kCallerColour, 1, 12, 21, 16};
  int16_t colour_set = -1;  // none yet
  char line[256];
  char word[256];
};

uint8_t CellCharacter(const uint8_t *cells, int row, int column) { return cells[Frame::Offset(row, column)]; }

// A key as chat shows it: Backspace (a terminal's DEL too) and Enter keep their meaning;
// any other control byte, and a key without a character (a caller's cursor key, its ESC
// sequence read whole), is shown on neither screen: 0. Sent on as it was, a caller's
// sequence would clear both screens or move the typing into the sysop's half.
int16_t ChatKey(int16_t key) {
  if (key == kKeyRubout) return kKeyBackspace;
  if (key == kKeyBackspace || key == kKeyEnter) return key;
  return key >= 0x20 && key < kKeyScan ? key : 0;
}

void Idle(bool &shown) {
  if (!shown) {
    FlushLocalScreen();
    shown = true;
  }
  timeslice();
}

void DrawSplitScreen() {
  TDPutch(12);
  // Today's terminals take a form feed for a line feed: a host's caller is cleared by the
  // sequence too. (A caller on a COM port gets the bytes of old.)
  if (HostCallerActive()) TDCommPuts("\033[2J\033[H");
  TDGotoXY(1, kDividerRow);
  TDSetColor(14, 0);
  for (int i = 0; i < 80; ++i) TDPutch(205);
  TDGotoXY(33, kDividerRow);
  TDPutch('[');
  TDSetColor(10, 0);
  TDPuts(" Chat Mode ");
  TDSetColor(14, 0);
  TDPutch(']');
  TDGotoXY(1, 1);
  TDSetColor(kSysopColour, 0);
}

// The colour and cursor change only when the other side typed last.
void Select(SplitScreen &split, const Typist &typist) {
  if (split.colour_set == typist.colour) return;
  TDSetColor(typist.colour, 0);
  TDGotoXY(typist.column, typist.row);
  split.colour_set = typist.colour;
}

void NewLine(Typist &typist) {
  ++typist.row;
  typist.column = 1;
  if (typist.row > typist.last_row) {
    ChatScrollHalf(typist.colour);
    typist.row = typist.scroll_row;
  }
  TDGotoXY(typist.column, typist.row);
}

void WrapWord(SplitScreen &split, Typist &typist, int16_t key) {
  UISave(typist.row, 1, typist.row, 80, scrollbuffer);
  memset(split.line, 0, sizeof split.line);
  for (int column = 1; column <= 79; ++column) {
    split.line[column - 1] = static_cast<char>(scrollbuffer[(column - 1) * 2]);
  }
  ChatWrapWord(split.line, split.word, key);
  NewLine(typist);
  TDGotoXY(1, typist.row);
  TDPuts(split.word);
  typist.column = static_cast<int16_t>(strlen(split.word) + 1);
}

void Type(SplitScreen &split, Typist &typist, int16_t key) {
  if (key == kKeyEnter || (key == ' ' && typist.column == 79)) {
    NewLine(typist);
  } else if (key == kKeyBackspace) {
    if (typist.column > 1) {
      TDPuts("\b \b");
      --typist.column;
    }
  } else if (typist.column != 80) {
    TDPutch(key);
    ++typist.column;
  } else {
    WrapWord(split, typist, key);
  }
}

void SplitScreenChat() {
  SplitScreen split;
  DrawSplitScreen();
  bool shown = false;
  for (;;) {
    if (UIKeyPressed()) {
      int16_t key = TDGetch();
      if (key != kKeyEsc) key = ChatKey(key);
      if (key == 0) continue;
      Select(split, split.sysop);
      if (key == kKeyEsc) return;
      Type(split, split.sysop, key);
      shown = false;
    } else if (CallerKeyWaiting()) {
      int16_t key = ChatKey(ReadKey());  // the caller's Esc ends nothing
      if (key == 0) continue;
      Select(split, split.caller);
      Type(split, split.caller, key);
      shown = false;
    } else {
      Idle(shown);
    }
  }
}

void RepaintWithColours() {
  int16_t last = 0;
  for (int row = 1; row <= 23; ++row) {
    int columns = row == 23 ? kLastRepaintColumn : 80;
    for (int column = 1; column <= columns; ++column) {
      int16_t attribute = chatbuffer[Frame::Offset(row, column) + 1];
      if (attribute != last) {
        char sequence[16];
        TDPuts(ibmtoansi(attribute, sequence));
        last = attribute;
      }
      TDPutch(CellCharacter(chatbuffer, row, column));
    }
  }
}

// Line chat keys common to both sides; false for a key the side handles itself.
bool LineKey(int16_t key) {
  switch (key) {
    case kKeyBackspace:
      TDPuts("\b \b");
      return true;
    case kKeyEnter:
      TDPrintf("\n\n");
      return true;
    case ' ':
      TDPutch(' ');
      return true;
    default:
      return false;
  }
}

void LineChat() {
  TDPrintf("\nChat mode entered..........\n");
  bool shown = false;
  for (;;) {
    if (TDBaudRate != 0 && !TDCommIsCarrier()) std::exit(0);
    bool typed = false;
    if (UIKeyPressed()) {
      int16_t key = TDGetch();
      if (key == kKeyEsc) return;
      key = ChatKey(key);
      if (key != 0 && !LineKey(key)) ChatWrapPutch(key);
      typed = true;
    }
    if (CallerKeyWaiting()) {
      int16_t key = ChatKey(ReadKey());  // the caller's Esc ends nothing
      if (key != 0 && !LineKey(key)) ChatWrapPutch(key);
      typed = true;
    }
    if (typed) {
      shown = false;
    } else {
      Idle(shown);
    }
  }
}

void RepaintUpTo(int16_t cursor_row, int16_t cursor_column) {
  for (int row = 1; row <= 23; ++row) {
    int columns = row == 23 ? kLastRepaintColumn : 80;
    for (int column = 1; column <= columns; ++column) {
      TDPutch(CellCharacter(chatbuffer, row, column));
      if (row == cursor_row && column == cursor_column) {
        TDPuts("\b \b");
        return;
      }
    }
  }
  TDPuts("\b \b");
}
}  // namespace

void ChatWrapWord(char *line, char *word, int16_t character) {
  word[0] = '\0';
  if (character == ' ') return;
  int space = -1;
  for (int i = static_cast<int>(strlen(line)) - 1; i >= 0; --i) {
    if (line[i] == ' ') {
      space = i;
      break;
    }
  }
  if (space < 0) {
    TDPrintf("\n");
  } else {
    // The erasing runs over the empty 80th position too, so it ends on the space.
    for (int i = space + 1; i < 80; ++i) {
      TDPuts("\b \b");
      StrChar(word, static_cast<uint8_t>(line[i]));
    }
    line[space + 1] = '\0';
  }
  StrChar(word, character);
}

void ChatScrollHalf(int16_t colour) {
  int16_t first_row = colour == kSysopColour ? 1 : 12;
  UISave(first_row + 6, 1, first_row + 9, 80, scrollbuffer);
  TDGotoXY(1, first_row);
  for (int i = 0; i < 10; ++i) TDPuts("\033[K\n");
  TDGotoXY(1, first_row);
  TDSetColor(colour, 0);
  // Characters only; each row's 80th character wraps the cursor onto the next row.
  for (int i = 0; i < 320; ++i) TDPutch(scrollbuffer[i * 2]);
}

void ChatWrapPutch(int16_t character) {
  if (UICursorColumn() != 80) {
    TDPutch(character);
    return;
  }
  int16_t row = UICursorRow();
  UISave(row, 1, row, 80, scrollbuffer);
  int space = 0;
  for (int column = 79; column >= 2; --column) {  // a space in column 1 starts no word
    if (CellCharacter(scrollbuffer, 1, column) == ' ') {
      space = column;
      break;
    }
  }
  if (space != 0) {
    for (int i = 0; i < 79 - space; ++i) TDPuts("\b \b");
    TDPrintf(" \n");
    for (int column = space + 1; column <= 79; ++column) {
      TDPutch(CellCharacter(scrollbuffer, 1, column));
    }
  }
  TDPutch(character);
}

void ChatMode() {
  ChatRunning = 1;
  int16_t column = UICursorColumn();
  int16_t row = UICursorRow();
  int16_t foreground = TDGetForeground();
  int16_t background = TDGetBackground();
  UISave(1, 1, 25, 80, chatbuffer);

  if (TDAnsiColor) {
    SplitScreenChat();
    ChatRunning = 0;
    TDSetColor(foreground, background);
    TDClrScr();
    // The PC's ANSI driver homes the cursor on a clear; terminals of the VT100 line leave
    // it where it was, so the repaint would start at the sysop's last position.
    TDGotoXY(1, 1);
    RepaintWithColours();
    TDSetColor(foreground, background);
    TDPuts(" \b");
    TDGotoXY(column, row);
  } else {
    LineChat();
    ChatRunning = 0;
    TDPrintf("\nChat mode ended..........\n");
    FlushLocalScreen();
    Clock().DelayMs(1000);
    TDClrScr();
    RepaintUpTo(row, column);
  }
}
