// The scanner's application-wide state: the screen the loop runs next, the user being
// browsed, the two report streams and the search in force.
// The screen loop that reads ScreenState is in app/driver.h; the menu that sets the
// criteria in app/menu.h; the matching that reads them in app/match.h.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/criteria.h"

// The program's title, on row 1 of every full screen and on the sysop's status line.
inline constexpr char ProgramTitle[] = "Fernwick-11.0";

enum : uint8_t {
  ScreenQuit = 0,
  ScreenSearchMenu = 1,
  ScreenDumpUser = 2,
  ScreenEditUser = 3,
  ScreenSearchBackward = 4,
  ScreenSearchForward = 5,
};

extern uint8_t ScreenState;
// The user number being browsed, 0 before the first user. Signed 16-bit like the record
// numbers the rest of the program passes around, so scans stop at 32767 (app/match.cpp).
extern int16_t CurrentUser;

// A report stream, the name it was opened under (for the write-error message), and
// whether this door made the file (then a report that cannot be written is removed).
struct ReportStream {
  FILE *file = nullptr;
  char name[128] = {};
  bool created = false;
};
extern ReportStream ReportFile;  // the matched-user report, opened from the menu's D
extern ReportStream OutputFile;  // the editor's output file, opened by its O key

// The search the menu set last, which the scans and the editor's next and previous keys
// follow until the menu is used again.
extern Search ActiveSearch;
