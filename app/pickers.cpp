// PickConference and PickFileArea: one paging picker over MCONF.DAT or FAREA.DAT (see
// pickers.h). The file is opened, read and closed once per entry considered, so a name
// another node changes meanwhile shows as it now stands.
#include "app/pickers.h"

#include <string>

#include "app/prompts.h"
#include "app/state.h"
#include "app/text.h"
#include "app/title.h"
#include "bbsdata/farea.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "door/output.h"
#include "door/screen_text.h"
#include "platform/ascii.h"

namespace {
// One entry of the picked file: its name (at most 30 columns shown) and private flag.
struct PickEntry {
  char name[31];
  bool is_private;
};

// The name and flag are taken from the table's Data buffer after the close; entry holds its own
// copy, which the next read can't change.
void ReadConference(int16_t number, PickEntry &entry) {
  TBMconf_Dat.Open();
  TBMconf_Dat.Read(number);
  TBMconf_Dat.Close();
  CopyForScreen(entry.name, sizeof entry.name, TBMconf_Dat.Data.Name, sizeof TBMconf_Dat.Data.Name);
  entry.is_private = (TBMconf_Dat.Data.Flags[0] & kMconfPrivate) != 0;
}

void ReadFileArea(int16_t number, PickEntry &entry) {
  TBFarea_Dat.Open();
  TBFarea_Dat.Read(number);
  TBFarea_Dat.Close();
  CopyForScreen(entry.name, sizeof entry.name, TBFarea_Dat.Data.Name, sizeof TBFarea_Dat.Data.Name);
  entry.is_private = (TBFarea_Dat.Data.Flags & kFareaPrivate) != 0;
}

// Draws one page per turn of the outer loop, then asks. True is returned only with number between
// 1 and count; Q, or an empty answer when there has been no further page, returns false.
bool Pick(const char *label, int16_t &number, bool private_only, int16_t count, void (*read)(int16_t, PickEntry &)) {
  bool more = false;
  int next = 1;
  for (;;) {
    ShowTitle();
    int column = 1;
    int row = 3;
    // Kept so that a typing mistake or a number out of range draws the same page again instead of
    // moving on.
    const int page_start = next;
    while (next <= count) {
      PickEntry entry;
      read(static_cast<int16_t>(next), entry);
      // A skipped entry takes no place on the screen but keeps its number, so the numbers shown
      // can have gaps and a page can span more than 34 of them.
      if (private_only && !entry.is_private) {
        ++next;
        continue;
      }
      TDGotoXY(column, row);
      TDSetColor(13, 0);
      TDPrintf("%4d", next);
      TDSetColor(15, 0);
      TDPuts(": ");
      TDSetColor(14, 0);
      TDPrintf("%-30.30s", entry.name);
      // Row 19 ends a column: the left one continues at column 41, row 3, while the right one ends
      // the page.
      if (row == 19) {
        if (column == 41) {
          more = true;
          break;
        }
        column = 41;
        row = 3;
      } else {
        ++row;
      }
      ++next;
    }
    std::string prompt = std::string(label) + " Number" + (more ? ", [Enter]=Next Page" : "") + ", [Q]=Quit";
    // Room for four characters and the NUL, as wide as the numbers shown; the largest, 9999, fits
    // the 16-bit number.
    char typed[5];
    if (PromptString(prompt.c_str(), sizeof typed, typed)) {
      // Tested before NumberTyped, which would answer the Q with its "Not a number" message.
      if (UpperCaseAscii(typed[0]) == 'Q') return false;
      if (!NumberTyped(typed)) {
        next = page_start;
        continue;
      }
      number = static_cast<int16_t>(DecimalValue(typed));
      if (number >= 1 && number <= count) return true;
      next = page_start;
    } else {
      if (!more) return false;
      // The last page leaves next at count + 1, so Enter wraps to entry 1. It can do so there
      // because more stays true once a page has filled.
      if (next > count) next = 1;
    }
  }
}
}  // namespace

bool PickConference(const char *label, int16_t &number, bool private_only) {
  return Pick(label, number, private_only, TBNumberOfMessageAreas, ReadConference);
}

bool PickFileArea(const char *label, int16_t &number, bool private_only) {
  return Pick(label, number, private_only, TBNumberOfFileAreas, ReadFileArea);
}
