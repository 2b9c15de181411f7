// The scans and the matching (see match.h). CurrentUser is 16-bit, so a forward scan
// treats user 32767 as the last one and says on the status row that the users above it
// cannot be reached (and waits for a key so the note is read before the menu clears the
// screen); stepping past it would wrap to a negative number and never end.
#include "app/match.h"

#include <cstring>

#include "app/state.h"
#include "app/text.h"
#include "bbsdata/initialize.h"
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

// Field starts with the pattern: a byte comparison of the pattern's length, which never
// reaches past the field.
bool StartsWith(const char *field, size_t field_size, const char *pattern) {
  size_t n = strlen(pattern);
  return n <= field_size && memcmp(field, pattern, n) == 0;
}

// The name test: the bounded, upper-cased copy contains the pattern (when anywhere is
// set) or starts with it.
bool TextMatches(const char *field, size_t field_size, size_t copy_size) {
  CopyField(WorkBuffer, copy_size, field, field_size);
  UpperCaseInPlace(WorkBuffer);
  if (SearchAnywhere && strstr(WorkBuffer, SearchPattern) != nullptr) return true;
  return strncmp(WorkBuffer, SearchPattern, strlen(SearchPattern)) == 0;
}

#define FIELD(f) TBUsers_Dat.Data.f, sizeof TBUsers_Dat.Data.f

bool SpmFlag(int bit) {
  int32_t record = UsersSpmRecord(static_cast<uint16_t>(CurrentUser), SearchNumber, TBNumberOfMessageAreas);
  // Out of reach, the buffer would still hold the user before's record.
  if (!RecordInReach(record, sizeof(USERSSUPMESSAGES))) return false;
  TBUsers_Spm.Read(record);
  return GetBit(TBUsers_Spm.Data.Flags, bit);
}

uint8_t Scan(int step) {
  uint8_t result = ScreenSearchMenu;
  MatchedForDump = 0;
  int k = 0;
  char left = status_left ? ShownSpinner() : 0;
  status_left = false;
  if (!left) {
    TDGotoXY(1, 23);
    TDSetColor(kStatusColour, 0);
    TDPuts(kStatus);
  }
  bool beyond_reach = false;
  for (;;) {
    if (step > 0) {
      int32_t length = TBUsers_Dat.Length();
      if (CurrentUser >= length) break;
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
    if (MatchUser()) {
      result = ReportFile.file != nullptr ? ScreenDumpUser : ScreenEditUser;
      if (result == ScreenDumpUser) MatchedForDump = CurrentUser;
      break;
    }
  }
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

bool MatchUser() {
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  const USERSDATA &user = TBUsers_Dat.Data;
  switch (SearchType) {
    case SearchByNameOrAlias:
      return TextMatches(FIELD(Name), 60) || TextMatches(FIELD(Alias), 60);
    case SearchByPassword:
      CopyField(WorkBuffer, 60, FIELD(Password));
      UpperCaseInPlace(WorkBuffer);
      return strstr(WorkBuffer, SearchPattern) != nullptr;
    case SearchByPhone:
      return StartsWith(FIELD(PhoneNumber), SearchPattern);
    case SearchByAddress:
      return TextMatches(FIELD(Address1), 40) || TextMatches(FIELD(Address2), 40) || TextMatches(FIELD(City), 30) ||
             TextMatches(FIELD(State), 30) || TextMatches(FIELD(Country), 30) || TextMatches(FIELD(ZipCode), 10);
    case SearchByBirthDate:
      return StartsWith(FIELD(Birthday), SearchPattern);
    case SearchByLevel:
      if (LevelCompare == 0) return user.SecurityLevel == SearchNumber;
      if (LevelCompare > 0) return user.SecurityLevel >= SearchNumber;
      return user.SecurityLevel <= SearchNumber;
    case SearchByExpireDate:
      return StartsWith(FIELD(ExpireDate), SearchPattern);
    case SearchByConferenceAccess:
      return SpmFlag(SPM_PrivateAccess);
    case SearchByCoSysop:
      return SpmFlag(SPM_CoSysop);
    case SearchByFileAreaAccess: {
      TBUsers_Spf.Read(UsersSpfRecord(static_cast<uint16_t>(CurrentUser), SearchNumber, TBNumberOfFileAreas));
      return GetBit(TBUsers_Spf.Data.Flags, SPF_Access);
    }
    case SearchAll:
      return true;
  }
  return false;
}

uint8_t SearchForward() { return Scan(+1); }
uint8_t SearchBackward() { return Scan(-1); }
