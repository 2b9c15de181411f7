// The two access editors. Each change reads the user's matrix record again under its
// lock, changes only the answered bits and writes it under the same lock, so a right
// that another node changed while the question stood is kept.
#include "app/access_edit.h"

#include <cstdio>

#include "app/audit.h"
#include "app/editor.h"
#include "app/operator.h"
#include "app/pickers.h"
#include "app/prompts.h"
#include "app/state.h"
#include "app/user_edit.h"
#include "bbsdata/farea.h"
#include "bbsdata/fileio.h"
#include "bbsdata/initialize.h"
#include "bbsdata/mconf.h"
#include "bbsdata/users.h"
#include "door/input.h"
#include "door/output.h"
#include "door/screen_text.h"

namespace {

constexpr size_t kShownName = sizeof(MCONFDATA::Name);  // both lines fit row 21

// Row 21: "<kind> <number>: <name>", " [Private]" after a private one.
void ShowItemLine(const char *kind, int16_t number, const char *name, size_t name_size, bool is_private) {
  char shown[kShownName];
  CopyForScreen(shown, sizeof shown, name, name_size);
  TDGotoXY(1, 21);
  TDSetColor(10, 0);
  TDPrintf("%80s", "");
  TDGotoXY(1, 21);
  TDPrintf("%s %d: %s%s", kind, number, shown, is_private ? " [Private]" : "");
}

// The user's name as the editor holds it, unsaved edits included, as the questions show it.
void EditedName(char (&name)[sizeof(USERSDATA::Name)]) {
  CopyForScreen(name, sizeof name, TBUsers_Dat.Data.Name, sizeof TBUsers_Dat.Data.Name);
}

// A record past the 2 GB a matrix file can reach is neither read nor written by the data
// layer: the operator is told so, instead of the answers being dropped without a word.
bool InReachOrTold(int32_t record, uint16_t size, const char *file) {
  if (RecordInReach(record, size)) return true;
  TDGotoXY(1, 23);
  TDSetColor(12, 0);
  TDPrintf("Record %ld of %s lies past 2 GB: nothing changed; press a key: ", static_cast<long>(record), file);
  ReadKey();
  TDGotoXY(1, 23);
  TDSetColor(15, 0);
  TDPrintf("%79s", "");
  return false;
}

// The user the editor has open is read only for this operator: told, nothing asked.
bool Refused() {
  if (!ReadOnlyByNow()) return false;
  TellOnPromptRow("%s", kReadOnlyUser);
  return true;
}

}  // namespace

// Each answer is written at once, so a kill leaves the earlier ones (docs/kill-states.md).
void EditFileAreaAccess() {
  if (Refused()) return;
  int16_t area = 0;
  while (PickFileArea("Private File Area", area, true)) {
    TBFarea_Dat.Open();
    TBFarea_Dat.Read(area);
    TBFarea_Dat.Close();
    ShowItemLine("File Area", area, TBFarea_Dat.Data.Name, sizeof TBFarea_Dat.Data.Name,
                 (TBFarea_Dat.Data.Flags & kFareaPrivate) != 0);

    int32_t record = UsersSpfRecord(static_cast<uint16_t>(CurrentUser), area, TBNumberOfFileAreas);
    if (!InReachOrTold(record, sizeof(USERSSUPFILES), "USERS.SPF")) continue;
    TBUsers_Spf.Read(record);
    char name[sizeof(USERSDATA::Name)];
    EditedName(name);
    char question[160];
    std::snprintf(question, sizeof question, "%s has%s access, Allow Access", name,
                  GetBit(TBUsers_Spf.Data.Flags, SPF_Access) ? "" : " no");
    uint8_t allow = 0;
    if (!PromptYesNo(question, allow)) continue;
    if (Refused()) return;  // raised meanwhile, while the question stood

    TBLeaveLocked = 1;
    TBUsers_Spf.Read(record);
    bool had = GetBit(TBUsers_Spf.Data.Flags, SPF_Access);
    SetBit(TBUsers_Spf.Data.Flags, SPF_Access, allow != 0);
    ApplyWriteRule(TBUsers_Spf.Data);
    TBUsers_Spf.Write(record);
    AuditFileAreaAccess(CurrentUser, area, had, allow != 0);
  }
}

void EditConferenceAccess() {
  if (Refused()) return;
  const bool rights_allowed = TheOperator().MayChangeCoSysopRights();
  int16_t conference = 0;
  while (PickConference("Conference", conference, false)) {
    TBMconf_Dat.Open();
    TBMconf_Dat.Read(conference);
    TBMconf_Dat.Close();
    bool is_private = (TBMconf_Dat.Data.Flags[0] & kMconfPrivate) != 0;
    ShowItemLine("Conference", conference, TBMconf_Dat.Data.Name, sizeof TBMconf_Dat.Data.Name, is_private);

    int32_t record = UsersSpmRecord(static_cast<uint16_t>(CurrentUser), conference, TBNumberOfMessageAreas);
    if (!InReachOrTold(record, sizeof(USERSSUPMESSAGES), "USERS.SPM")) continue;
    TBUsers_Spm.Read(record);
    USERSSUPMESSAGES shown = TBUsers_Spm.Data;
    char name[sizeof(USERSDATA::Name)];
    EditedName(name);
    char question[160];
    bool answered_access = false, answered_queued = false, answered_cosysop = false;
    uint8_t access = 0, queued = 0, cosysop = 0;

    if (is_private) {
      std::snprintf(question, sizeof question, "%s has%s access, Allow Access", name,
                    GetBit(shown.Flags, SPM_PrivateAccess) ? "" : " no");
      answered_access = PromptYesNo(question, access);
    }
    std::snprintf(question, sizeof question, "%s is%s queued, Queue Conference", name, shown.Queued != 0 ? "" : " not");
    answered_queued = PromptYesNo(question, queued);
    bool is_cosysop = GetBit(shown.Flags, SPM_CoSysop);
    std::snprintf(question, sizeof question, "%s is%s a CoSysop, %s a CoSysop", name, is_cosysop ? "" : " not",
                  is_cosysop ? "Keep" : "Make");
    // Only the sysop is asked; a co-sysop is told where the question would stand.
    if (rights_allowed) {
      answered_cosysop = PromptYesNo(question, cosysop);
    } else {
      TellOnPromptRow("%s", kSysopOnlyRights);
    }
    if (!answered_access && !answered_queued && !answered_cosysop) continue;
    if (Refused()) return;

    TBLeaveLocked = 1;
    TBUsers_Spm.Read(record);
    USERSSUPMESSAGES &fresh = TBUsers_Spm.Data;
    const USERSSUPMESSAGES before = fresh;
    if (answered_access) SetBit(fresh.Flags, SPM_PrivateAccess, access != 0);
    if (answered_queued) fresh.Queued = queued;
    if (answered_cosysop && rights_allowed) SetBit(fresh.Flags, SPM_CoSysop, cosysop != 0);
    ApplyWriteRule(fresh);
    TBUsers_Spm.Write(record);
    AuditConferenceRights(CurrentUser, conference, before, fresh);
  }
}
