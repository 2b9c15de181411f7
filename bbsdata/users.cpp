// The user files' write rules, matrix record numbers and opens (see users.h).
#include "bbsdata/users.h"

#include <cstring>

void ApplyWriteRule(USERSDATA &record) {
  ZeroBits(record.Flags, UsersFirstReservedFlag, sizeof record.Flags);
  for (const UsersByteSpan &reserved : UsersReservedBytes) {
    memset(reinterpret_cast<uint8_t *>(&record) + reserved.offset, 0, reserved.size);
  }
}

// Bits 0 and 1 are carried through; the other six of the single flag byte are cleared.
void ApplyWriteRule(USERSSUPMESSAGES &record) { ZeroBits(record.Flags, 2, 1); }

void ApplyWriteRule(USERSSUPFILES &record) { ZeroBits(record.Flags, 1, 1); }

// Each user has a run of conferences consecutive records, numbered from 1: with 10 conferences,
// user 3's conference 4 is 10 * 2 + 4 = 24. A different conference count moves every user's run
// but the first.
int32_t UsersSpmRecord(uint16_t user, int16_t conference, int16_t conferences) {
  return static_cast<int32_t>(conferences) * (static_cast<int32_t>(user) - 1) + conference;
}

// The area must lie in 1..areas: with 5 areas, area 6 of user 1 gives record 6, which is user 2's
// area 1.
int32_t UsersSpfRecord(uint16_t user, int16_t area, int16_t areas) {
  return static_cast<int32_t>(areas) * (static_cast<int32_t>(user) - 1) + area;
}

void USERS_DAT::Open() {
  char path[kDosPathSize];
  DATAFILE<USERSDATA>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\USERS.DAT"));
}

void USERS_SPM::Open() {
  char path[kDosPathSize];
  DATAFILE<USERSSUPMESSAGES>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\USERS.SPM"));
}

void USERS_SPF::Open() {
  char path[kDosPathSize];
  DATAFILE<USERSSUPFILES>::Open(TBMakePathName(path, TBNode1sMainDirectory, "MWORK\\USERS.SPF"));
}

void FollowReplacedUserFiles() {
  TBUsers_Dat.FollowReplacement();
  TBUsers_Spm.FollowReplacement();
  TBUsers_Spf.FollowReplacement();
}
