// SearchMenu (see menu.h): its lines, keys and key prompt from the criteria table and its
// own items. Entering the
// menu closes both report streams, so a report holds the matches of one search; the
// criteria keep their values between visits.
#include "app/menu.h"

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
// A criterion's value asked into the search; false when a question was cancelled (what
// was typed before it stays, as the search is only followed once its type is set).
bool AskValue(const SearchCriterion &criterion, Search &search) {
  switch (criterion.ask) {
    case CriterionAsk::Text:
      if (!PromptString(criterion.label, criterion.prompt_size, search.pattern)) return false;
      if (criterion.anywhere != nullptr && !PromptYesNo(criterion.anywhere, search.anywhere)) return false;
      UpperCaseInPlace(search.pattern);
      return true;
    case CriterionAsk::Masked:
      return PromptMasked(criterion.label, criterion.mask, search.pattern);
    case CriterionAsk::Level:
      return PromptLevel(criterion.label, search.number, search.compare);
    case CriterionAsk::Conference:
      return PickConference(criterion.label, search.number, criterion.private_only);
    case CriterionAsk::FileArea:
      return PickFileArea(criterion.label, search.number, criterion.private_only);
  }
  return false;
}

// Select by user number. An empty USERS.DAT has no user to show: that is said on the
// prompt row and the menu stays.
uint8_t SelectUser() {
  if (!PromptInt("the user number", CurrentUser) || CurrentUser < 1) {
    CurrentUser = 0;
    return ScreenSearchMenu;
  }
  FollowReplacedUserFiles();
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
  ActiveSearch.type = SearchAll;
  return ReportFile.file != nullptr ? ScreenDumpUser : ScreenEditUser;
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

// The menu's lines: the criteria from row 3, then its own keys below them (a row's
// distance from the last criterion's); the key prompt lists the keys in the same order.
constexpr int kFirstRow = 3;
struct MenuItem {
  int rows_below;
  int key;
  const char *caption;
  uint8_t (*choose)();  // the next screen, ScreenSearchMenu to stay
};
constexpr MenuItem kOwnItems[] = {
    {1, 'U', "Select by User Number", SelectUser},
    {2, 'D', "Dump Matched Users", Dump},
    {4, 'Q', "Quit", Quit},
};

// Each line with its row, key and caption, in the order shown.
template <typename Visit>
void ForEachLine(Visit visit) {
  int row = kFirstRow;
  for (const SearchCriterion &c : SearchCriteria) visit(row++, c.key, c.caption);
  for (const MenuItem &item : kOwnItems) visit(row - 1 + item.rows_below, item.key, item.caption);
}

void DrawMenu() {
  ShowTitle();
  ForEachLine([](int row, int key, const char *caption) {
    if (key == 'D' && ReportFile.file != nullptr) {
      ShowStringField(23, row, key, caption, 80, ReportFile.name);
    } else {
      ShowLabel(23, row, key, caption);
    }
    TDPuts("\b\b ");
  });
  TDGotoXY(1, 22);
  TDPrintf("%80s", "");
  TDSetColor(10, 0);
  TDGotoXY(1, 22);
  // "Press a key [N,P,...,D, or Q]: " from the lines.
  std::string keys;
  ForEachLine([&keys](int, int key, const char *) { (keys += static_cast<char>(key)) += ','; });
  keys.pop_back();
  keys.insert(keys.size() - 1, " or ");
  TDPuts(("Press a key [" + keys + "]: ").c_str());
}

// What the key does: asks a criterion's value and scans forwards, or one of the menu's
// own items; ScreenSearchMenu for an unknown key or a cancelled question.
uint8_t Choose(int key) {
  for (const SearchCriterion &c : SearchCriteria) {
    if (c.key != key) continue;
    if (!AskValue(c, ActiveSearch)) return ScreenSearchMenu;
    ActiveSearch.type = c.type;
    return ScreenSearchForward;
  }
  for (const MenuItem &item : kOwnItems) {
    if (item.key == key) return item.choose();
  }
  return ScreenSearchMenu;
}
}  // namespace

uint8_t SearchMenu() {
  CloseReportFile(ReportFile);
  CloseReportFile(OutputFile);
  for (;;) {
    DrawMenu();
    CurrentUser = 0;
    uint8_t next = Choose(UpperCaseAscii(ReadKey()));
    if (next != ScreenSearchMenu) return next;
  }
}
