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
#include "door/input.h"
#include "door/output.h"

int16_t MatchedForDump = 0;

namespace {
constexpr char kSpinner[] = "\\|/-";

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
  TDGotoXY(1, 23);
  TDSetColor(3, 0);
  TDPuts("Searching... ");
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
    TDPutch('\b');
    TDPutch(kSpinner[k]);
    k = (k + 1) % 4;
    CurrentUser = static_cast<int16_t>(CurrentUser + step);
    if (MatchUser()) {
      result = ReportFile.file != nullptr ? ScreenDumpUser : ScreenEditUser;
      if (result == ScreenDumpUser) MatchedForDump = CurrentUser;
      break;
    }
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
