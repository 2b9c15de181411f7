// The user files' write rules, matrix record numbers and opens (see users.h).
#include "bbsdata/users.h"

#include <cstring>

void TBApplyWriteRule(USERSDATA &record) {
  ZeroBits(record.Flags, 10, 10);
  memset(record.Reserved468, 0, sizeof record.Reserved468);
}

void TBApplyWriteRule(USERSSUPMESSAGES &record) { ZeroBits(record.Flags, 2, 1); }

void TBApplyWriteRule(USERSSUPFILES &record) { ZeroBits(record.Flags, 1, 1); }

int32_t TBUsersSpmRecord(uint16_t user, int16_t conference, int16_t conferences) {
  return static_cast<int32_t>(conferences) * (static_cast<int32_t>(user) - 1) + conference;
}

int32_t TBUsersSpfRecord(uint16_t user, int16_t area, int16_t areas) {
  return static_cast<int32_t>(areas) * (static_cast<int32_t>(user) - 1) + area;
}

namespace {
template <typename File>
void OpenIn(File &file, const char *relative) {
  char path[81];
  TBMakePathName(path, TBNode1sMainDirectory, relative);
  if (path[0] == '\0') {  // too long: reported already, and no file has an empty name
    file.Close();
    return;
  }
  file.DATAFILE<decltype(file.Data)>::Open(path);
}
}  // namespace

void USERS_DAT::Open() { OpenIn(*this, "MWORK\\USERS.DAT"); }
void USERS_SPM::Open() { OpenIn(*this, "MWORK\\USERS.SPM"); }
void USERS_SPF::Open() { OpenIn(*this, "MWORK\\USERS.SPF"); }
