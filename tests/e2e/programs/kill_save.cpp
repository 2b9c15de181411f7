// What the door changes in a session, one operation per run, for the kill-point tests.
// On the sample BBS in DIR, from the files the operations before left: "save" renames
// user 2 (name, alias) and sets a level; "validate" does that and then validates the user
// as the sample configuration says, which saves again and posts the welcome message;
// "access" answers the conference questions for every conference and the access question
// for both private file areas; "usergram" sends user 2 fifteen lines over the usergram
// waiting; "report" appends every user to the report REPORT.TXT; "rename-back" gives
// user 2 its first name and alias again. "setup" and "collide" prepare (see below).
// Given a call number, the program is killed by SIGKILL at that call of the file layer;
// run to the end, it prints how many calls the operation made.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include "app/access_edit.h"
#include "app/config.h"
#include "app/driver.h"
#include "app/editor.h"
#include "app/match.h"
#include "app/report.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "app/usergram.h"
#include "app/validate.h"
#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/users.h"
#include "door/globals.h"
#include "door/ui.h"
#include "platform/console.h"
#include "platform/syscalls.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hashed_name.h"

namespace {
// A name that hashes as the given one does.
std::string NameWithHome(const char *like) { return NameWithHash("Collider", TBHashIt(like)); }

// The sysop's keys, typed ahead; the screens are not kept (the pickers draw many).
struct TypedKeys final : PlatformConsole {
  TypedKeys() { SetConsole(this); }
  ~TypedKeys() override { SetConsole(nullptr); }
  void Type(const std::string &text) { keys.insert(keys.end(), text.begin(), text.end()); }
  void Present(const Frame &) override {}
  void PresentSoon(const Frame &) override {}
  bool KeyWaiting() override { return !keys.empty(); }
  int ReadKey() override {
    if (keys.empty()) return 0;
    int key = static_cast<unsigned char>(keys.front());
    keys.pop_front();
    return key;
  }
  bool KeyboardOpen() override { return !keys.empty(); }
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
  std::deque<char> keys;
};

const char *const kNewName = "Kill Point Renamed";
const char *const kNewAlias = "Killjoy";

// The user into the editor's buffer, as the editor loads one.
USERSDATA &Load(int16_t number) {
  CurrentUser = number;
  TBUsers_Dat.Read(static_cast<uint16_t>(number));
  USERSDATA &user = TBUsers_Dat.Data;
  ForgetUserChanges();
  return user;
}

void Rename(USERSDATA &user, const char *name, const char *alias) {
  std::snprintf(user.Name, sizeof user.Name, "%s", name);
  NoteUserChange(offsetof(USERSDATA, Name), sizeof user.Name);
  if (alias != nullptr) {
    std::snprintf(user.Alias, sizeof user.Alias, "%s", alias);
    NoteUserChange(offsetof(USERSDATA, Alias), sizeof user.Alias);
  }
}

// The answer that turns a right over.
char Flip(bool now) { return now ? 'n' : 'y'; }

// Keys for the C key's questions on every conference and the F key's on the private
// file areas: each right turned over, the co-sysop question left unanswered (Enter).
void TypeAccessAnswers(TypedKeys &console) {
  std::string keys;
  for (int16_t c = 1; c <= TBNumberOfMessageAreas; ++c) {
    TBUsers_Spm.Read(UsersSpmRecord(2, c, TBNumberOfMessageAreas));
    const USERSSUPMESSAGES &right = TBUsers_Spm.Data;
    TBMconf_Dat.Open();
    TBMconf_Dat.Read(c);
    TBMconf_Dat.Close();
    keys += std::to_string(c) + "\r";
    if (TBMconf_Dat.Data.Flags[0] & kMconfPrivate) keys += Flip(GetBit(right.Flags, SPM_PrivateAccess));
    keys += Flip(right.Queued != 0);
    keys += "\r";
  }
  keys += "q\r";
  for (int16_t a = 1; a <= TBNumberOfFileAreas; ++a) {
    TBFarea_Dat.Open();
    TBFarea_Dat.Read(a);
    TBFarea_Dat.Close();
    if (!(TBFarea_Dat.Data.Flags & kFareaPrivate)) continue;
    TBUsers_Spf.Read(UsersSpfRecord(2, a, TBNumberOfFileAreas));
    keys += std::to_string(a) + "\r";
    keys += Flip(GetBit(TBUsers_Spf.Data.Flags, SPF_Access));
  }
  keys += "q\r";
  console.Type(keys);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: kill_save DIR setup|save|validate|access|usergram|report|collide|rename-back [CALL]\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", dir.c_str());
  std::string op = argv[2];
  long long kill_at = argc > 3 ? std::atoll(argv[3]) : 0;
  // Every run posts at the same moment, so the clean run's bytes (the header's date and
  // time among them) are what each killed run is compared with, however long the runs take.
  FakeClock clock;
  TypedKeys console;

  // What the door has done by the time the sysop edits user 2: started locally, the
  // files opened.
  TDBaudRate = 0;
  TDAnsiColor = 1;
  TDMinutesLeft = 60;
  PlatformDateTime now = clock.Now();
  timeonh = now.hour;
  timeonm = now.minute;
  timeons = now.second;
  UIInitialize();
  TBInitialize();

  if (op == "setup") {
    // User 3 renamed to a name with the home slot of user 2's name, so that the rename
    // of user 2 has an entry to move back into the slot it empties. User 2 has a
    // usergram waiting, and a report from an earlier session is there to append to.
    TBUsers_Dat.Read(2);
    std::string name = NameWithHome(TBUsers_Dat.Data.Name);
    std::ofstream(dir + "KILLSAVE.TXT") << TBUsers_Dat.Data.Name << "\n" << TBUsers_Dat.Data.Alias << "\n";
    std::ofstream(dir + "DISPLAY/2.BBS", std::ios::binary) << "An older usergram\r\n@PAUSE@\r\n";
    std::ofstream(dir + "REPORT.TXT", std::ios::binary) << "An earlier session's report\n";
    Rename(Load(3), name.c_str(), nullptr);
    SaveUser();
    return 0;
  }
  if (op == "collide") {
    // User 4 renamed to a name with the home slot of user 2's new name, so that the
    // rename back has an entry to move back too.
    Rename(Load(4), NameWithHome(kNewName).c_str(), nullptr);
    SaveUser();
    return 0;
  }

  USERSDATA &user = Load(2);
  // The sample configuration's validation settings.
  ValidationConfig.conference = 1;
  std::snprintf(ValidationConfig.message_file, sizeof ValidationConfig.message_file, "%sWELCOME.TXT", dir.c_str());
  ValidationConfig.level = 30;
  ValidationConfig.up_files = 5;
  ValidationConfig.up_kbytes = 500;
  ValidationConfig.time = 60;
  ValidationConfig.zap = true;
  std::string original_name, original_alias;
  {
    std::ifstream names(dir + "KILLSAVE.TXT");
    std::getline(names, original_name);
    std::getline(names, original_alias);
  }
  if (op == "access") TypeAccessAnswers(console);
  if (op == "usergram") {
    for (int i = 1; i <= 15; ++i) console.Type("Line " + std::to_string(i) + " " + std::string(60, '=') + "\r");
    console.Type("y");
  }
  if (op == "report") console.Type(dir + "REPORT.TXT\ra");

  PlatformClearFaults();
  if (kill_at > 0) PlatformKillAtCall(kill_at);
  if (op == "save" || op == "validate") {
    Rename(user, kNewName, kNewAlias);
    SetUserNumber<int16_t>(offsetof(USERSDATA, SecurityLevel), 77);
    SaveUser();
    if (op == "validate") ValidateUser(false);
  } else if (op == "access") {
    EditConferenceAccess();
    EditFileAreaAccess();
  } else if (op == "usergram") {
    SendUsergram();
  } else if (op == "report") {
    if (!OpenReportFile(ReportFile)) return 1;
    CurrentUser = 0;
    ActiveSearch.type = SearchAll;
    for (uint8_t screen = ScreenSearchForward; screen != ScreenSearchMenu;)
      screen = screen == ScreenDumpUser ? DumpUser() : SearchForward();
    if (!CloseReportFile(ReportFile)) return 1;
  } else if (op == "rename-back") {
    Rename(user, original_name.c_str(), original_alias.c_str());
    SaveUser();
  } else {
    std::fprintf(stderr, "kill_save: no operation %s\n", op.c_str());
    return 2;
  }
  if (!console.keys.empty()) {
    std::fprintf(stderr, "kill_save: %zu keys not read\n", console.keys.size());
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(PlatformTotalCalls()));
  return 0;
}
