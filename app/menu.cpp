// SearchMenu (see menu.h): its lines, keys and key prompt from one table. Entering the
// menu closes both report streams, so a report holds the matches of one search; the
// criteria keep their values between visits.
#include "app/menu.h"

#include <iterator>
#include <string>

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
    ReadKey();
    return ScreenSearchMenu;
  }
  if (CurrentUser > users) CurrentUser = static_cast<int16_t>(users);
  SearchType = SearchAll;
  return ReportFile.file != nullptr ? ScreenDumpUser : ScreenEditUser;
}
// Searches: the criterion asked for, then the scan forwards; a cancelled question stays
// in the menu.
template <uint8_t type>
uint8_t Searching(bool asked) {
  if (!asked) return ScreenSearchMenu;
  SearchType = type;
  return ScreenSearchForward;
}

uint8_t Dump() {
  OpenReportFile(ReportFile);
  return ScreenSearchMenu;
}

uint8_t Quit() {
  TDGotoXY(37, 17);
  TDSetColor(9, 0);
  TDPuts("Later :)");
  return ScreenQuit;
}

// The menu's lines, keys and what each key does, in the order shown; the key prompt
// lists the keys in the same order.
struct MenuItem {
  int row;
  int key;
  const char *caption;
  uint8_t (*choose)();  // the next screen, ScreenSearchMenu to stay
};

constexpr MenuItem kMenu[] = {
    {3, 'N', "Search by Name or Alias",
     [] { return Searching<SearchByNameOrAlias>(AskPattern("Name/Alias", 60, "Anywhere In Name/Alias")); }},
    {4, 'P', "Search by Password", [] { return Searching<SearchByPassword>(AskPattern("Password", 15, nullptr)); }},
    {5, '#', "Search by Phone Number",
     [] { return Searching<SearchByPhone>(PromptMasked("Phone Number", "999-999-9999", SearchPattern)); }},
    {6, '@', "Search by Address",
     [] { return Searching<SearchByAddress>(AskPattern("Address", 40, "Anywhere In Address")); }},
    {7, 'S', "Search by Security Level",
     [] {
       return Searching<SearchByLevel>(PromptLevel("Security Level (xx, or <xx, or >xx)", SearchNumber, LevelCompare));
     }},
    {8, 'B', "Search by Birth Date",
     [] { return Searching<SearchByBirthDate>(PromptMasked("Birth Date", "99/99/99", SearchPattern)); }},
    {9, 'E', "Search by Expiration Date",
     [] { return Searching<SearchByExpireDate>(PromptMasked("Expiratation Date", "99/99/99", SearchPattern)); }},
    {10, 'M', "Search by Access to Private Conference",
     [] { return Searching<SearchByConferenceAccess>(PickConference("Private Conference", SearchNumber, true)); }},
    {11, 'C', "Search for Co-Sysop to Conference",
     [] { return Searching<SearchByCoSysop>(PickConference("Conference", SearchNumber, false)); }},
    {12, 'F', "Search by Access to Private File Area",
     [] { return Searching<SearchByFileAreaAccess>(PickFileArea("Private File Area", SearchNumber, true)); }},
    {13, 'U', "Select by User Number", SelectUser},
    {14, 'D', "Dump Matched Users", Dump},
    {16, 'Q', "Quit", Quit},
};

void DrawMenu() {
  ShowTitle();
  for (const MenuItem &item : kMenu) {
    if (item.key == 'D' && ReportFile.file != nullptr) {
      ShowStringField(23, item.row, item.key, item.caption, 80, ReportFile.name);
    } else {
      ShowLabel(23, item.row, item.key, item.caption);
    }
    TDPuts("\b\b ");
  }
  TDGotoXY(1, 22);
  TDPrintf("%80s", "");
  TDSetColor(10, 0);
  TDGotoXY(1, 22);
  // "Press a key [N,P,...,D, or Q]: " from the table.
  const size_t last = std::size(kMenu) - 1;
  std::string prompt = "Press a key [";
  for (size_t i = 0; i < last; ++i) (prompt += static_cast<char>(kMenu[i].key)) += ',';
  ((prompt += " or ") += static_cast<char>(kMenu[last].key)) += "]: ";
  TDPuts(prompt.c_str());
}
}  // namespace

uint8_t SearchMenu() {
  CloseReportFile(ReportFile);
  CloseReportFile(OutputFile);
  for (;;) {
    DrawMenu();
    CurrentUser = 0;
    int key = UpperCaseAscii(ReadKey());
    for (const MenuItem &item : kMenu) {
      if (item.key != key) continue;
      uint8_t next = item.choose();
      if (next != ScreenSearchMenu) return next;
      break;
    }
  }
}
