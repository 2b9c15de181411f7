// ValidateUser's eight steps in their order (the zap before TIME=, so TIME= wins), and
// the day reset. Every change goes into the user buffer and is noted for the save.
#include "app/validate.h"

#include <cstddef>

#include "app/audit.h"
#include "app/config.h"
#include "app/editor.h"
#include "app/operator.h"
#include "app/post_message.h"
#include "app/prompts.h"
#include "app/save_user.h"
#include "app/state.h"
#include "app/text.h"
#include "app/user_edit.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"

void ZapUserDay() {
  USERSDATA &user = TBUsers_Dat.Data;
  user.LastCall[0] = '\0';
  NoteUserChange(offsetof(USERSDATA, LastCall), sizeof user.LastCall);
  SetUserNumber<int16_t>(offsetof(USERSDATA, FilesToday), 0);
  SetUserNumber<int32_t>(offsetof(USERSDATA, KbytesToday), 0);
  SetUserNumber<int16_t>(offsetof(USERSDATA, CallsToday), 0);
  SetUserNumber<int16_t>(offsetof(USERSDATA, TimeLeftToday), TBSysDat1_Dat.Data.DailyTimeLimit);
}

bool ValidateUser(bool changed) {
  USERSDATA &user = TBUsers_Dat.Data;
  const Operator &op = TheOperator();
  if (ReadOnlyByNow()) {
    TellOnPromptRow("%s", kReadOnlyUser);
    return changed;
  }
  if (ValidationConfig.level != -1 && !op.MaySetLevel(ValidationConfig.level)) {
    TellOnPromptRow("Validation gives level %d, above your own: not validated", ValidationConfig.level);
    return changed;
  }
  if (ValidationConfig.level != -1) {
    SetUserNumber<int16_t>(offsetof(USERSDATA, SecurityLevel), ValidationConfig.level);
    changed = true;
  }
  if (ValidationConfig.up_files != 0) {
    AddToUserCounter(offsetof(USERSDATA, UploadedFiles), ValidationConfig.up_files);
    changed = true;
  }
  if (ValidationConfig.up_kbytes != 0) {
    AddToUserCounter(offsetof(USERSDATA, UploadedKbytes), ValidationConfig.up_kbytes);
    changed = true;
  }
  if (ValidationConfig.zap) {
    ZapUserDay();
    changed = true;
  }
  if (ValidationConfig.time != -1) {
    SetUserNumber<int16_t>(offsetof(USERSDATA, TimeLeftToday), ValidationConfig.time);
    changed = true;
  }
  if (ValidationConfig.conference == 0 || ValidationConfig.message_file[0] == '\0') return changed;

  // A save that did not happen (told) posts nothing: the changes stay for the operator.
  if (changed && !SaveUser()) return true;
  // Copies: the posting reads other records through the user and system buffers.
  char to[sizeof user.Name], from[sizeof TBSysDat1_Dat.Data.SysopName];
  CopyField(to, sizeof to, user.Name, sizeof user.Name);
  CopyField(from, sizeof from, TBSysDat1_Dat.Data.SysopName, sizeof TBSysDat1_Dat.Data.SysopName);
  int32_t message = PostMessage(ValidationConfig.message_file, to, from, "Welcome, you are now validated",
                                ValidationConfig.conference);
  if (message != 0) AuditValidated(CurrentUser, ValidationConfig.conference, message);
  TBUsers_Dat.Read(static_cast<uint16_t>(CurrentUser));
  ForgetUserChanges();
  return false;
}
