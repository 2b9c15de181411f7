// The scans and the matching (see match.h). CurrentUser is 16-bit, so a forward scan
// treats user 32767 as the last one and says on the status row that the users above it
// cannot be reached (and waits for a key so the note is read before the menu clears the
// screen); stepping past it would wrap to a negative number and never end.
#include "app/match.h"

#include <cstring>

#include "app/operator.h"
#include "app/state.h"
#include "bbsdata/initialize.h"
#include "bbsdata/record_chunks.h"
#include "bbsdata/users.h"
#include "door/globals.h"
#include "door/input.h"
#include "door/output.h"
#include "door/ui.h"

int16_t MatchedForDump = 0;

namespace {
constexpr char kSpinner[] = "\\|/-";
constexpr char kStatus[] = "Searching... ";
constexpr int kStatusColumns = 13;
constexpr uint8_t kStatusColour = 3;  // cyan on black

// A dump runs a scan per matching user. The status text a scan that matched for the dump
// leaves on row 23 is still what the next one would draw, so it is drawn once for the
// whole dump, and erased when the dump's last scan ends: every screen, the caller's too,
// ends as it did, without the status being written and erased for each dumped user.
bool status_left = false;

RecordChunks<USERSDATA> &UserChunks() {
  static RecordChunks<USERSDATA> chunks(TBUsers_Dat);
  return chunks;
}
int passes = 0;               // UserPass objects alive
bool pass_forward = true;     // the direction of the one alive
bool dump_continues = false;  // the last scan matched for the dump: the next one goes on

// The spinner character row 23 shows after the status text, in its colour, with the
// cursor just after it and the colour still set: what drawing the status and turning the
// spinner leaves; 0 when it shows anything else. Only on an ANSI screen, where the text
// is drawn at its place.
char ShownSpinner() {
  if (!TDAnsiColor || UICursorRow() != 23 || UICursorColumn() != kStatusColumns + 1) return 0;
  if (UIFore != kStatusColour || UIBack != 0) return 0;
  const uint8_t *cell = LocalScreen().video + Frame::Offset(23, 1);
  for (int i = 0; i < kStatusColumns - 1; ++i, cell += 2)
    if (cell[0] != static_cast<uint8_t>(kStatus[i]) || cell[1] != kStatusColour) return 0;
  bool spinner = cell[0] != 0 && strchr(kSpinner, cell[0]) != nullptr;
  return spinner && cell[1] == kStatusColour ? static_cast<char>(cell[0]) : 0;
}

uint8_t Scan(int step) {
  uint8_t result = ScreenSearchMenu;
  MatchedForDump = 0;
  // Where the search starts; a dump's next scan goes on with the same search (and the same
  // chunk of records), not a new one: asking the paths for each dumped user would cost
  // more than reading them.
  if (!dump_continues) FollowReplacedUserFiles();
  int k = 0;
  char left = status_left ? ShownSpinner() : 0;
  status_left = false;
  if (!left) {
    TDGotoXY(1, 23);
    TDSetColor(kStatusColour, 0);
    TDPuts(kStatus);
  }
  bool beyond_reach = false;
  UserPass pass(step > 0, dump_continues);
  dump_continues = false;
  for (;;) {
    if (step > 0) {
      if (CurrentUser >= pass.Length(CurrentUser + 1)) break;
      if (CurrentUser >= HighestReachableUser) {
        beyond_reach = true;
        break;
      }
    } else if (CurrentUser <= 1) {
      break;
    }
    if (left != kSpinner[k]) {
      LocalTextBatch batch;
      TDPutch('\b');
      TDPutch(kSpinner[k]);
    }
    left = 0;
    k = (k + 1) % 4;
    CurrentUser = static_cast<int16_t>(CurrentUser + step);
    if (MatchUser(ActiveSearch, CurrentUser)) {
      result = ReportFile.file != nullptr ? ScreenDumpUser : ScreenEditUser;
      if (result == ScreenDumpUser) MatchedForDump = CurrentUser;
      break;
    }
  }
  dump_continues = result == ScreenDumpUser;
  if (result == ScreenDumpUser && ShownSpinner() != 0) {
    status_left = true;
    return result;
  }
  TDGotoXY(1, 23);
  TDSetColor(15, 0);
  TDPrintf("%13s", "");
  if (beyond_reach) {
    TDGotoXY(1, 23);
    TDSetColor(12, 0);
    TDPrintf("Users above %ld cannot be reached by this door; press a key: ", static_cast<long>(HighestReachableUser));
    ReadKey();
    TDGotoXY(1, 23);
    TDSetColor(15, 0);
    TDPrintf("%79s", "");
  }
  return result;
}
}  // namespace

UserPass::UserPass(bool forward, bool keep) {
  if (!keep) UserChunks().Forget();
  pass_forward = forward;
  ++passes;
}

UserPass::~UserPass() { --passes; }

int32_t UserPass::Length(int32_t next) { return UserChunks().Length(next); }

bool MatchUser(const Search &search, int16_t user) {
  if (passes > 0) UserChunks().Read(static_cast<uint16_t>(user), pass_forward);
  else TBUsers_Dat.Read(static_cast<uint16_t>(user));
  if (search.type == SearchAll) return true;
  // Matching would tell a co-sysop what a password above them holds.
  if (search.type == SearchByPassword && !TheOperator().MayChange(TBUsers_Dat.Data)) return false;
  const SearchCriterion *criterion = FindCriterion(search.type);
  return criterion != nullptr && criterion->matches(search, user, TBUsers_Dat.Data);
}

uint8_t SearchForward() { return Scan(+1); }
uint8_t SearchBackward() { return Scan(-1); }
