// SearchMenu (see menu.h). Entering the menu closes both report streams, so a report
// holds the matches of one search; the criteria keep their values between visits.
#include "app/menu.h"

#include "app/pickers.h"
#include "app/prompts.h"
#include "app/report.h"
#include "app/state.h"
#include "app/text.h"
#include "app/title.h"
#include "app/widgets.h"
#include "bbsdata/users.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/ascii.h"

namespace {
struct MenuLine {
  int row;
  int key;
  const char *caption;
};

constexpr MenuLine MenuLines[] = {
    {3, 'N', "Search by Name or Alias"},
    {4, 'P', "Search by Password"},
    {5, '#', "Search by Phone Number"},
    {6, '@', "Search by Address"},
    {7, 'S', "Search by Security Level"},
    {8, 'B', "Search by Birth Date"},
    {9, 'E', "Search by Expiration Date"},
    {10, 'M', "Search by Access to Private Conference"},
    {11, 'C', "Search for Co-Sysop to Conference"},
    {12, 'F', "Search by Access to Private File Area"},
    {13, 'U', "Select by User Number"},
    {14, 'D', "Dump Matched Users"},
    {16, 'Q', "Quit"},
};

void DrawMenu() {
  ShowTitle();
  for (const MenuLine &line : MenuLines) {
    if (line.key == 'D' && ReportFile.file != nullptr) {
      ShowStringField(23, line.row, line.key, line.caption, 80, WorkBuffer);
    } else {
      ShowLabel(23, line.row, line.key, line.caption);
    }
    TDPuts("\b\b ");
  }
  TDGotoXY(1, 22);
  TDPrintf("%80s", "");
  TDSetColor(10, 0);
  TDGotoXY(1, 22);
  TDPuts("Press a key [N,P,#,@,S,B,E,M,C,F,U,D, or Q]: ");
}

// A text search: the pattern, then the Anywhere question when one is given.
bool AskPattern(const char *label, int size, const char *anywhere) {
  if (!PromptString(label, size, SearchPattern)) return false;
  if (anywhere != nullptr && !PromptYesNo(anywhere, SearchAnywhere)) return false;
  UpperCaseInPlace(SearchPattern);
  return true;
}

// Select by user number. An empty USERS.DAT has no user to show: that is said on the
// prompt row and the menu stays.
uint8_t SelectUser() {
  if (!PromptInt("the user number", CurrentUser) || CurrentUser < 1) {
    CurrentUser = 0;
    return ScreenSearchMenu;
  }
  int32_t users = TBUsers_Dat.Length();
  if (users < 1) {
    CurrentUser = 0;
    TDSetColor(12, 0);
    ClearPromptRow();
    TDPuts("There are no users in USERS.DAT; press a key: ");
    TDGetch();
    return ScreenSearchMenu;
  }
  if (CurrentUser > users) CurrentUser = static_cast<int16_t>(users);
  SearchType = SearchAll;
  return ReportFile.file != nullptr ? ScreenDumpUser : ScreenEditUser;
}
}  // namespace

uint8_t SearchMenu() {
  CloseReportFile(ReportFile);
  CloseReportFile(OutputFile);
  for (;;) {
    DrawMenu();
    CurrentUser = 0;
    int key = UpperCaseAscii(TDGetch());
    switch (key) {
      case 'N':
        if (!AskPattern("Name/Alias", 60, "Anywhere In Name/Alias")) break;
        SearchType = SearchByNameOrAlias;
        return ScreenSearchForward;
      case 'P':
        if (!AskPattern("Password", 15, nullptr)) break;
        SearchType = SearchByPassword;
        return ScreenSearchForward;
      case '#':
        if (!PromptMasked("Phone Number", "999-999-9999", SearchPattern)) break;
        SearchType = SearchByPhone;
        return ScreenSearchForward;
      case '@':
        if (!AskPattern("Address", 40, "Anywhere In Address")) break;
        SearchType = SearchByAddress;
        return ScreenSearchForward;
      case 'S':
        if (!PromptLevel("Security Level (xx, or <xx, or >xx)", SearchNumber, LevelCompare)) break;
        SearchType = SearchByLevel;
        return ScreenSearchForward;
      case 'B':
        if (!PromptMasked("Birth Date", "99/99/99", SearchPattern)) break;
        SearchType = SearchByBirthDate;
        return ScreenSearchForward;
      case 'E':
        if (!PromptMasked("Expiratation Date", "99/99/99", SearchPattern)) break;
        SearchType = SearchByExpireDate;
        return ScreenSearchForward;
      case 'M':
        if (!PickConference("Private Conference", SearchNumber, true)) break;
        SearchType = SearchByConferenceAccess;
        return ScreenSearchForward;
      case 'C':
        if (!PickConference("Conference", SearchNumber, false)) break;
        SearchType = SearchByCoSysop;
        return ScreenSearchForward;
      case 'F':
        if (!PickFileArea("Private File Area", SearchNumber, true)) break;
        SearchType = SearchByFileAreaAccess;
        return ScreenSearchForward;
      case 'U': {
        uint8_t next = SelectUser();
        if (next != ScreenSearchMenu) return next;
        break;
      }
      case 'D':
        OpenReportFile(ReportFile);
        break;
      case 'Q':
        TDGotoXY(37, 17);
        TDSetColor(9, 0);
        TDPuts("Later :)");
        return ScreenQuit;
    }
  }
}
