// The editor's save path on its own, for the kill-point tests: user 2 of the BBS in DIR
// gets a new name, alias and level and is saved (both name indexes replaced, the record
// written under its lock); with "validate" the user is then validated as the sample
// configuration says, which saves again and posts the welcome message. Given a call
// number, the program is killed by SIGKILL at that call of the file layer; run to the
// end, it prints how many calls the save and validation made.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/config.h"
#include "app/editor.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/validate.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/users.h"
#include "platform/syscalls.h"
#include "tests/support/fake_clock.h"

namespace {
// A name that hashes as the given one does: a number, then two capitals that reach the
// hash (the hash folds letters to capitals).
std::string NameWithHome(const char *like) {
  int32_t hash = TBHashIt(like);
  for (int i = 0;; ++i) {
    std::string base = "Collider " + std::to_string(i) + " ";
    int64_t d = ((hash - static_cast<int64_t>(TBHashIt(base.c_str())) * 65536) % 65521 + 65521) % 65521;
    int c1 = static_cast<int>(d / 256), c2 = static_cast<int>(d % 256);
    if (c1 >= 'A' && c1 <= 'Z' && c2 >= 'A' && c2 <= 'Z') {
      std::string name = base + static_cast<char>(c1) + static_cast<char>(c2);
      if (TBHashIt(name.c_str()) == hash) return name;
    }
  }
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kill_save DIR setup|save|validate [CALL]\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", dir.c_str());
  bool validate = std::strcmp(argv[2], "validate") == 0;
  long long kill_at = argc > 3 ? std::atoll(argv[3]) : 0;
  // Every run posts at the same moment, so the clean run's bytes (the header's date and
  // time among them) are what each killed run is compared with, however long the runs take.
  FakeClock clock;

  // What the door has done by the time the sysop edits user 2.
  TBInitialize();
  if (std::strcmp(argv[2], "setup") == 0) {
    // User 3 renamed to a name with the home slot of user 2's name, so that the rename
    // of user 2 has an entry to move back into the slot it empties.
    TBUsers_Dat.Read(2);
    std::string name = NameWithHome(TBUsers_Dat.Data.Name);
    CurrentUser = 3;
    TBUsers_Dat.Read(CurrentUser);
    USERSDATA &third = TBUsers_Dat.Data;
    CopyField(LoadedName, sizeof LoadedName, third.Name, sizeof third.Name);
    CopyField(LoadedAlias, sizeof LoadedAlias, third.Alias, sizeof third.Alias);
    ForgetUserChanges();
    std::snprintf(third.Name, sizeof third.Name, "%s", name.c_str());
    NoteUserChange(offsetof(USERSDATA, Name), sizeof third.Name);
    SaveUser();
    return 0;
  }
  CurrentUser = 2;
  TBUsers_Dat.Read(CurrentUser);
  USERSDATA &user = TBUsers_Dat.Data;
  CopyField(LoadedName, sizeof LoadedName, user.Name, sizeof user.Name);
  CopyField(LoadedAlias, sizeof LoadedAlias, user.Alias, sizeof user.Alias);
  ForgetUserChanges();
  // The sample configuration's validation settings.
  ValidationConference = 1;
  std::snprintf(ValidationMessageFile, sizeof ValidationMessageFile, "%sWELCOME.TXT", dir.c_str());
  ValidationLevel = 30;
  ValidationUpFiles = 5;
  ValidationUpKbytes = 500;
  ValidationTime = 60;
  ValidationZap = true;

  PlatformClearFaults();
  if (kill_at > 0) PlatformKillAtCall(kill_at);
  std::snprintf(user.Name, sizeof user.Name, "Kill Point Renamed");
  NoteUserChange(offsetof(USERSDATA, Name), sizeof user.Name);
  std::snprintf(user.Alias, sizeof user.Alias, "Killjoy");
  NoteUserChange(offsetof(USERSDATA, Alias), sizeof user.Alias);
  SetUserNumber<int16_t>(offsetof(USERSDATA, SecurityLevel), 77);
  SaveUser();
  if (validate) ValidateUser(false);
  std::printf("%lld\n", static_cast<long long>(PlatformTotalCalls()));
  return 0;
}
