// The editing tests' BBS on top of the scanner's bench: three users in USERS.DAT and
// both name indexes, 20 file areas and 4 conferences (some private), SYSDAT1.DAT with a
// sysop and a daily limit, the DISPLAY directory, record locks in use, and the
// validation settings at their defaults.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/users.h"
#include "tests/unit/app/app_fixture.h"

class EditingTest : public AppTest {
 protected:
  EditingTest();
  ~EditingTest() override;

  USERSDATA FileUser(int number);  // the record as it stands in USERS.DAT
  void PutFileUser(int number, const USERSDATA &user);
  std::string FileBytes(const std::string &relative);
  // The temporary usergram files in DISPLAY (*.$$$), their names in order.
  std::vector<std::string> UsergramTemporaries();
  // The user number the index holds for name, 0 when it has none.
  int32_t IndexedUser(int which, const std::string &name);

  std::vector<USERSDATA> users;  // as written at the start
};
